import type { PlatformKind } from '../../shell/platform/platform';
import type { AttentionItem, IncomingCallAttention } from './attentionItems';

export type NotificationPermissionState = 'enabled' | 'disabled' | 'not_determined' | 'unsupported';

export interface NotificationPermissionStatus {
  platform: PlatformKind;
  supported: boolean;
  enabled: boolean;
  state: NotificationPermissionState;
  canRequest: boolean;
  canOpenSettings: boolean;
}

/**
 * How one platform alerts the user. The attention centre decides when (the main window in the
 * background, the screen not locked); a strategy only decides how. Nothing here throws.
 */
export interface AttentionStrategy {
  /** Whether a ringing call is presented even while the main window is in front. */
  readonly presentsCallsInForeground: boolean;
  /** Once, when foreground tracking starts inside the desktop shell; may fail. */
  start(): Promise<void>;
  /** New entries while the main window is in the background. */
  showEntries(items: readonly AttentionItem[]): void;
  /** A ringing call; the centre raises the main window afterwards. */
  showCall(attention: IncomingCallAttention): Promise<void>;
  /** The ringing call is over: the next one is shown again. */
  forgetCall(): void;
  /** The main window came to the front. */
  cameToFront(): void;
  /** The main window left the front while no call rings. */
  leftFront(): void;
  /** The lock screen came on. */
  locked(): void;
  /** The unread count as a whole number of at least 0, for a badge of the platform's own. */
  showUnreadBadge(count: number): void;
  dispose(): void;
  permissionStatus(): Promise<NotificationPermissionStatus>;
  requestPermissionFromUserGesture(): Promise<NotificationPermissionStatus>;
  openNotificationSettings(): Promise<boolean>;
  requestPermissionWhenReady(): Promise<boolean>;
}

/** A native command inside the desktop shell; outside it, or on failure, it answers undefined. */
export type ShellSend = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export const asRecord = (value: unknown): Record<string, unknown> => (typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {});
