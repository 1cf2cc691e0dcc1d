import type { CallContext, CallEngine, GroupCallRoom } from './callContext';
import type { EngineLife } from './callEngineLife';
import { startRemoteViewIfPossible, stopRemoteViewIfNeeded, syncGroupRemoteVideoViews } from './callMedia';
import {
  asRecord,
  eventCallId,
  eventUserIds,
  firstIdList,
  firstText,
  INVITEE_KEYS,
  INVITER_KEYS,
  isVideoType,
  PLAYER_LIST_KEYS,
  text,
  unique,
  userDataOf,
  voiceVolumesOf,
  type EngineRecord,
} from './callPayloads';
import { cancelActiveVoipPushIfNeeded, clearActiveOutboundCall, markOutboundConnected } from './callPush';
import { createHeardCallEnds, type InvitationEnd } from './heardCallEnds';
import {
  hasAnyFlag,
  MAX_GROUP_CALL_REMOTE_PARTICIPANTS,
  MAX_GROUP_CALL_TOTAL_PARTICIPANTS,
  newParticipant,
  type CallConversationType,
  type CallParticipant,
  type CallSession,
  type ParticipantFlags,
} from './callSession';

/** The engine events the service binds, by their keys in the engine's event table. */
export const BOUND_ENGINE_EVENTS = [
  'ON_CALL_RECEIVED',
  'INVITED',
  'GROUP_CALL_INVITEE_LIST_UPDATE',
  'ON_USER_INVITING',
  'USER_ACCEPT',
  'USER_ENTER',
  'USER_LEAVE',
  'USER_VIDEO_AVAILABLE',
  'USER_AUDIO_AVAILABLE',
  'USER_VOICE_VOLUME',
  'ON_CALL_BEGIN',
  'CALL_END',
  'CALLING_END',
  'REJECT',
  'NO_RESP',
  'LINE_BUSY',
  'ON_CALL_NOT_CONNECTED',
  'ERROR',
] as const;

export type EngineEventKey = (typeof BOUND_ENGINE_EVENTS)[number];

const IGNORABLE_ENGINE_ERRORS = ['invalid data', 'invalid json data', 'reporteventtokibana', 'callexperimentalapi'];

export function isIgnorableEngineError(message: string): boolean {
  const lower = message.toLowerCase();
  return IGNORABLE_ENGINE_ERRORS.some((word) => lower.includes(word));
}

export function callNotConnectedText(reason: number): string {
  switch (reason) {
    case 2:
      return '对方已拒绝';
    case 3:
      return '对方暂无应答';
    case 5:
      return '对方忙线中';
    case 6:
      return '通话已取消';
    default:
      return '通话未建立';
  }
}

export function upsertParticipant(list: readonly CallParticipant[], userId: string, flags: ParticipantFlags): CallParticipant[] {
  if (userId === '') return [...list];
  const index = list.findIndex((participant) => participant.userId === userId);
  if (index < 0) return [...list, newParticipant(userId, flags)];
  const next = [...list];
  const current = next[index] as CallParticipant;
  next[index] = { ...current, ...Object.fromEntries(Object.entries(flags).filter(([, value]) => value !== undefined)) };
  return next;
}

export function pickPrimaryParticipant(list: readonly CallParticipant[], preferredId: string): CallParticipant | null {
  const preferred = list.find((participant) => participant.userId === preferredId && preferredId !== '');
  const withVideo = list.filter((participant) => participant.joined && participant.videoEnabled);
  if (withVideo.length > 0) return preferred && preferred.joined && preferred.videoEnabled ? preferred : (withVideo[0] as CallParticipant);
  if (preferred && hasAnyFlag(preferred)) return preferred;
  return (
    list.find((participant) => participant.joined && participant.audioEnabled) ??
    list.find((participant) => participant.joined) ??
    list.find((participant) => participant.accepted) ??
    list[0] ??
    null
  );
}

