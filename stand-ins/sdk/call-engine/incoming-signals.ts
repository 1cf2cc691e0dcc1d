import { decodeSignal, SIGNAL_ACTION, type CallSignal, type MediaState } from '../../cloud/call-signals.js';
import type { ActiveCall } from './active-call.js';
import { CALL_ROLE, NOT_CONNECTED_REASON, type CallEventKey } from './events.js';
import type { PeerLinks } from './peer-links.js';
import { record } from './values.js';

/** What the signals of the others need of the engine: the call, its queue of signals, and the events it raises. */
export interface IncomingCore {
  readonly me: string;
  readonly destroyed: boolean;
  readonly seenGroupCalls: Map<string, string>;
  readonly pendingSignals: { from: string; groupId: string; signal: CallSignal }[];
  signalTimer: ReturnType<typeof setTimeout> | null;
  active: ActiveCall | null;
  announced: MediaState;
  emit(key: CallEventKey, payload: Record<string, unknown>): void;
  send(call: ActiveCall, part: Omit<CallSignal, 'inviteId' | 'inviter' | 'groupId' | 'roomId' | 'callType'>, stored: boolean, toUser?: string): Promise<void>;
  mediaState(): MediaState;
  linksOf(call: ActiveCall): PeerLinks;
  beginPayload(call: ActiveCall): Record<string, unknown>;
  roleOf(call: ActiveCall): number;
  notConnected(call: ActiveCall, reason: number): void;
  warnWithoutMediaTransport(call: ActiveCall): void;
  armTimeouts(call: ActiveCall, invitees: string[], timeout: unknown): void;
  stopTimers(call: ActiveCall): void;
  clearCall(): void;
  syncLocalSound(): void;
}

export function receive(core: IncomingCore, data: unknown): void {
  const idle = core.pendingSignals.length === 0 && core.signalTimer === null;
  for (const item of Array.isArray(data) ? data : [data]) {
    const message = record(item);
    if (message['type'] !== 'TIMCustomElem') continue;
    const from = String(message['from'] ?? '');
    if (from === '' || from === core.me || core.me === '') continue;
    const signal = decodeSignal(record(message['payload'])['data']);
    if (!signal) continue;
    const conversationID = String(message['conversationID'] ?? '');
    // The cloud vouches for the sender and the conversation; the signal's own fields do not.
    const groupId = conversationID.startsWith('GROUP') ? conversationID.slice(5) : '';
    if (groupId !== signal.groupId) continue;
    core.pendingSignals.push({ from, groupId, signal });
  }
  if (idle) takeNextSignal(core);
}

function takeNextSignal(core: IncomingCore): void {
  core.signalTimer = null;
  const next = core.pendingSignals.shift();
  if (!next || core.destroyed) return;
  handleSignal(core, next.from, next.groupId, next.signal);
  if (core.pendingSignals.length > 0) core.signalTimer = setTimeout(() => takeNextSignal(core), 0);
}

function handleSignal(core: IncomingCore, from: string, groupId: string, signal: CallSignal): void {
  if (groupId !== '') core.seenGroupCalls.set(signal.inviteId, groupId);
  const call = core.active && core.active.callId === signal.inviteId && maySignal(core, core.active, from, groupId) ? core.active : null;
  switch (signal.command) {
    case 'audioCall':
    case 'videoCall':
      if (signal.action === SIGNAL_ACTION.invite) onInvite(core, from, groupId, signal, call);
      else if (call) onAnswer(core, from, signal, call);
      return;
    case 'accept':
    case 'enter':
      if (call) onEnter(core, from, signal, call);
      return;
    case 'media':
      if (call) onMedia(core, from, signal.media, call);
      return;
    case 'rtc':
      if (call && call.status === 'connected' && signal.rtc?.to === core.me) void core.linksOf(call).handle(from, signal.rtc).catch(() => undefined);
      return;
    case 'leave':
    case 'hangup':
      if (call) onLeave(core, from, call);
      return;
  }
}

/** A signal for the call from someone who takes part in it, through the call's own conversation. */
function maySignal(core: IncomingCore, call: ActiveCall, from: string, groupId: string): boolean {
  if (call.groupId !== groupId) return false;
  return groupId !== '' || call.parties.has(from);
}

