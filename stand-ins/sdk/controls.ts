import type { EventKey } from './constants.js';
import type { SdkTimers } from './timers.js';

/** How `sendMessage` shapes its answer; everything but "normal" tests the caller's lenient reading. */
export type SendAnswerMode = 'normal' | 'status-fail' | 'data-text' | 'data-array' | 'data-message-fields' | 'data-empty';

/** The form in which `getTotalUnreadMessageCount` answers its number. */
export type UnreadForm = 'number' | 'text' | 'record' | 'promise';

export type CreateMode = 'instance' | 'nothing' | 'throw';

/** What the test hand has switched; the SDK instances read it at each call. */
export interface HandControls {
  /** The rejection planned for the next call of the method, taken out when used. */
  takeRejection(method: string): { error: unknown } | undefined;
  /** Whether the next call of the method is planned never to settle, taken out when used. */
  takeHang(method: string): boolean;
  isMuted(event: EventKey): boolean;
  readonly readyDelayMs: number | 'never';
  /** The wait before the first attempt to get a lost link back; later attempts wait longer. */
  readonly reconnectDelayMs: number;
  /** How long a call waits for its answer after each sending before it fails, also over a link that is down. */
  readonly requestTimeoutMs: number;
  /** The same for the sign-in, which waits longer. */
  readonly signInTimeoutMs: number;
  /** The clock the waits for answers and for winning a link back run on. */
  readonly timers: SdkTimers;
  /** How many conversations each page of the sync after sign-in brings; not finite: the cloud's own page size. */
  readonly conversationSyncPageSize: number;
  /** Whether the sync after sign-in stops after its first page until the hand lets it go on. */
  readonly holdConversationSync: boolean;
  readonly sendAnswer: SendAnswerMode;
  readonly unreadForm: UnreadForm;
  readonly createMode: CreateMode;
  readonly disabledMethods: ReadonlySet<string>;
}
