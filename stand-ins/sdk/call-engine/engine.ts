import { BASE_EVENT } from '../constants.js';
import {
  CALL_ROOM_ATTRIBUTE,
  decodeCallRoom,
  decodeSignal,
  encodeSignal,
  SIGNAL_ACTION,
  type CallRoom,
  type CallSignal,
  type MediaState,
  type RtcMessage,
} from '../../cloud/call-signals.js';
import type { Offered } from '../offered.js';
import { CallSound } from './call-sound.js';
import { deviceCalls } from './devices.js';
import { engineError, INVALID_PARAMETER } from './engine-errors.js';
import { CALL_ROLE, TUICallEvent, NOT_CONNECTED_REASON, type CallEventKey } from './events.js';
import type { CallMediaPort, DeviceKind } from './media.js';
import { PeerLinks } from './peer-links.js';

/** The chat instance as the engine uses it: signals travel as custom messages of the signed-in user. */
export interface EngineChat {
  on?(eventName: string, handler: (event: { data?: unknown }) => void): void;
  off?(eventName: string, handler: (event: { data?: unknown }) => void): void;
  getLoginUser?(): string;
  createCustomMessage?(options: Record<string, unknown>): unknown;
  sendMessage?(message: unknown, options?: Record<string, unknown>): Promise<unknown>;
  getGroupList?(): Promise<unknown>;
  getGroupAttributes?(options: { groupID: string; keyList: string[] }): Promise<unknown>;
}

type Handler = (payload: Record<string, unknown>) => void;

/** How the vendor engine answers an operation: what the engine says, wrapped. */
export interface EngineAnswer<T> {
  code: 0;
  message: 'success';
  data: T;
}

interface ActiveCall {
  callId: string;
  roomId: number;
  groupId: string;
  inviter: string;
  callType: number;
  role: 'caller' | 'callee';
  status: 'waiting' | 'connected';
  /** Invitees that have not answered yet. */
  pending: Set<string>;
  /** Other users in the call's room. */
  members: Set<string>;
  /**
   * Who may signal a one-to-one call: its inviter and its invitees. A group call's signals come
   * through the group's conversation, whose members the cloud vouches for.
   */
  parties: ReadonlySet<string>;
  known: Map<string, MediaState>;
  timers: ReturnType<typeof setTimeout>[];
  startedAt: number;
  links: PeerLinks | null;
  sound: CallSound | null;
}

/** The vendor engine's refusal of every call, join and invitation before its login. */
const NOT_LOGGED_IN = { code: -1, message: 'User not logged in' } as const;

