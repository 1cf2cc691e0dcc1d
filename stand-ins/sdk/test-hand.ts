import type { EventKey } from './constants.js';
import type { CreateMode, HandControls, SendAnswerMode, UnreadForm } from './controls.js';
import type { ChatInstance } from './instance.js';
import type { SdkMessage } from './messages.js';
import { realTimers, type SdkTimers } from './timers.js';

/**
 * The test hand: what a test may do to the SDK beyond its API. It reaches every instance that
 * the module created and is read by them at each call.
 */
export class TestHand implements HandControls {
  readyDelayMs: number | 'never' = 0;
  reconnectDelayMs = 1000;
  requestTimeoutMs = 15_000;
  signInTimeoutMs = 90_000;
  timers: SdkTimers = realTimers;
  conversationSyncPageSize = Number.POSITIVE_INFINITY;
  holdConversationSync = false;
  sendAnswer: SendAnswerMode = 'normal';
  unreadForm: UnreadForm = 'number';
  createMode: CreateMode = 'instance';
  private readonly disabled = new Set<string>();
  private readonly muted = new Set<EventKey>();
  private readonly rejections = new Map<string, { error: unknown; times: number }>();
  private readonly hangs = new Map<string, number>();
  private readonly live: { core: ChatInstance; offer: (name: string) => void; api: Record<string, unknown> }[] = [];

  get disabledMethods(): ReadonlySet<string> {
    return this.disabled;
  }

  /** The instances made so far, oldest first. */
  get instances(): readonly ChatInstance[] {
    return this.live.map((entry) => entry.core);
  }

  /** `offer` puts a method (back) on the instance when the instance offers it. */
  adopt(core: ChatInstance, api: Record<string, unknown>, offer: (name: string) => void): void {
    this.live.push({ core, api, offer });
  }

  // ----- switching things off -----

  /** Removes a method from every instance, present and future, so callers find it missing. */
  disableMethod(name: string): void {
    this.disabled.add(name);
    for (const { api } of this.live) delete api[name];
  }

  enableMethod(name: string): void {
    this.disabled.delete(name);
    for (const { offer } of this.live) offer(name);
  }

  /** Drops every later event of that key. */
  muteEvent(key: EventKey): void {
    this.muted.add(key);
  }

  unmuteEvent(key: EventKey): void {
    this.muted.delete(key);
  }

  isMuted(key: EventKey): boolean {
    return this.muted.has(key);
  }

  // ----- refusals -----

  /** The next `times` calls of the method reject with the error (a {code, message} record or an Error). */
  rejectNext(method: string, error: unknown, times = 1): void {
    this.rejections.set(method, { error, times });
  }

  rejectAlways(method: string, error: unknown): void {
    this.rejections.set(method, { error, times: Number.POSITIVE_INFINITY });
  }

  clearRejections(): void {
    this.rejections.clear();
    this.hangs.clear();
  }

  /** The next `times` calls of the method never settle, as an SDK that lost its cloud does. */
  hangNext(method: string, times = 1): void {
    this.hangs.set(method, times);
  }

  takeHang(method: string): boolean {
    const times = this.hangs.get(method);
    if (times === undefined) return false;
    if (times <= 1) this.hangs.delete(method);
    else this.hangs.set(method, times - 1);
    return true;
  }

  takeRejection(method: string): { error: unknown } | undefined {
    const planned = this.rejections.get(method);
    if (!planned) return undefined;
    planned.times -= 1;
    if (planned.times <= 0) this.rejections.delete(method);
    return { error: planned.error };
  }

  // ----- the ready event -----

  /** Emits the withheld ready event of every instance (after `readyDelayMs = 'never'`). */
  releaseReady(): void {
    for (const core of this.instances) core.releaseReady();
  }

  /** Delivers the rest of every instance's held conversation sync (after `holdConversationSync`). */
  releaseConversationSync(): void {
    for (const core of this.instances) core.releaseConversationSync();
  }

  // ----- injected events -----

  /** Raises an event on every instance (or one), as the cloud would. */
  emit(key: EventKey, data: unknown, extra: Record<string, unknown> = {}, target?: ChatInstance): void {
    for (const core of target ? [target] : this.instances) core.emit(key, data, extra);
  }

  /** Delivers messages as received ones; they are completed with defaults and kept in memory. */
  injectMessages(messages: Partial<SdkMessage>[], target?: ChatInstance): SdkMessage[] {
    const delivered: SdkMessage[] = [];
    for (const core of target ? [target] : this.instances) {
      const records = core.remember(messages.map((message) => peerMessage(message, core.signedInUser)));
      delivered.push(...records);
      core.emit('MESSAGE_RECEIVED', records);
    }
    return delivered;
  }

  kick(type = 'multipleAccount', target?: ChatInstance): void {
    this.emit('KICKED_OUT', { type }, {}, target);
  }

  error(code: number, message: string, target?: ChatInstance): void {
    this.emit('ERROR', { code, message }, {}, target);
  }
}

let injected = 0;

/** A received message with every common field, from the given partial record. */
export function peerMessage(partial: Partial<SdkMessage>, viewer: string): SdkMessage {
  injected += 1;
  const from = partial.from ?? 'peer';
  const conversationType = partial.conversationType ?? 'C2C';
  const to = partial.to ?? viewer;
  const nowSeconds = Math.floor(Date.now() / 1000);
  return {
    ID: `injected-${injected}`,
    conversationID: conversationType === 'GROUP' ? `GROUP${to}` : `C2C${from}`,
    conversationType,
    type: 'TIMTextElem',
    payload: { text: '' },
    to,
    from,
    flow: from === viewer ? 'out' : 'in',
    time: nowSeconds,
    sequence: injected,
    clientSequence: injected,
    random: injected,
    clientTime: nowSeconds,
    status: 'success',
    priority: 'Normal',
    nick: '',
    nameCard: '',
    avatar: '',
    isRevoked: false,
    isModified: false,
    version: 0,
    isDeleted: false,
    isPeerRead: false,
    isRead: false,
    needReadReceipt: false,
    readReceiptInfo: { readCount: 0, unreadCount: 0, isPeerRead: false },
    cloudCustomData: '',
    atUserList: [],
    revoker: '',
    revokerInfo: { userID: '', nick: '', avatar: '' },
    revokeReason: '',
    ...partial,
  };
}