function onInvite(core: IncomingCore, from: string, groupId: string, signal: CallSignal, call: ActiveCall | null): void {
  if (!signal.invitees.includes(core.me)) {
    if (call) {
      for (const id of signal.invitees) call.pending.add(id);
      for (const id of signal.invitees) core.emit('ON_USER_INVITING', { userID: id });
    }
    return;
  }
  if (call) return;
  const busy = core.active;
  if (busy) {
    const probe: ActiveCall = { ...busy, callId: signal.inviteId, groupId, roomId: signal.roomId, callType: signal.callType, inviter: from, role: 'callee' };
    void core.send(probe, { action: SIGNAL_ACTION.reject, command: 'audioCall', invitees: [core.me], lineBusy: true }, false, from).catch(() => undefined);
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
    pending: new Set(signal.invitees.filter((id) => id !== core.me)),
    members: new Set([from]),
    parties: new Set([from, ...signal.invitees]),
    known: new Map(),
    timers: [],
    startedAt: 0,
    links: null,
    sound: null,
  };
  core.active = incoming;
  incoming.timers.push(
    setTimeout(() => {
      if (core.active !== incoming || incoming.status !== 'waiting') return;
      core.clearCall();
      core.notConnected(incoming, NOT_CONNECTED_REASON.noResponse);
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
  core.emit('ON_CALL_RECEIVED', payload);
  core.emit('INVITED', payload);
}

function onAnswer(core: IncomingCore, from: string, signal: CallSignal, call: ActiveCall): void {
  const ringing = call.role === 'callee' && call.status === 'waiting';
  if (signal.action === SIGNAL_ACTION.cancel) {
    if (ringing && from === call.inviter) {
      core.clearCall();
      core.notConnected(call, NOT_CONNECTED_REASON.canceled);
    }
    return;
  }
  if (signal.action === SIGNAL_ACTION.timeout) {
    if (ringing && signal.invitees.includes(core.me)) {
      core.clearCall();
      core.notConnected(call, NOT_CONNECTED_REASON.noResponse);
      return;
    }
    for (const id of signal.invitees) call.pending.delete(id);
    if (call.role !== 'caller') core.emit('NO_RESP', { userIDList: signal.invitees });
    return;
  }
  if (signal.action !== SIGNAL_ACTION.reject) return;
  call.pending.delete(from);
  if (call.groupId === '') core.clearCall();
  core.emit(signal.lineBusy ? 'LINE_BUSY' : 'REJECT', { userID: from });
}

function onEnter(core: IncomingCore, from: string, signal: CallSignal, call: ActiveCall): void {
  call.pending.delete(from);
  const isNew = !call.members.has(from);
  call.members.add(from);
  core.emit('USER_ACCEPT', { userID: from });
  core.emit('USER_ENTER', { userID: from });
  if (call.role === 'caller' && call.status === 'waiting') {
    call.status = 'connected';
    call.startedAt = Date.now();
    core.stopTimers(call);
    if (call.groupId !== '') core.armTimeouts(call, [...call.pending], 30);
    core.syncLocalSound();
    core.emit('ON_CALL_BEGIN', core.beginPayload(call));
    core.warnWithoutMediaTransport(call);
  }
  onMedia(core, from, signal.media, call);
  if (isNew && call.status === 'connected') void core.linksOf(call).connect(from).catch(() => undefined);
  if (isNew && call.status === 'connected') {
    core.announced = core.mediaState();
    void core.send(call, { action: SIGNAL_ACTION.accept, command: 'media', invitees: [], media: core.announced }, false).catch(() => undefined);
  }
}

function onMedia(core: IncomingCore, from: string, media: MediaState | undefined, call: ActiveCall): void {
  if (!media) return;
  call.members.add(from);
  const before = call.known.get(from);
  call.known.set(from, media);
  if (before?.audio !== media.audio) core.emit('USER_AUDIO_AVAILABLE', { userID: from, isAudioAvailable: media.audio });
  if (before?.video !== media.video) core.emit('USER_VIDEO_AVAILABLE', { userID: from, isVideoAvailable: media.video });
}

function onLeave(core: IncomingCore, from: string, call: ActiveCall): void {
  if (!call.members.delete(from)) return;
  call.known.delete(from);
  call.links?.close(from);
  call.sound?.removeMember(from);
  core.emit('USER_LEAVE', { userID: from });
  if (call.groupId !== '') return;
  const seconds = call.startedAt ? Math.round((Date.now() - call.startedAt) / 1000) : 0;
  core.clearCall();
  core.emit('CALL_END', {
    roomID: call.roomId,
    strRoomID: '',
    callMediaType: call.callType,
    callRole: core.roleOf(call),
    callId: call.callId,
    totalTime: seconds,
    reason: 0,
    userID: from,
    chatGroupID: call.groupId,
  });
}