function record(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function idList(value: unknown): string[] {
  return Array.isArray(value) ? [...new Set(value.map((item) => String(item ?? '').trim()).filter((id) => id !== ''))] : [];
}

const MEDIA_NOTICE_DELAY_MS = 150;
/** Told when a call begins in a page that cannot carry its sound and pictures. */
export const NO_MEDIA_TRANSPORT_MESSAGE = '当前环境不支持 WebRTC，本次通话无法传输声音和画面';

/** One engine instance: a signed-in user's calls, signalled through the chat cloud. */
export interface CallEngineStandIn extends Offered<typeof deviceCalls> {}

// The families of calls live beside the class, each taking what it needs of the engine as its `this`.
export class CallEngineStandIn {
  private readonly handlers = new Map<string, Handler[]>();
  private me = '';
  active: ActiveCall | null = null;
  microphone: MediaStream | null = null;
  camera: MediaStream | null = null;
  cameraElement = '';
  readonly preferred: Record<DeviceKind, string> = { microphone: '', camera: '' };
  readonly remoteViews = new Map<string, string>();
  /** The groups of group calls seen lately, by call id, so that joining one asks only its group. */
  private readonly seenGroupCalls = new Map<string, string>();
  private destroyed = false;
  private announceTimer: ReturnType<typeof setTimeout> | null = null;
  private announced: MediaState = { audio: false, video: false };
  private readonly onMessages = (event: { data?: unknown }) => this.receive(event.data);
  // Signals that reach the engine in one batch are taken a turn apart, as a peer sent them: the
  // page applies an invitation over a turn, and a hang-up right behind it must find the call shown.
  private readonly pendingSignals: { from: string; groupId: string; signal: CallSignal }[] = [];
  private signalTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly chat: EngineChat | null,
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

  private emit(key: CallEventKey, payload: Record<string, unknown>): void {
    for (const handler of this.handlers.get(TUICallEvent[key]) ?? []) handler(payload);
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

  private requireLogin(): void {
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

  // ----- placing, answering and ending -----

  async call(options: { userID?: string; type?: number; timeout?: number; userData?: string }): Promise<EngineAnswer<{ callId: string }>> {
    await this.guard('call');
    this.requireLogin();
    const userID = String(options?.userID ?? '').trim();
    if (userID === '') throw engineError(INVALID_PARAMETER, 'userID is required');
    return this.place([userID], '', options?.type, options?.timeout, options?.userData);
  }

  async calls(options: { userIDList?: unknown; chatGroupID?: string; type?: number; timeout?: number; userData?: string }): Promise<EngineAnswer<{ callId: string }>> {
    await this.guard('calls');
    this.requireLogin();
    const invitees = idList(options?.userIDList).filter((id) => id !== this.me);
    const groupId = String(options?.chatGroupID ?? '').trim();
    if (invitees.length === 0 || groupId === '') throw engineError(INVALID_PARAMETER, 'userIDList and chatGroupID are required');
    return this.place(invitees, groupId, options?.type, options?.timeout, options?.userData);
  }

  private async place(invitees: string[], groupId: string, type: unknown, timeout: unknown, userData: unknown): Promise<EngineAnswer<{ callId: string }>> {
    if (this.active) throw engineError(INVALID_PARAMETER, 'a call is already running');
    const call: ActiveCall = {
      callId: crypto.randomUUID(),
      roomId: 100000 + Math.floor(Math.random() * 800000),
      groupId,
      inviter: this.me,
      callType: Number(type) === 2 ? 2 : 1,
      role: 'caller',
      status: 'waiting',
      pending: new Set(invitees),
      members: new Set(),
      parties: new Set([this.me, ...invitees]),
      known: new Map(),
      timers: [],
      startedAt: 0,
      links: null,
      sound: null,
    };
    this.active = call;
    try {
      await this.send(call, { action: SIGNAL_ACTION.invite, command: call.callType === 2 ? 'videoCall' : 'audioCall', invitees, userData: typeof userData === 'string' ? userData : undefined }, true);
    } catch (error) {
      if (this.active === call) this.clearCall();
      throw error;
    }
    this.armTimeouts(call, invitees, timeout);
    return { code: 0, message: 'success', data: { callId: call.callId } };
  }

  async inviteUser(options: { userIDList?: unknown; timeout?: number; userData?: string }): Promise<void> {
    await this.guard('inviteUser');
    const call = this.active;
    if (!call || call.groupId === '') throw engineError(INVALID_PARAMETER, 'no group call is running');
    const invitees = idList(options?.userIDList).filter((id) => id !== this.me && !call.members.has(id));
    if (invitees.length === 0) return;
    for (const id of invitees) call.pending.add(id);
    await this.send(call, { action: SIGNAL_ACTION.invite, command: call.callType === 2 ? 'videoCall' : 'audioCall', invitees, userData: options?.userData }, true);
    this.armTimeouts(call, invitees, options?.timeout);
  }

  async accept(): Promise<void> {
    await this.guard('accept');
    const call = this.active;
    if (!call || call.role !== 'callee' || call.status !== 'waiting') throw engineError(INVALID_PARAMETER, 'no call is ringing');
    // Connected before the answer goes out, so that the caller's first media signals are taken.
    call.status = 'connected';
    call.startedAt = Date.now();
    this.announced = this.mediaState();
    try {
      await this.send(call, { action: SIGNAL_ACTION.accept, command: 'accept', invitees: [this.me], media: this.announced }, false);
    } catch (error) {
      // An answer that did not go out leaves the call ringing, to be refused or to time out.
      if (this.active === call) {
        call.status = 'waiting';
        call.startedAt = 0;
        this.announced = { audio: false, video: false };
      }
      throw error;
    }
    this.stopTimers(call);
    this.syncLocalSound();
    this.reportEntered(call);
  }

  async reject(): Promise<void> {
    await this.guard('reject');
    const call = this.active;
    if (!call || call.role !== 'callee' || call.status !== 'waiting') return;
    this.clearCall();
    await this.send(call, { action: SIGNAL_ACTION.reject, command: call.callType === 2 ? 'videoCall' : 'audioCall', invitees: [this.me] }, call.groupId === '');
  }

  async hangup(): Promise<void> {
    await this.guard('hangup');
    const call = this.active;
    if (!call) return;
    this.clearCall();
    const oneToOne = call.groupId === '';
    if (call.status === 'waiting' && call.role === 'callee') {
      await this.send(call, { action: SIGNAL_ACTION.reject, command: 'audioCall', invitees: [this.me] }, oneToOne);
    } else if (call.status === 'waiting' || (call.role === 'caller' && call.members.size === 0)) {
      await this.send(call, { action: SIGNAL_ACTION.cancel, command: call.callType === 2 ? 'videoCall' : 'audioCall', invitees: [...call.pending] }, oneToOne);
    } else if (oneToOne) {
      const seconds = Math.max(1, Math.round((Date.now() - call.startedAt) / 1000));
      await this.send(call, { action: SIGNAL_ACTION.invite, command: 'hangup', invitees: [], callEndSeconds: seconds }, true);
    } else {
      await this.send(call, { action: SIGNAL_ACTION.accept, command: 'leave', invitees: [] }, false);
    }
  }

  async join(options: { callId?: string }): Promise<void> {
    await this.guard('join');
    this.requireLogin();
    const callId = String(options?.callId ?? '').trim();
    const seenGroup = this.seenGroupCalls.get(callId);
    const groups = seenGroup ? [seenGroup] : await this.joinedGroups();
    for (const groupId of groups) {
      const room = await this.runningCall(groupId);
      if (room?.callId === callId) return this.enter(groupId, room, room.callType);
    }
    throw engineError(INVALID_PARAMETER, 'the call was not found');
  }

  async joinInGroupCall(options: { groupID?: string; roomID?: number; strRoomID?: string; type?: number }): Promise<void> {
    await this.guard('joinInGroupCall');
    this.requireLogin();
    const groupId = String(options?.groupID ?? '').trim();
    const roomId = Number(options?.roomID) || Number(options?.strRoomID) || 0;
    const room = groupId === '' ? null : await this.runningCall(groupId);
    if (!room || room.roomId !== roomId) throw engineError(INVALID_PARAMETER, 'the call was not found');
    await this.enter(groupId, room, Number(options?.type) === 2 ? 2 : 1);
  }

  /** The call running in a group, as the cloud publishes it in the group's attributes. */
  private async runningCall(groupId: string): Promise<CallRoom | null> {
    if (!this.chat?.getGroupAttributes) return null;
    const answer = record(record(await this.chat.getGroupAttributes({ groupID: groupId, keyList: [] }))['data']);
    return decodeCallRoom(record(answer['groupAttributes'])[CALL_ROOM_ATTRIBUTE]);
  }

  private async joinedGroups(): Promise<string[]> {
    if (!this.chat?.getGroupList) return [];
    const list = record(record(await this.chat.getGroupList())['data'])['groupList'];
    return Array.isArray(list) ? list.map((group) => String(record(group)['groupID'] ?? '')).filter((id) => id !== '') : [];
  }

  private async enter(groupId: string, room: CallRoom, callType: number): Promise<void> {
    this.requireLogin();
    if (this.active) throw engineError(INVALID_PARAMETER, 'a call is already running');
    const members = new Set(room.userIDList.filter((id) => id !== this.me));
    const call: ActiveCall = {
      callId: room.callId,
      roomId: room.roomId,
      groupId,
      inviter: '',
      callType,
      role: 'callee',
      status: 'connected',
      pending: new Set(),
      members,
      parties: new Set(),
      known: new Map(),
      timers: [],
      startedAt: Date.now(),
      links: null,
      sound: null,
    };
    this.active = call;
    this.announced = this.mediaState();
    await this.send(call, { action: SIGNAL_ACTION.accept, command: 'enter', invitees: [this.me], media: this.announced }, false);
    this.syncLocalSound();
    this.reportEntered(call);
  }

  /**
   * The call's beginning and the members already in its room, with what their devices show, are
   * reported once the room is entered, which is after the answer or the join has returned to its
   * caller: the caller has taken the call for its own by the time these events arrive.
   */
  private reportEntered(call: ActiveCall): void {
    setTimeout(() => {
      if (this.active !== call) return;
      this.emit('ON_CALL_BEGIN', this.beginPayload(call));
      this.warnWithoutMediaTransport(call);
      for (const member of call.members) {
        this.emit('USER_ENTER', { userID: member });
        const media = call.known.get(member);
        if (!media) continue;
        this.emit('USER_AUDIO_AVAILABLE', { userID: member, isAudioAvailable: media.audio });
        this.emit('USER_VIDEO_AVAILABLE', { userID: member, isVideoAvailable: media.video });
      }
    }, 0);
  }


  get isDestroyed(): boolean {
    return this.destroyed;
  }

  /** The user ids whose pictures are drawn, with their elements; for tests. */
  get remoteViewBindings(): ReadonlyMap<string, string> {
    return this.remoteViews;
  }

  // ----- media links -----

  private linksOf(call: ActiveCall): PeerLinks {
    call.links ??= new PeerLinks(
      () => this.media.createPeerConnection(),
      (rtc: RtcMessage) => void this.send(call, { action: SIGNAL_ACTION.accept, command: 'rtc', invitees: [], rtc }, false).catch(() => undefined),
      (userId, stream) => {
        // Pictures are shown muted: the member's sound plays once, through the call's sound.
        const elementId = this.remoteViews.get(userId);
        if (elementId) this.media.show(elementId, stream, true);
        if (this.active === call) this.soundOf(call).addMember(userId, stream);
      },
    );
    call.links.setTracks(this.microphone?.getAudioTracks?.()[0] ?? null, this.camera?.getVideoTracks?.()[0] ?? null);
    return call.links;
  }

  private refreshTracks(): void {
    this.active?.links?.setTracks(this.microphone?.getAudioTracks?.()[0] ?? null, this.camera?.getVideoTracks?.()[0] ?? null);
  }

  private soundOf(call: ActiveCall): CallSound {
    call.sound ??= new CallSound(this.media, (volumes) => {
      if (this.active !== call) return;
      // One event a user. The vendor engine's field table names the figure's place
      // "isVideoAvailable", and so the figure arrives under that name.
      for (const { userId, volume } of volumes) this.emit('USER_VOICE_VOLUME', { userID: userId, isVideoAvailable: volume });
    });
    return call.sound;
  }

  /** The local microphone is measured while the call is connected. */
  private syncLocalSound(): void {
    const call = this.active;
    if (call?.status === 'connected') this.soundOf(call).setLocal(this.me, this.microphone);
  }

  // ----- signalling -----

  private mediaState(): MediaState {
    return { audio: this.microphone !== null, video: this.camera !== null };
  }

  /** The call goes on (signalling, devices, ending) but nobody hears or sees the other. */
  private warnWithoutMediaTransport(call: ActiveCall): void {
    if (!this.media.carriesMedia()) this.emit('ERROR', { code: -1, message: NO_MEDIA_TRANSPORT_MESSAGE });
  }

  private beginPayload(call: ActiveCall): Record<string, unknown> {
    return { roomID: call.roomId, strRoomID: '', callMediaType: call.callType, callRole: this.roleOf(call), callId: call.callId, chatGroupID: call.groupId };
  }

  private roleOf(call: ActiveCall): number {
    return call.role === 'caller' ? CALL_ROLE.caller : CALL_ROLE.called;
  }

  /** A call that ended before it began; the engine reports it under three names. */
  private notConnected(call: ActiveCall, reason: number): void {
    const payload = { userID: this.me, callId: call.callId, roomID: call.roomId, strRoomID: '', callMediaType: call.callType, callRole: this.roleOf(call), reason, chatGroupID: call.groupId };
    this.emit('ON_CALL_NOT_CONNECTED', payload);
    this.emit('ON_CALL_CANCELED', payload);
    this.emit('CALLING_CANCEL', payload);
  }

  /**
   * Tells the others what the devices show. A device reopened into another element is closed
   * and opened within moments; the notice waits that long, so the others see no flicker.
   */
  async announceMedia(): Promise<void> {
    this.refreshTracks();
    this.syncLocalSound();
    const call = this.active;
    if (!call || call.status !== 'connected' || this.announceTimer !== null) return;
    this.announceTimer = setTimeout(() => {
      this.announceTimer = null;
      const state = this.mediaState();
      if (this.active !== call || (state.audio === this.announced.audio && state.video === this.announced.video)) return;
      this.announced = state;
      void this.send(call, { action: SIGNAL_ACTION.accept, command: 'media', invitees: [], media: state }, false).catch(() => undefined);
    }, MEDIA_NOTICE_DELAY_MS);
  }

  private async send(
    call: ActiveCall,
    part: Omit<CallSignal, 'inviteId' | 'inviter' | 'groupId' | 'roomId' | 'callType'>,
    stored: boolean,
    toUser?: string,
  ): Promise<void> {
    const chat = this.chat;
    if (!chat?.createCustomMessage || !chat.sendMessage) throw engineError(-1, 'no chat instance');
    const signal: CallSignal = { ...part, inviteId: call.callId, inviter: call.inviter || this.me, groupId: call.groupId, roomId: call.roomId, callType: call.callType };
    const oneToOne = call.groupId === '';
    const to = oneToOne ? (toUser ?? this.peerOf(call)) : call.groupId;
    const message = chat.createCustomMessage({
      to,
      conversationType: oneToOne ? 'C2C' : 'GROUP',
      payload: { data: encodeSignal(signal), description: '', extension: '' },
    });
    await chat.sendMessage(message, stored ? undefined : { onlineUserOnly: true });
  }

  private peerOf(call: ActiveCall): string {
    if (call.role === 'callee') return call.inviter;
    return [...call.pending, ...call.members][0] ?? '';
  }

  private armTimeouts(call: ActiveCall, invitees: string[], timeout: unknown): void {
    const seconds = Number(timeout) > 0 ? Number(timeout) : 30;
    call.timers.push(
      setTimeout(() => {
        const unanswered = invitees.filter((id) => call.pending.has(id));
        if (this.active !== call || unanswered.length === 0) return;
        for (const id of unanswered) call.pending.delete(id);
        const oneToOne = call.groupId === '';
        if (oneToOne) this.clearCall();
        const signal = { action: SIGNAL_ACTION.timeout, command: call.callType === 2 ? ('videoCall' as const) : ('audioCall' as const), invitees: unanswered };
        void this.send(call, signal, oneToOne, unanswered[0]).catch(() => undefined);
        this.emit('NO_RESP', { userIDList: unanswered });
      }, seconds * 1000),
    );
  }

  private stopTimers(call: ActiveCall): void {
    for (const timer of call.timers) clearTimeout(timer);
    call.timers = [];
  }

  private clearCall(): void {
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

  private receive(data: unknown): void {
    const idle = this.pendingSignals.length === 0 && this.signalTimer === null;
    for (const item of Array.isArray(data) ? data : [data]) {
      const message = record(item);
      if (message['type'] !== 'TIMCustomElem') continue;
      const from = String(message['from'] ?? '');
      if (from === '' || from === this.me || this.me === '') continue;
      const signal = decodeSignal(record(message['payload'])['data']);
      if (!signal) continue;
      const conversationID = String(message['conversationID'] ?? '');
      // The cloud vouches for the sender and the conversation; the signal's own fields do not.
      const groupId = conversationID.startsWith('GROUP') ? conversationID.slice(5) : '';
      if (groupId !== signal.groupId) continue;
      this.pendingSignals.push({ from, groupId, signal });
    }
    if (idle) this.takeNextSignal();
  }

  private takeNextSignal(): void {
    this.signalTimer = null;
    const next = this.pendingSignals.shift();
    if (!next || this.destroyed) return;
    this.handleSignal(next.from, next.groupId, next.signal);
    if (this.pendingSignals.length > 0) this.signalTimer = setTimeout(() => this.takeNextSignal(), 0);
  }

  private handleSignal(from: string, groupId: string, signal: CallSignal): void {
    if (groupId !== '') this.seenGroupCalls.set(signal.inviteId, groupId);
    const call = this.active && this.active.callId === signal.inviteId && this.maySignal(this.active, from, groupId) ? this.active : null;
    switch (signal.command) {
      case 'audioCall':
      case 'videoCall':
        if (signal.action === SIGNAL_ACTION.invite) this.onInvite(from, groupId, signal, call);
        else if (call) this.onAnswer(from, signal, call);
        return;
      case 'accept':
      case 'enter':
        if (call) this.onEnter(from, signal, call);
        return;
      case 'media':
        if (call) this.onMedia(from, signal.media, call);
        return;
      case 'rtc':
        if (call && call.status === 'connected' && signal.rtc?.to === this.me) void this.linksOf(call).handle(from, signal.rtc).catch(() => undefined);
        return;
      case 'leave':
      case 'hangup':
        if (call) this.onLeave(from, call);
        return;
    }
  }

  /** A signal for the call from someone who takes part in it, through the call's own conversation. */
  private maySignal(call: ActiveCall, from: string, groupId: string): boolean {
    if (call.groupId !== groupId) return false;
    return groupId !== '' || call.parties.has(from);
  }

  private onInvite(from: string, groupId: string, signal: CallSignal, call: ActiveCall | null): void {
    if (!signal.invitees.includes(this.me)) {
      if (call) {
        for (const id of signal.invitees) call.pending.add(id);
        for (const id of signal.invitees) this.emit('ON_USER_INVITING', { userID: id });
      }
      return;
    }
    if (call) return;
    const busy = this.active;
    if (busy) {
      const probe: ActiveCall = { ...busy, callId: signal.inviteId, groupId, roomId: signal.roomId, callType: signal.callType, inviter: from, role: 'callee' };
      void this.send(probe, { action: SIGNAL_ACTION.reject, command: 'audioCall', invitees: [this.me], lineBusy: true }, false, from).catch(() => undefined);
      return;
    }
    const incoming: ActiveCall = {
      callId: signal.inviteId,
      roomId: signal.roomId,
      groupId,
      inviter: from,
      callType: signal.callType,
      role: 'callee',
      status: 'waiting',
      pending: new Set(signal.invitees.filter((id) => id !== this.me)),
      members: new Set([from]),
      parties: new Set([from, ...signal.invitees]),
      known: new Map(),
      timers: [],
      startedAt: 0,
      links: null,
      sound: null,
    };
    this.active = incoming;
    incoming.timers.push(
      setTimeout(() => {
        if (this.active !== incoming || incoming.status !== 'waiting') return;
        this.clearCall();
        this.notConnected(incoming, NOT_CONNECTED_REASON.noResponse);
      }, 31_000),
    );
    const payload = {
      callerId: from,
      calleeIdList: signal.invitees,
      chatGroupID: groupId,
      callMediaType: signal.callType,
      userData: signal.userData ?? '',
      roomID: signal.roomId,
      strRoomID: '',
      callId: signal.inviteId,
      callRole: CALL_ROLE.called,
    };
    this.emit('ON_CALL_RECEIVED', payload);
    this.emit('INVITED', payload);
  }

  private onAnswer(from: string, signal: CallSignal, call: ActiveCall): void {
    const ringing = call.role === 'callee' && call.status === 'waiting';
    if (signal.action === SIGNAL_ACTION.cancel) {
      if (ringing && from === call.inviter) {
        this.clearCall();
        this.notConnected(call, NOT_CONNECTED_REASON.canceled);
      }
      return;
    }
    if (signal.action === SIGNAL_ACTION.timeout) {
      if (ringing && signal.invitees.includes(this.me)) {
        this.clearCall();
        this.notConnected(call, NOT_CONNECTED_REASON.noResponse);
        return;
      }
      for (const id of signal.invitees) call.pending.delete(id);
      if (call.role !== 'caller') this.emit('NO_RESP', { userIDList: signal.invitees });
      return;
    }
    if (signal.action !== SIGNAL_ACTION.reject) return;
    call.pending.delete(from);
    if (call.groupId === '') this.clearCall();
    this.emit(signal.lineBusy ? 'LINE_BUSY' : 'REJECT', { userID: from });
  }

  private onEnter(from: string, signal: CallSignal, call: ActiveCall): void {
    call.pending.delete(from);
    const isNew = !call.members.has(from);
    call.members.add(from);
    this.emit('USER_ACCEPT', { userID: from });
    this.emit('USER_ENTER', { userID: from });
    if (call.role === 'caller' && call.status === 'waiting') {
      call.status = 'connected';
      call.startedAt = Date.now();
      this.stopTimers(call);
      if (call.groupId !== '') this.armTimeouts(call, [...call.pending], 30);
      this.syncLocalSound();
      this.emit('ON_CALL_BEGIN', this.beginPayload(call));
      this.warnWithoutMediaTransport(call);
    }
    this.onMedia(from, signal.media, call);
    if (isNew && call.status === 'connected') void this.linksOf(call).connect(from).catch(() => undefined);
    if (isNew && call.status === 'connected') {
      this.announced = this.mediaState();
      void this.send(call, { action: SIGNAL_ACTION.accept, command: 'media', invitees: [], media: this.announced }, false).catch(() => undefined);
    }
  }

  private onMedia(from: string, media: MediaState | undefined, call: ActiveCall): void {
    if (!media) return;
    call.members.add(from);
    const before = call.known.get(from);
    call.known.set(from, media);
    if (before?.audio !== media.audio) this.emit('USER_AUDIO_AVAILABLE', { userID: from, isAudioAvailable: media.audio });
    if (before?.video !== media.video) this.emit('USER_VIDEO_AVAILABLE', { userID: from, isVideoAvailable: media.video });
  }

  private onLeave(from: string, call: ActiveCall): void {
    if (!call.members.delete(from)) return;
    call.known.delete(from);
    call.links?.close(from);
    call.sound?.removeMember(from);
    this.emit('USER_LEAVE', { userID: from });
    if (call.groupId !== '') return;
    const seconds = call.startedAt ? Math.round((Date.now() - call.startedAt) / 1000) : 0;
    this.clearCall();
    this.emit('CALL_END', {
      roomID: call.roomId,
      strRoomID: '',
      callMediaType: call.callType,
      callRole: this.roleOf(call),
      callId: call.callId,
      totalTime: seconds,
      reason: 0,
      userID: from,
      chatGroupID: call.groupId,
    });
  }
}

Object.assign(CallEngineStandIn.prototype, deviceCalls);
