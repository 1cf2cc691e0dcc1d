import { BASE_EVENT } from '../constants.js';
import type { CallSignal, MediaState } from '../../cloud/call-signals.js';
import type { Offered } from '../offered.js';
import type { ActiveCall } from './active-call.js';
import { answeringCalls } from './answering.js';
import { callReportCalls } from './call-reports.js';
import { callingCalls } from './calling.js';
import { deviceCalls } from './devices.js';
import { engineError, INVALID_PARAMETER } from './engine-errors.js';
import { groupCallCalls } from './group-calls.js';
import { receive } from './incoming-signals.js';
import { signallingCalls } from './signalling.js';
import { raisedPayload, TUICallEvent, type CallEventKey } from './events.js';
import type { CallMediaPort, DeviceKind } from './media.js';
import { mediaLinkCalls } from './media-links.js';
import type { EngineChat } from './engine-records.js';

type Handler = (payload: Record<string, unknown>) => void;

/** The vendor engine's refusal of every call, join and invitation before its login. */
const NOT_LOGGED_IN = { code: -1, message: 'User not logged in' } as const;

export { NO_MEDIA_TRANSPORT_MESSAGE } from './call-reports.js';

/** One engine instance: a signed-in user's calls, signalled through the chat cloud. */
export interface CallEngineStandIn
  extends Offered<typeof callingCalls>,
    Offered<typeof answeringCalls>,
    Offered<typeof groupCallCalls>,
    Offered<typeof deviceCalls>,
    Offered<typeof mediaLinkCalls>,
    Offered<typeof callReportCalls>,
    Offered<typeof signallingCalls> {}

// The families of calls live beside the class, each taking what it needs of the engine as its `this`.
export class CallEngineStandIn {
  private readonly handlers = new Map<string, Handler[]>();
  me = '';
  active: ActiveCall | null = null;
  microphone: MediaStream | null = null;
  camera: MediaStream | null = null;
  cameraElement = '';
  readonly preferred: Record<DeviceKind, string> = { microphone: '', camera: '' };
  readonly remoteViews = new Map<string, string>();
  /** The groups of group calls seen lately, by call id, so that joining one asks only its group. */
  readonly seenGroupCalls = new Map<string, string>();
  destroyed = false;
  announceTimer: ReturnType<typeof setTimeout> | null = null;
  announced: MediaState = { audio: false, video: false };
  private readonly onMessages = (event: { data?: unknown }) => receive(this, event.data);
  // Signals that reach the engine in one batch are taken a turn apart, as a peer sent them: the
  // page applies an invitation over a turn, and a hang-up right behind it must find the call shown.
  readonly pendingSignals: { from: string; groupId: string; signal: CallSignal }[] = [];
  signalTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    readonly chat: EngineChat | null,
    readonly media: CallMediaPort,
    private readonly failures: ReadonlyMap<string, unknown>,
  ) {
    chat?.on?.(BASE_EVENT.MESSAGE_RECEIVED, this.onMessages);
  }

  // ----- events and life -----

  setLogLevel(_level: number): void {}

  on(event: string, handler: Handler, _context?: unknown): void {
    if (typeof handler === 'function') this.handlers.set(event, [...(this.handlers.get(event) ?? []), handler]);
  }

  off(event: string, handler: Handler, _context?: unknown): void {
    this.handlers.set(event, (this.handlers.get(event) ?? []).filter((item) => item !== handler));
  }

  emit(key: CallEventKey, payload: Record<string, unknown>): void {
    const raised = raisedPayload(key, payload);
    for (const handler of this.handlers.get(TUICallEvent[key]) ?? []) handler(raised);
  }

  async guard(operation: string): Promise<void> {
    if (this.destroyed) throw engineError(-1, 'the engine was destroyed');
    const failure = this.failures.get(operation);
    if (failure !== undefined) throw failure;
  }

  async login(options: { userID?: string; userSig?: string }): Promise<void> {
    await this.guard('login');
    const userID = String(options?.userID ?? '').trim();
    if (userID === '' || String(options?.userSig ?? '') === '') throw engineError(INVALID_PARAMETER, 'please check login params.');
    if (this.chat?.getLoginUser && this.chat.getLoginUser() !== userID) throw engineError(-1, 'the chat instance is not signed in as this user');
    this.me = userID;
  }

  requireLogin(): void {
    if (this.me === '') throw engineError(NOT_LOGGED_IN.code, NOT_LOGGED_IN.message);
  }

  async setSelfInfo(_info: { nickName?: string; avatar?: string }): Promise<void> {
    await this.guard('setSelfInfo');
  }

  async destroyInstance(): Promise<void> {
    this.clearCall();
    this.chat?.off?.(BASE_EVENT.MESSAGE_RECEIVED, this.onMessages);
    if (this.signalTimer !== null) clearTimeout(this.signalTimer);
    this.signalTimer = null;
    this.pendingSignals.length = 0;
    this.handlers.clear();
    this.destroyed = true;
  }

  get isDestroyed(): boolean {
    return this.destroyed;
  }

  /** The user ids whose pictures are drawn, with their elements; for tests. */
  get remoteViewBindings(): ReadonlyMap<string, string> {
    return this.remoteViews;
  }

  stopTimers(call: ActiveCall): void {
    for (const timer of call.timers) clearTimeout(timer);
    call.timers = [];
  }

  clearCall(): void {
    if (this.active) this.stopTimers(this.active);
    if (this.announceTimer !== null) clearTimeout(this.announceTimer);
    this.announceTimer = null;
    this.announced = { audio: false, video: false };
    this.active?.links?.closeAll();
    this.active?.sound?.stop();
    for (const elementId of this.remoteViews.values()) this.media.clear(elementId);
    this.remoteViews.clear();
    this.active = null;
    // A call's end frees its devices.
    this.closeDevices();
  }

  private closeDevices(): void {
    this.media.close(this.microphone);
    this.media.close(this.camera);
    if (this.cameraElement) this.media.clear(this.cameraElement);
    this.microphone = null;
    this.camera = null;
    this.cameraElement = '';
  }

}

Object.assign(CallEngineStandIn.prototype, callingCalls, answeringCalls, groupCallCalls, deviceCalls, mediaLinkCalls, callReportCalls, signallingCalls);
