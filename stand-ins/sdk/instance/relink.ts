import type { CloudMethod } from '../../cloud/methods.js';
import type { EventKey } from '../constants.js';
import type { HandControls } from '../controls.js';
import { isConnectionLost, type CloudLink } from '../link.js';
import type { Author, SdkMessage } from '../messages.js';
import { conversationIdOf, lastSequenceOf } from './conversations.js';
import { NOT_LOGGED_IN } from './relaying.js';
import type { PendingRequests, RequestOptions } from './requests.js';

/** The cloud's code for a user signature past its time. */
export const USER_SIG_EXPIRED = 70001;
/** Attempts to win a lost link back wait longer each time, up to this while the page is shown... */
export const RELINK_MAX_DELAY_MS = 5000;
/** ...and up to this while it is hidden (a main window hidden to the tray), as with the vendor. */
export const RELINK_MAX_HIDDEN_DELAY_MS = 300_000;

/** The vendor's activity monitor: the page counts as active while its document is visible. */
export function pageIsActive(): boolean {
  return typeof document === 'undefined' || document.visibilityState !== 'hidden';
}

/** A lost link being won back: its next attempt, and its ear for the browser's network events. */
export interface Relink {
  timer: unknown;
  attempts: number;
  stopListening(): void;
}

/** What winning a lost link back needs of the instance: its link, its sign-in, and what it had handed on. */
export interface RelinkCore {
  readonly appId: number;
  readonly controls: HandControls;
  readonly memory: Map<string, SdkMessage>;
  readonly lastSequences: Map<string, number>;
  readonly author: Author | null;
  readonly credentials: { userID: string; userSig: string } | null;
  link: CloudLink | null;
  relink: Relink | null;
  totalUnread: number;
  conversationSyncCompleted: boolean;
  readonly requests: PendingRequests;
  /** Ids of the messages being sent: a sync after a lost link does not hand them on as received. */
  readonly sending: ReadonlySet<string>;
  emit(key: EventKey, data: unknown, extra?: Record<string, unknown>): void;
  call(method: CloudMethod, params: unknown, options?: Partial<RequestOptions>): Promise<unknown>;
  remember(records: unknown[]): SdkMessage[];
  openLink(): CloudLink;
  handOnPushed(): void;
  signedOut(): void;
  emitConversations(list: unknown[]): void;
}

/**
 * A signed-in session outlives its link: the SDK says the network is gone and dials again by
 * itself. Signed out, the next call dials.
 */
export function linkLost(core: RelinkCore, link: CloudLink): void {
  if (core.link !== link) return;
  core.handOnPushed();
  core.link = null;
  if (!core.author || !core.credentials) return;
  core.emit('NET_STATE_CHANGE', { state: 'disconnected' });
  const relink: Relink = { timer: null, attempts: 0, stopListening: () => undefined };
  relink.stopListening = redialWhenOnline(core, relink);
  core.relink = relink;
  scheduleRelink(core, relink);
}

/**
 * As the vendor's network monitor: the browser's `online` event starts the redialling afresh at
 * its shortest wait, however long the back-off had grown (the page tells it when the user comes
 * back to a hidden window). `offline` changes nothing for a link already down.
 */
function redialWhenOnline(core: RelinkCore, relink: Relink): () => void {
  if (typeof window === 'undefined' || typeof window.addEventListener !== 'function') return () => undefined;
  const online = () => {
    if (core.relink !== relink) return;
    relink.attempts = 0;
    scheduleRelink(core, relink);
  };
  window.addEventListener('online', online);
  return () => window.removeEventListener('online', online);
}

function scheduleRelink(core: RelinkCore, relink: Relink): void {
  const cap = pageIsActive() ? RELINK_MAX_DELAY_MS : RELINK_MAX_HIDDEN_DELAY_MS;
  const delay = Math.min(cap, core.controls.reconnectDelayMs * 1.5 ** relink.attempts);
  if (relink.timer !== null) core.controls.timers.clearTimeout(relink.timer);
  relink.timer = core.controls.timers.setTimeout(() => void tryRelink(core, relink), delay);
}