export function countPendingGroupInvitees(list: readonly CallParticipant[]): number {
  return list.filter((participant) => !hasAnyFlag(participant)).length;
}

export function createEventHandlers(ctx: CallContext, life: EngineLife) {
  const { state, deps } = ctx;
  const tones = () => deps.tones();

  function sessionIds(): Set<string> {
    return new Set([ctx.session.callId, state.outgoingEngineCallId].filter((id) => id !== ''));
  }

  /** The event's own call id, else the call the engine is in: its events without an id belong to that one. */
  function callOfEvent(payload: EngineRecord): string {
    return eventCallId(payload) || state.engineCallId;
  }

  function shouldProcessCurrentSessionEvent(source: string, payload: EngineRecord): boolean {
    const eventCall = callOfEvent(payload);
    // An outgoing call before the engine's answer: the engine is in no call it has named yet.
    if (eventCall === '') return true;
    if (ctx.session.callId === '') {
      ctx.marker('IGNORED_STALE_EVENT_NO_ACTIVE_SESSION', { source, eventCallId: eventCall, payload });
      return false;
    }
    if (!sessionIds().has(eventCall)) {
      ctx.marker('IGNORED_STALE_EVENT_CALL_ID_MISMATCH', { source, eventCallId: eventCall, currentCallId: ctx.session.callId, payload });
      return false;
    }
    return true;
  }

  function isGroup(): boolean {
    return ctx.session.conversationType === 'group';
  }

  /**
   * Whether the users an event names take part in the showing one-to-one call. Anyone of the group
   * may come into a group call's room, so there only the call decides.
   */
  function namesPartyOfCall(source: string, payload: EngineRecord): boolean {
    const session = ctx.session;
    if (isGroup() || !session.visible) return true;
    const parties = new Set([session.peerUserId, session.remoteUserId, ...session.participantUserIds, ...session.participants.map((participant) => participant.userId), ctx.localUserId()]);
    parties.delete('');
    const users = eventUserIds(payload);
    if (users.length === 0 || users.some((id) => parties.has(id))) return true;
    ctx.marker('IGNORED_EVENT_USER_NOT_IN_CALL', { source, users, currentCallId: session.callId });
    return false;
  }

  /** The same-call rule and, one-to-one, the rule that the event's user is in the call. */
  function belongsToSession(source: string, payload: EngineRecord): boolean {
    return shouldProcessCurrentSessionEvent(source, payload) && namesPartyOfCall(source, payload);
  }

  /** The engine's call ended: later events without a call id belong to none. */
  function forgetEngineCall(payload: EngineRecord): void {
    const callId = eventCallId(payload);
    if (callId !== '' && callId === state.engineCallId) state.engineCallId = '';
  }

  function clearSpeakingFlags(): void {
    if (!ctx.session.participants.some((participant) => participant.speaking)) return;
    ctx.patch({ participants: ctx.session.participants.map((participant) => ({ ...participant, speaking: false })) });
  }

  function syncPrimaryParticipantState(list: CallParticipant[], statusText?: string): void {
    const primary = pickPrimaryParticipant(list, ctx.session.remoteUserId);
    ctx.patch({
      participants: list,
      remoteUserId: primary?.userId ?? '',
      remoteAudioEnabled: primary?.audioEnabled ?? false,
      remoteVideoEnabled: primary?.videoEnabled ?? false,
      ...(statusText === undefined ? {} : { statusText }),
    });
  }

  function groupVideoSync(): void {
    void syncGroupRemoteVideoViews(ctx).catch(() => undefined);
  }

  // ----- invitations -----

  const heardEnds = createHeardCallEnds(deps.now);
  // Deliveries of an invitation whose group lookup runs, by call id: the engine reports each
  // invitation twice, and an end that the first one's session takes must still reach the second.
  const lookupsRunning = new Map<string, number>();

  /** Keeps an end for an invitation to its call still to come: one no session of its call takes, or one heard during a lookup. */
  function hearEnd(payload: EngineRecord, endsInvitation: InvitationEnd): void {
    const callId = eventCallId(payload);
    if (callId === '') return;
    if (lookupsRunning.has(callId) || !(ctx.session.visible && sessionIds().has(callId))) heardEnds.hear(callId, endsInvitation);
  }

  async function groupIdLookedUp(callId: string, lookup: () => Promise<string>): Promise<string> {
    lookupsRunning.set(callId, (lookupsRunning.get(callId) ?? 0) + 1);
    try {
      return await lookup();
    } finally {
      const left = (lookupsRunning.get(callId) ?? 1) - 1;
      if (left === 0) lookupsRunning.delete(callId);
      else lookupsRunning.set(callId, left);
    }
  }

  /** As a ringing invitation takes a refusal: only one naming other members of a group call leaves it ringing. */
  function refusalEndsRingingInvitation(payload: EngineRecord, kind: CallConversationType): boolean {
    const users = eventUserIds(payload);
    const me = ctx.localUserId();
    return users.length === 0 || (me !== '' && users.includes(me)) || kind !== 'group';
  }

  async function groupIdOf(payload: EngineRecord, userData: EngineRecord, caller: string): Promise<string> {
    const fromEngine = firstText(payload, ['groupID', 'groupId', 'chatGroupID']);
    if (fromEngine !== '') return fromEngine;
    const claimed = firstText(userData, ['groupId', 'groupID']);
    if (claimed === '') return '';
    // The user data is written by the caller: its group counts only for a group of ours the caller is in.
    return (await deps.isMemberOfListedGroup(claimed, caller).catch(() => false)) ? claimed : '';
  }

  async function applyIncomingCallPayload(raw: unknown, source: string): Promise<void> {
    const payload = asRecord(raw);
    const userData = userDataOf(payload['userData']);
    const caller = firstText(payload, INVITER_KEYS);
    if (caller === '') {
      deps.warn(`[vekta-k][call] ${source} missing caller id`, payload);
      return;
    }
    const callId = firstText(payload, ['callId', 'callID']) || text(userData['callId']) || firstText(payload, ['roomID', 'roomId', 'strRoomID']) || `incoming_${caller}_${deps.now()}`;
    const groupId = await groupIdLookedUp(callId, () => groupIdOf(payload, userData, caller));
    // The user data's own word "group" is the caller's: without a group of ours behind it the call
    // would ring as a group call of no group, its caller unnamed.
    const kind = payload['isFromGroup'] === true || groupId !== '' ? 'group' : 'c2c';
    if (heardEnds.endsInvitation(callId, kind)) {
      ctx.marker('INCOMING_CALL_ALREADY_ENDED', { source, resolvedCallId: callId, conversationType: kind });
      return;
    }
    const current = ctx.session;
    if (current.visible && current.direction === 'incoming' && current.callId === callId) return;
    if (current.visible && current.callId !== callId) {
      // Another call is showing: it stays; the engine answers the new caller as busy.
      ctx.marker('INCOMING_CALL_IGNORED_WHILE_BUSY', { source, resolvedCallId: callId, currentCallId: current.callId });
      return;
    }
    const invitees = unique([...firstIdList(payload, INVITEE_KEYS), ...firstIdList(userData, INVITEE_KEYS), ...firstIdList(userData, ['invitees'])]);
    const callType = isVideoType(payload) ? 'video' : 'audio';
    const me = ctx.localUserId();
    // A group call holds at most nine people: a longer list is the caller's invention, whose
    // every name would be a tile and a member lookup here.
    const participants = unique([caller, ...invitees])
      .filter((id) => id !== me)
      .slice(0, MAX_GROUP_CALL_REMOTE_PARTICIPANTS)
      .map((id) =>
        kind === 'group' && id === caller ? newParticipant(id, { accepted: true, joined: true, audioEnabled: true, videoEnabled: callType === 'video' }) : newParticipant(id),
      );
    state.hasEnteredRoom = false;
    state.outgoingEngineCallId = '';
    state.engineCallId = callId;
    const next: CallSession = {
      ...current,
      visible: true,
      phase: 'incoming',
      direction: 'incoming',
      callType,
      attentionId: `call::${callId}`,
      callId,
      conversationType: kind,
      groupId: kind === 'group' ? groupId : '',
      peerUserId: caller,
      remoteUserId: '',
      participantUserIds: invitees.slice(0, MAX_GROUP_CALL_TOTAL_PARTICIPANTS),
      participants,
      statusText: kind === 'group' ? '邀请你加入群通话' : '邀请你加入通话',
      localMicEnabled: false,
      localCameraEnabled: false,
      remoteAudioEnabled: false,
      remoteVideoEnabled: false,
    };
    ctx.replace(next);
    ctx.marker('INCOMING_CALL_APPLIED', { source, resolvedCallId: callId, sponsor: caller, conversationType: kind, groupId: next.groupId, participantUserIds: next.participantUserIds });
    void Promise.resolve(tones().playIncomingCallRingtone()).catch(() => undefined);
  }

  function onInviteeListUpdate(raw: unknown): void {
    const payload = asRecord(raw);
    const callId = eventCallId(payload);
    const list = unique([...firstIdList(payload, INVITEE_KEYS), ...firstIdList(userDataOf(payload['userData']), INVITEE_KEYS)]);
    const me = ctx.localUserId();
    if (me !== '' && list.length > 0 && !list.includes(me) && ctx.session.callId !== callId) return;
    void applyIncomingCallPayload(payload, 'onGroupCallInviteeListUpdate');
  }

  // ----- participants -----

  function onUserInviting(raw: unknown): void {
    const payload = asRecord(raw);
    if (!isGroup() || !shouldProcessCurrentSessionEvent('onUserInviting', payload) || !ctx.session.visible) return;
    const me = ctx.localUserId();
    const present = new Set(ctx.session.participants.map((participant) => participant.userId));
    const room = Math.max(0, MAX_GROUP_CALL_REMOTE_PARTICIPANTS - [...present].filter((id) => id !== me).length);
    const added = eventUserIds(payload)
      .filter((id) => id !== me && !present.has(id))
      .slice(0, room);
    ctx.patch({
      participants: [...ctx.session.participants, ...added.map((id) => newParticipant(id))],
      participantUserIds: unique([...ctx.session.participantUserIds, ...added]),
      statusText: ctx.session.phase === 'connected' ? '群通话中' : '等待更多成员加入...',
    });
  }

  function onUserAccept(raw: unknown): void {
    const payload = asRecord(raw);
    if (ctx.session.visible && !belongsToSession('onUserAccept', payload)) return;
    tones().stopCallRingtone();
    const userId = eventUserIds(payload)[0] ?? '';
    if (userId === '' || !ctx.session.visible) return;
    const list = upsertParticipant(ctx.session.participants, userId, { accepted: true });
    if (isGroup()) {
      syncPrimaryParticipantState(list, ctx.session.phase === 'incoming' ? '有群成员已接听，等待你加入' : '群通话中');
      return;
    }
    ctx.patch({ participants: list, remoteUserId: userId, phase: 'connected', statusText: '通话已接通' });
  }

  function onUserEnter(raw: unknown): void {
    const payload = asRecord(raw);
    const userId = eventUserIds(payload)[0] ?? '';
    if (userId === '' || !ctx.session.visible || !belongsToSession('onUserEnter', payload)) return;
    const list = upsertParticipant(ctx.session.participants, userId, { accepted: true, joined: true, audioEnabled: true });
    if (isGroup()) {
      syncPrimaryParticipantState(list, ctx.session.phase === 'incoming' ? '有群成员已加入，等待你加入' : '群通话中');
      groupVideoSync();
      return;
    }
    ctx.patch({ participants: list, remoteUserId: userId, phase: 'connected', statusText: '通话中' });
    void startRemoteViewIfPossible(ctx, userId).catch(() => undefined);
  }

  function onUserLeave(raw: unknown): void {
    const payload = asRecord(raw);
    const userId = firstText(payload, ['userID', 'userId']);
    if (userId === '' || !ctx.session.visible || !belongsToSession('onUserLeave', payload)) return;
    if (!isGroup()) {
      if (state.remoteViewBoundUserId === userId) void stopRemoteViewIfNeeded(ctx, userId);
      if (userId !== ctx.session.remoteUserId && userId !== ctx.session.peerUserId) return;
      ctx.marker('C2C_PEER_LEFT_FORCE_CLOSE', { userId });
      clearActiveOutboundCall(ctx);
      clearSpeakingFlags();
      deps.toast.info('对方已离开');
      life.resetSession();
      return;
    }
    const remaining = ctx.session.participants.filter((participant) => participant.userId !== userId);
    ctx.patch({ participants: remaining });
    // While the call still rings here, the others may be waiting for this answer: a member leaving
    // only takes that member off the list, as a refusal does.
    if (ctx.session.phase !== 'incoming' && shouldAutoEndGroupCall(remaining, payload)) {
      endGroupCallByLocalRule('GROUP_CALL_LAST_PARTICIPANT_LEFT', { userId });
      return;
    }
    syncPrimaryParticipantState(remaining, groupStatusText(remaining));
    groupVideoSync();
  }

  function groupStatusText(list: readonly CallParticipant[]): string {
    if (list.some((participant) => participant.joined)) return '群通话中';
    return ctx.session.phase === 'incoming' ? '邀请你加入群通话' : '等待群成员加入...';
  }

  function onVideoAvailable(raw: unknown): void {
    const payload = asRecord(raw);
    const userId = firstText(payload, ['userID', 'userId']);
    if (userId === '' || !ctx.session.visible) return;
    const available = payload['isVideoAvailable'] === true;
    const list = upsertParticipant(ctx.session.participants, userId, { accepted: true, videoEnabled: available, ...(available ? { joined: true } : {}) });
    if (isGroup()) {
      syncPrimaryParticipantState(list);
      groupVideoSync();
      return;
    }
    ctx.patch({ participants: list, remoteUserId: userId, remoteVideoEnabled: available });
    if (available) void startRemoteViewIfPossible(ctx, userId).catch(() => undefined);
    else void stopRemoteViewIfNeeded(ctx, userId);
  }

  function onAudioAvailable(raw: unknown): void {
    const payload = asRecord(raw);
    const userId = firstText(payload, ['userID', 'userId']);
    if (userId === '' || !ctx.session.visible) return;
    const available = payload['isAudioAvailable'] === true;
    const list = upsertParticipant(ctx.session.participants, userId, { accepted: true, audioEnabled: available });
    if (isGroup()) syncPrimaryParticipantState(list);
    else ctx.patch({ participants: list, remoteUserId: userId, remoteAudioEnabled: available });
  }

  function onVoiceVolume(raw: unknown): void {
    const reported = voiceVolumesOf(raw);
    if (!reported) return;
    const isSpeaking = (volume: number) => Number.isFinite(volume) && volume > 0;
    // A list tells of everyone; a single user's figure changes that user's flag only.
    const speakingOf = (participant: CallParticipant): boolean => {
      const volume = reported.volumes.get(participant.userId);
      if (volume === undefined) return reported.complete ? false : participant.speaking;
      return isSpeaking(volume);
    };
    if (ctx.session.participants.every((participant) => participant.speaking === speakingOf(participant))) return;
    ctx.patch({ participants: ctx.session.participants.map((participant) => ({ ...participant, speaking: speakingOf(participant) })) });
  }

  function onCallBegin(raw: unknown): void {
    ctx.marker('ON_CALL_BEGIN_HIT');
    const engineCall = eventCallId(asRecord(raw));
    if (engineCall !== '') {
      const wasSessionCall = state.engineCallId === '' || sessionIds().has(state.engineCallId);
      state.engineCallId = engineCall;
      // The engine names its call here, also where the session knows it by another id: our own id
      // of an outgoing call whose answer named none, the room of a call joined by its room.
      if (ctx.session.visible && wasSessionCall && !sessionIds().has(engineCall)) state.outgoingEngineCallId = engineCall;
    }
    if (isGroup() && ctx.session.phase === 'incoming') {
      ctx.marker('GROUP_CALL_BEGIN_WHILE_STILL_INCOMING');
      tones().stopCallRingtone();
      ctx.patch({ statusText: '有群成员已接听，等待你加入' });
      return;
    }
    markOutboundConnected(ctx);
    state.hasEnteredRoom = true;
    tones().stopCallRingtone();
    if (!ctx.session.visible) return;
    ctx.patch({ phase: 'connected', statusText: '通话中' });
    clearSpeakingFlags();
    if (isGroup()) {
      // The caller is in the room now too: its own entry carries its speaking flag, as an answering member's does.
      const me = ctx.localUserId();
      if (me !== '') ctx.patch({ participants: upsertParticipant(ctx.session.participants, me, { accepted: true, joined: true, audioEnabled: true }) });
      groupVideoSync();
    }
    else if (ctx.session.callType === 'video' && ctx.session.remoteUserId !== '') void startRemoteViewIfPossible(ctx, ctx.session.remoteUserId).catch(() => undefined);
  }

  // ----- ends -----

  function endWithToast(text: string): void {
    void cancelActiveVoipPushIfNeeded(ctx);
    tones().stopCallRingtone();
    deps.toast.info(text);
    clearActiveOutboundCall(ctx);
    clearSpeakingFlags();
    life.resetSession();
  }

  function onCallEnd(raw: unknown): void {
    const payload = asRecord(raw);
    hearEnd(payload, () => true);
    const applies = shouldProcessCurrentSessionEvent('onCallEnd', payload);
    forgetEngineCall(payload);
    if (!applies) return;
    ctx.marker('ON_CALL_END_PROCESSING');
    const visible = ctx.session.visible;
    void cancelActiveVoipPushIfNeeded(ctx);
    tones().stopCallRingtone();
    if (visible) deps.toast.info('通话已结束');
    clearActiveOutboundCall(ctx);
    clearSpeakingFlags();
    life.resetSession();
  }

  function isLocalUserActive(): boolean {
    const session = ctx.session;
    if (!session.visible || session.conversationType !== 'group') return false;
    return state.hasEnteredRoom || session.phase === 'connected' || session.localMicEnabled || session.localCameraEnabled;
  }

  function countActiveGroupParticipants(list: readonly CallParticipant[], payload: EngineRecord): number {
    const me = ctx.localUserId();
    const players = unique(firstIdList(payload, PLAYER_LIST_KEYS));
    if (players.length > 0) return players.length + (me !== '' && isLocalUserActive() && !players.includes(me) ? 1 : 0);
    const active = list.filter(hasAnyFlag);
    return active.length + (!active.some((participant) => participant.userId === me) && isLocalUserActive() ? 1 : 0);
  }

  function shouldAutoEndGroupCall(list: readonly CallParticipant[], payload: EngineRecord): boolean {
    return countPendingGroupInvitees(list) === 0 && countActiveGroupParticipants(list, payload) <= 1;
  }

  function endGroupCallByLocalRule(marker: string, data: unknown): void {
    ctx.marker(marker, data);
    tones().stopCallRingtone();
    void cancelActiveVoipPushIfNeeded(ctx);
    clearActiveOutboundCall(ctx);
    clearSpeakingFlags();
    life.resetSession();
    state.engineCallId = '';
    void Promise.resolve()
      .then(() => ctx.invoke('hangup'))
      .catch(() => undefined);
  }

  function handleGroupInviteeTerminalEvent(payload: EngineRecord, message: string): boolean {
    const users = eventUserIds(payload);
    if (users.length === 0) return false;
    const me = ctx.localUserId();
    if (me !== '' && users.includes(me)) {
      tones().stopCallRingtone();
      deps.toast.info(message);
      clearSpeakingFlags();
      life.resetSession();
      return true;
    }
    if (!isGroup()) return false;
    const remaining = ctx.session.participants.filter((participant) => !users.includes(participant.userId));
    const pending = countPendingGroupInvitees(remaining);
    const active = countActiveGroupParticipants(remaining, payload);
    // While the call still rings here the caller waits for this answer: another invitee's refusal
    // only takes that invitee off the list.
    const ringingHere = ctx.session.phase === 'incoming';
    if (!ringingHere && (remaining.length === 0 || (pending === 0 && active <= 1))) {
      endGroupCallByLocalRule('GROUP_CALL_INVITEES_ALL_TERMINATED', { users });
      return true;
    }
    syncPrimaryParticipantState(remaining, groupStatusText(remaining));
    groupVideoSync();
    return true;
  }

  function refusal(marker: string, message: string) {
    return (raw: unknown) => {
      const payload = asRecord(raw);
      hearEnd(payload, (kind) => refusalEndsRingingInvitation(payload, kind));
      // A refusal with no call showing belongs to a call already ended here: no notice.
      if (!ctx.session.visible || !belongsToSession(marker, payload)) return;
      ctx.marker(marker, { payload });
      if (handleGroupInviteeTerminalEvent(payload, message)) return;
      endWithToast(message);
    };
  }

  /** A refusal, no answer or busy line: the reasons that may name one invitee of a group call. */
  function isInviteeAnswer(reason: number): boolean {
    return reason === 2 || reason === 3 || reason === 5;
  }

  function onCallNotConnected(raw: unknown): void {
    const payload = asRecord(raw);
    const reason = Number(payload['code'] ?? payload['reason'] ?? 0) || 0;
    hearEnd(payload, (kind) => !isInviteeAnswer(reason) || refusalEndsRingingInvitation(payload, kind));
    const applies = ctx.session.visible && shouldProcessCurrentSessionEvent('onCallNotConnected', payload);
    forgetEngineCall(payload);
    if (!applies) return;
    ctx.marker('ON_CALL_NOT_CONNECTED_PROCESSING', { reason, payload });
    if (isInviteeAnswer(reason) && handleGroupInviteeTerminalEvent(payload, callNotConnectedText(reason))) return;
    endWithToast(callNotConnectedText(reason));
  }

  function onError(raw: unknown): void {
    const payload = asRecord(raw);
    const message = firstText(payload, ['message', 'msg']) || '通话发生错误';
    if (isIgnorableEngineError(message)) {
      deps.warn('[vekta-k][call] ignored sdk background error', payload);
      return;
    }
    deps.toast.error(message);
  }

  const onInvitation = (source: string) => (payload: unknown) => void applyIncomingCallPayload(payload, source);

  const table: [EngineEventKey, (payload: unknown) => void][] = [
    ['ON_CALL_RECEIVED', onInvitation('onCallReceived')],
    ['INVITED', onInvitation('onInvited')],
    ['GROUP_CALL_INVITEE_LIST_UPDATE', onInviteeListUpdate],
    ['ON_USER_INVITING', onUserInviting],
    ['USER_ACCEPT', onUserAccept],
    ['USER_ENTER', onUserEnter],
    ['USER_LEAVE', onUserLeave],
    ['USER_VIDEO_AVAILABLE', onVideoAvailable],
    ['USER_AUDIO_AVAILABLE', onAudioAvailable],
    ['USER_VOICE_VOLUME', onVoiceVolume],
    ['ON_CALL_BEGIN', onCallBegin],
    ['CALL_END', onCallEnd],
    ['CALLING_END', onCallEnd],
    ['REJECT', refusal('ON_REJECT_PROCESSING', '对方已拒绝')],
    ['NO_RESP', refusal('ON_NO_RESPONSE_PROCESSING', '对方暂无应答')],
    ['LINE_BUSY', refusal('ON_LINE_BUSY_PROCESSING', '对方忙线中')],
    ['ON_CALL_NOT_CONNECTED', onCallNotConnected],
    ['ERROR', onError],
  ];

  /** Each engine event name once; the engine names one event by two keys (CALL_END, CALLING_END). */
  function pairs(): [string, (payload: unknown) => void][] {
    const events = state.module?.TUICallEvent ?? {};
    const seen = new Set<string>();
    const bound: [string, (payload: unknown) => void][] = [];
    for (const [key, handler] of table) {
      const name = events[key];
      if (!name || seen.has(name)) continue;
      seen.add(name);
      bound.push([name, handler]);
    }
    return bound;
  }

  // The call last seen running in each group's published room. The engine tells an invitee
  // nothing when everyone in the room has left, so a ringing invitation ends when its room does.
  // A group can hold a second call beside the published one: only the ringing call's own room counts.
  const runningRooms = new Map<string, GroupCallRoom>();

  function isRoomOf(callId: string, room: GroupCallRoom | null | undefined): boolean {
    return room != null && callId !== '' && (room.callId === callId || room.roomId === callId);
  }

  function onGroupCallRoom(groupId: string, room: GroupCallRoom | null): void {
    const before = runningRooms.get(groupId);
    if (room && (room.callId !== '' || room.roomId !== '')) runningRooms.set(groupId, room);
    else runningRooms.delete(groupId);
    const session = ctx.session;
    if (!session.visible || session.conversationType !== 'group' || session.direction !== 'incoming' || session.phase !== 'incoming' || session.groupId !== groupId) return;
    if (!isRoomOf(session.callId, before) || isRoomOf(session.callId, room)) return;
    ctx.marker('GROUP_CALL_ROOM_ENDED_WHILE_RINGING', { groupId, currentCallId: session.callId });
    tones().stopCallRingtone();
    clearSpeakingFlags();
    deps.toast.info('通话已结束');
    life.resetSession();
  }

  let boundPairs: [string, (payload: unknown) => void][] = [];
  let unwatchRooms: (() => void) | null = null;

  return {
    bind(engine: CallEngine) {
      boundPairs = pairs();
      for (const [name, handler] of boundPairs) engine.on?.(name, handler, null);
      unwatchRooms ??= deps.watchGroupCallRooms(onGroupCallRoom);
    },
    unbind(engine: CallEngine) {
      for (const [name, handler] of boundPairs) engine.off?.(name, handler, null);
      boundPairs = [];
      unwatchRooms?.();
      unwatchRooms = null;
      runningRooms.clear();
      heardEnds.clear();
      lookupsRunning.clear();
    },
    handleIncomingGroupCancelSignal(message: unknown): boolean {
      const record = asRecord(message);
      const info = asRecord(record['callingInfo']);
      const session = ctx.session;
      if (info['isGroupCall'] !== true || Number(info['actionType']) !== 2) return false;
      if (!session.visible || session.conversationType !== 'group' || session.direction !== 'incoming' || session.phase !== 'incoming') return false;
      const groupId = text(record['groupID']);
      if (groupId !== '' && groupId !== session.groupId) return false;
      const callerId = text(info['callerId']);
      if (callerId !== '' && session.peerUserId !== '' && callerId !== session.peerUserId) return false;
      ctx.marker('GROUP_SIGNAL_CANCEL_FALLBACK_HIT', { groupId, callerId, content: text(info['content']), currentCallId: session.callId });
      tones().stopCallRingtone();
      clearSpeakingFlags();
      deps.toast.info('通话已取消');
      life.resetSession();
      return true;
    },
  };
}