/**
 * As the vendor's channel does on connecting: the calls still waiting go out again over the new
 * link first, then the session signs in again on it and syncs what the lost link missed.
 */
async function tryRelink(core: RelinkCore, relink: Relink): Promise<void> {
  relink.timer = null;
  relink.attempts += 1;
  const credentials = core.credentials;
  if (core.relink !== relink || !credentials) return;
  const link = core.openLink();
  try {
    await link.open();
  } catch {
    link.close();
    if (core.relink === relink) scheduleRelink(core, relink);
    return;
  }
  if (core.relink !== relink) {
    link.close();
    return;
  }
  core.link = link;
  core.relink = null;
  relink.stopListening();
  core.requests.resendAll(link);
  core.emit('NET_STATE_CHANGE', { state: 'connected' });
  try {
    await core.call('login', { SDKAppID: core.appId, ...credentials }, { timeoutMs: core.controls.signInTimeoutMs, resend: false });
  } catch (error) {
    // A link lost again is won back again, with its own sign-in.
    if (!isConnectionLost(error) && core.link === link) heardRefusal(core, error);
    return;
  }
  await resync(core).catch(() => undefined);
}

/**
 * A sign-in refused on a won-back link ends nothing, as with the vendor: the session stays signed
 * in on a link the cloud does not count as signed in. An expired signature is told as a kick that
 * keeps the session; any other refusal only on the console.
 */
function heardRefusal(core: RelinkCore, refusal: unknown): void {
  if (typeof refusal === 'object' && refusal !== null && (refusal as { code?: unknown }).code === USER_SIG_EXPIRED) {
    core.emit('KICKED_OUT', { type: 'userSigExpired' });
    return;
  }
  console.warn('[stand-in sdk] signing in again after a reconnection was refused', refusal);
}

export function endRelink(core: RelinkCore): void {
  core.requests.abandon(NOT_LOGGED_IN, core.link);
  const relink = core.relink;
  core.relink = null;
  if (!relink) return;
  relink.stopListening();
  if (relink.timer !== null) core.controls.timers.clearTimeout(relink.timer);
}

/**
 * Back online, the SDK syncs what the lost link missed: the conversation list and the messages
 * newer than the last ones it had handed on, as received messages.
 */
async function resync(core: RelinkCore): Promise<void> {
  const author = core.author;
  const seen = new Map(core.lastSequences);
  core.conversationSyncCompleted = false;
  try {
    const listed = (await core.call('getConversationList', {})) as { conversationList: unknown[] };
    const missed: SdkMessage[] = [];
    for (const conversation of listed.conversationList) {
      const before = seen.get(conversationIdOf(conversation)) ?? 0;
      if (lastSequenceOf(conversation) <= before) continue;
      const page = (await core.call('getMessageList', { conversationID: conversationIdOf(conversation) })) as { messageList: SdkMessage[] };
      missed.push(...page.messageList.filter((message) => message.sequence > before));
    }
    core.totalUnread = Number(await core.call('getTotalUnreadMessageCount', {})) || 0;
    if (core.author !== author) return;
    // What the new link pushed meanwhile goes first, so nothing is handed on twice.
    core.handOnPushed();
    core.conversationSyncCompleted = true;
    core.emitConversations(listed.conversationList);
    const unseen = missed.filter((message) => !core.memory.has(message.ID) && !core.sending.has(message.ID));
    if (unseen.length > 0) core.emit('MESSAGE_RECEIVED', core.remember(unseen));
    core.emit('TOTAL_UNREAD_MESSAGE_COUNT_UPDATED', core.totalUnread);
  } finally {
    if (core.author === author) core.conversationSyncCompleted = true;
  }
}
