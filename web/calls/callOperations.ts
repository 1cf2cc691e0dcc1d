import type { CallContext } from './callContext';
import type { EngineLife } from './callEngineLife';
import { errorDetail, errorMessage, runtimeSnapshot } from './callMarkers';
import { openMicrophone, startLocalCameraIfPossible } from './callMedia';
import { answerCallId, asRecord, firstText, unique } from './callPayloads';
import { cancelActiveVoipPushIfNeeded, clearActiveOutboundCall, pushOutgoingCall } from './callPush';
import {
  MAX_GROUP_CALL_REMOTE_PARTICIPANTS,
  MAX_GROUP_CALL_TOTAL_PARTICIPANTS,
  encodeInvitationUserData,
  newParticipant,
  type CallMediaType,
  type CallSelfInfo,
  type CallSession,
  type JoinGroupCallRequest,
} from './callSession';

export const CALL_INVITATION_TIMEOUT_SECONDS = 30;
const BUSY_TEXT = '当前已有通话进行中';

/** Thrown inside a guarded sequence when the session no longer holds the call it started. */
class CallSuperseded extends Error {}

export function newVoipCallId(now: number, random: number): string {
  return `vk_${now}${Math.floor(random * 2147483647).toString(16)}`;
}

function engineType(mediaType: CallMediaType): number {
  return mediaType === 'video' ? 2 : 1;
}

function kindText(mediaType: CallMediaType): string {
  return mediaType === 'video' ? '视频' : '语音';
}

export function createCallOperations(ctx: CallContext, life: EngineLife) {
  const { state, deps } = ctx;

  function holds(callId: string): boolean {
    return ctx.session.visible && ctx.session.callId === callId;
  }

  /** Stops a sequence whose call was ended meanwhile, closing what it opened for it. */
  async function ensureStillHolds(callId: string): Promise<void> {
    if (holds(callId)) return;
    if (state.engine) {
      await Promise.resolve(ctx.invoke('closeMicrophone')).catch(() => undefined);
      await Promise.resolve(ctx.invoke('closeCamera')).catch(() => undefined);
    }
    throw new CallSuperseded();
  }

  async function resolveOutgoingWaitingSoundKey(userId: string): Promise<string> {
    const tones = deps.tones();
    await tones.init().catch(() => undefined);
    const fallback = tones.currentCallSoundKey();
    if (userId === '') return fallback;
    try {
      const profile = await deps.userSearch.query({ id: userId });
      return profile?.callSoundKey?.trim() || fallback;
    } catch {
      return fallback;
    }
  }

  function requireDevices(mediaType: CallMediaType, micText: string, cameraText: string): void {
    if (!ctx.session.localMicAvailable) throw new Error(micText);
    if (mediaType === 'video' && !ctx.session.localCameraAvailable) throw new Error(cameraText);
  }

  async function startMedia(mediaType: CallMediaType, callId: string): Promise<void> {
    await openMicrophone(ctx);
    await ensureStillHolds(callId);
    if (mediaType === 'video') {
      await startLocalCameraIfPossible(ctx, { force: true });
      await ensureStillHolds(callId);
    }
  }

  /** Places a call: the session first, then tone, engine, push and devices, each checked against a later end. */
  async function placeCall(input: {
    callId: string;
    session: CallSession;
    mediaType: CallMediaType;
    soundKey: string;
    markers: { before: string; sent: string; failed: string };
    failedPayload: Record<string, unknown>;
    engineCall: () => Promise<unknown>;
    push: { targets: string[]; groupId: string; failureLine: string };
  }): Promise<void> {
    const { callId, mediaType } = input;
    state.hasEnteredRoom = false;
    state.outgoingEngineCallId = '';
    state.localCameraDesired = mediaType === 'video';
    ctx.replace(input.session);
    let engineAccepted = false;
    try {
      await deps.tones().playOutgoingCallWaitingTone(input.soundKey);
      await ensureStillHolds(callId);
      ctx.marker(input.markers.before);
      const answer = await input.engineCall();
      engineAccepted = true;
      // The engine takes a call only while it is in none: this one is its call now.
      state.engineCallId = answerCallId(answer);
      if (holds(callId)) state.outgoingEngineCallId = state.engineCallId;
      await ensureStillHolds(callId);
      ctx.marker(input.markers.sent);
      await pushOutgoingCall(ctx, { targets: input.push.targets, callType: mediaType, groupId: input.push.groupId, callId }, input.push.failureLine);
      await ensureStillHolds(callId);
      await startMedia(mediaType, callId);
    } catch (error) {
      if (error instanceof CallSuperseded) {
        ctx.marker('CALL_ENDED_WHILE_STARTING', { callId });
        return;
      }
      ctx.marker(input.markers.failed, { ...input.failedPayload, error: errorMessage(error), errorDetail: errorDetail(error), runtime: runtimeSnapshot() });
      if (engineAccepted) {
        // The callees are ringing already: end their call and withdraw the push.
        await Promise.resolve(ctx.invoke('hangup')).catch(() => undefined);
        await cancelActiveVoipPushIfNeeded(ctx);
        clearActiveOutboundCall(ctx);
      }
      if (holds(callId)) life.resetSession();
      throw error;
    }
  }

  function baseOutgoing(mediaType: CallMediaType, callId: string): CallSession {
    const current = ctx.session;
    return {
      ...current,
      visible: true,
      phase: 'calling',
      direction: 'outgoing',
      callType: mediaType,
      attentionId: '',
      callId,
      conversationType: 'c2c',
      groupId: '',
      peerUserId: '',
      remoteUserId: '',
      participantUserIds: [],
      participants: [],
      statusText: '',
      localMicEnabled: false,
      localCameraEnabled: false,
      remoteAudioEnabled: false,
      remoteVideoEnabled: false,
    };
  }

  async function startC2CCall(userId: string, mediaType: CallMediaType, selfInfo: CallSelfInfo = {}): Promise<void> {
    const callee = String(userId ?? '').trim();
    const media: CallMediaType = mediaType === 'video' ? 'video' : 'audio';
    if (callee === '') throw new Error('缺少通话对象');
    if (ctx.session.visible) throw new Error(BUSY_TEXT);
    ctx.marker('START_C2C_CALL_INVOKED', { targetUserId: callee, mediaType: media, runtime: runtimeSnapshot() });
    await life.ensureEngine();
    await life.syncLogin(selfInfo);
    requireDevices(media, `未检测到可用麦克风设备，无法发起${kindText(media)}通话`, '未检测到可用摄像头设备，无法发起视频通话');
    const soundKey = await resolveOutgoingWaitingSoundKey(callee);
    if (ctx.session.visible) throw new Error(BUSY_TEXT);
    const callId = newVoipCallId(deps.now(), deps.random());
    const userData = encodeInvitationUserData({ type: 'c2c', userId: callee, from: ctx.localUserId(), callId });
    await placeCall({
      callId,
      mediaType: media,
      soundKey,
      session: {
        ...baseOutgoing(media, callId),
        peerUserId: callee,
        participantUserIds: [callee],
        participants: [newParticipant(callee)],
        statusText: '等待对方接听...',
      },
      markers: { before: 'START_C2C_CALL_BEFORE_ENGINE_CALL', sent: 'START_C2C_CALL_SDK_CALL_SENT', failed: 'START_C2C_CALL_FAILED' },
      failedPayload: { targetUserId: callee, mediaType: media },
      engineCall: () => ctx.invoke('call', { userID: callee, type: engineType(media), timeout: CALL_INVITATION_TIMEOUT_SECONDS, userData }),
      push: { targets: [callee], groupId: '', failureLine: '[vekta-k][call] invite voip push failed' },
    });
  }

  async function startGroupCall(groupId: string, userIds: readonly string[], mediaType: CallMediaType, selfInfo: CallSelfInfo = {}): Promise<void> {
    const group = String(groupId ?? '').trim();
    const media: CallMediaType = mediaType === 'video' ? 'video' : 'audio';
    if (group === '') throw new Error('缺少群ID');
    if (ctx.session.visible) throw new Error(BUSY_TEXT);
    ctx.marker('START_GROUP_CALL_INVOKED', { groupId: group, mediaType: media, inviteeCount: userIds.length, runtime: runtimeSnapshot() });
    const me = ctx.localUserId();
    let invitees = unique(userIds.map(String)).filter((id) => id !== me);
    if (invitees.length === 0) throw new Error('请选择至少一位群成员');
    await life.ensureEngine();
    await life.syncLogin(selfInfo);
    invitees = invitees.filter((id) => id !== ctx.localUserId());
    if (invitees.length === 0) throw new Error('请选择至少一位群成员');
    requireDevices(media, `未检测到可用麦克风设备，无法发起群${kindText(media)}通话`, '未检测到可用摄像头设备，无法发起视频通话');
    const soundKey = await resolveOutgoingWaitingSoundKey('');
    if (ctx.session.visible) throw new Error(BUSY_TEXT);
    const callId = newVoipCallId(deps.now(), deps.random());
    const userData = encodeInvitationUserData({ type: 'group', groupId: group, invitees, from: ctx.localUserId(), callId });
    await placeCall({
      callId,
      mediaType: media,
      soundKey,
      session: {
        ...baseOutgoing(media, callId),
        conversationType: 'group',
        groupId: group,
        participantUserIds: invitees,
        participants: invitees.map((id) => newParticipant(id)),
        statusText: '等待成员加入...',
      },
      markers: { before: 'START_GROUP_CALL_BEFORE_ENGINE_CALL', sent: 'START_GROUP_CALL_SDK_CALL_SENT', failed: 'START_GROUP_CALL_FAILED' },
      failedPayload: { groupId: group, mediaType: media },
      engineCall: () => ctx.invoke('calls', { userIDList: invitees, chatGroupID: group, type: engineType(media), timeout: CALL_INVITATION_TIMEOUT_SECONDS, userData }),
      push: { targets: invitees, groupId: group, failureLine: '[vekta-k][call] invite group voip push failed' },
    });
  }

  async function inviteUsersToCurrentGroupCall(userIds: readonly string[], selfInfo: CallSelfInfo = {}): Promise<void> {
    const session = ctx.session;
    if (!session.visible || session.conversationType !== 'group') throw new Error('当前不在群通话中');
    if (session.phase === 'incoming') throw new Error('接听后才能邀请成员');
    if (session.groupId === '') throw new Error('缺少群ID');
    const me = ctx.localUserId();
    const present = unique(session.participants.map((participant) => participant.userId)).filter((id) => id !== me);
    const fresh = unique(userIds.map(String)).filter((id) => id !== me && !present.includes(id));
    if (fresh.length === 0) throw new Error('没有可邀请的新成员');
    if (present.length + fresh.length > MAX_GROUP_CALL_REMOTE_PARTICIPANTS) {
      const remaining = Math.max(0, MAX_GROUP_CALL_REMOTE_PARTICIPANTS - present.length);
      throw new Error(`群音视频最多支持 ${MAX_GROUP_CALL_TOTAL_PARTICIPANTS} 人，当前最多还能邀请 ${remaining} 人`);
    }
    const callId = session.callId;
    await life.ensureEngine();
    await life.syncLogin(selfInfo);
    if (!holds(callId)) throw new Error('当前不在群通话中');
    const userData = encodeInvitationUserData({ type: 'group', action: 'invite', groupId: session.groupId, invitees: fresh, from: ctx.localUserId(), callId });
    await ctx.invoke('inviteUser', { userIDList: fresh, timeout: CALL_INVITATION_TIMEOUT_SECONDS, userData });
    if (!holds(callId)) return;
    const known = new Set(ctx.session.participants.map((participant) => participant.userId));
    ctx.patch({
      participants: [...ctx.session.participants, ...fresh.filter((id) => !known.has(id)).map((id) => newParticipant(id))],
      participantUserIds: unique([...ctx.session.participantUserIds, ...fresh]),
      statusText: ctx.session.phase === 'connected' ? '群通话中' : '等待更多成员加入...',
    });
  }

  async function acceptIncomingCall(): Promise<void> {
    ctx.marker('ACCEPT_INCOMING_CALL_PREPARE', { currentPhase: ctx.session.phase, callId: ctx.session.callId, runtime: runtimeSnapshot() });
    await life.syncLogin(state.lastSelfInfo);
    const session = ctx.session;
    if (!state.engine || session.phase !== 'incoming') return;
    const media = session.callType;
    requireDevices(media, `未检测到可用麦克风设备，无法接听${kindText(media)}通话`, '未检测到可用摄像头设备，无法接听视频通话');
    const callId = session.callId;
    ctx.marker('ACCEPT_INCOMING_CALL_INVOKED');
    state.localCameraDesired = media === 'video';
    try {
      await ctx.invoke('accept');
    } catch (error) {
      ctx.marker('ACCEPT_INCOMING_CALL_SDK_ACCEPT_FAILED', { callId, callType: media, error: errorMessage(error), errorDetail: errorDetail(error), runtime: runtimeSnapshot() });
      throw error;
    }
    ctx.marker('ACCEPT_INCOMING_CALL_SDK_ACCEPTED');
    if (!holds(callId)) {
      await ensureStillHolds(callId).catch(() => undefined);
      return;
    }
    const me = ctx.localUserId();
    const participants = me === '' ? ctx.session.participants : upsertSelf(ctx.session.participants, me);
    ctx.patch({ participants, phase: 'connected', statusText: ctx.session.conversationType === 'group' ? '群通话中' : '通话中' });
    await startMedia(media, callId).catch((error) => {
      if (!(error instanceof CallSuperseded)) throw error;
    });
  }

  function upsertSelf(list: CallSession['participants'], me: string): CallSession['participants'] {
    const index = list.findIndex((participant) => participant.userId === me);
    if (index < 0) return [...list, newParticipant(me, { accepted: true, joined: true, audioEnabled: true })];
    return list.map((participant, at) => (at === index ? { ...participant, accepted: true, joined: true, audioEnabled: true } : participant));
  }

  // The join the engine is answering: no session shows until it is, so a second press would join again.
  let joining: { callId: string; done: Promise<void> } | null = null;

  async function joinExistingGroupCall(request: JoinGroupCallRequest): Promise<void> {
    const groupId = String(request?.groupId ?? '').trim();
    const callId = String(request?.callId ?? '').trim();
    const roomId = String(request?.roomId ?? '').trim();
    if (groupId === '') throw new Error('缺少群ID，无法加入通话');
    if (callId === '' && roomId === '') throw new Error('缺少通话标识，无法加入群通话');
    const media: CallMediaType = request.mediaType === 'video' ? 'video' : 'audio';
    const current = ctx.session;
    const requested = callId || roomId;
    // The running call's own join button: the user is in it already.
    if (current.visible && current.phase !== 'incoming' && [current.callId, state.outgoingEngineCallId].includes(requested)) return;
    if (current.visible && current.callId !== requested) throw new Error(BUSY_TEXT);
    if (joining) {
      if (joining.callId === requested) return joining.done;
      throw new Error(BUSY_TEXT);
    }
    const done = enterGroupCall(groupId, callId, roomId, media);
    joining = { callId: requested, done };
    try {
      await done;
    } finally {
      if (joining?.done === done) joining = null;
    }
  }

  async function enterGroupCall(groupId: string, callId: string, roomId: string, media: CallMediaType): Promise<void> {
    await life.ensureEngine();
    requireDevices(media, `未检测到可用麦克风设备，无法加入群${kindText(media)}通话`, '未检测到可用摄像头设备，无法加入群视频通话');
    ctx.marker('JOIN_EXISTING_GROUP_CALL_INVOKED', { callId, roomId, groupId, mediaType: media });
    if (callId !== '') await ctx.invoke('join', { callId });
    else await ctx.invoke('joinInGroupCall', { groupID: groupId, roomID: Number(roomId), strRoomID: roomId, type: engineType(media) });
    const id = callId || roomId;
    state.engineCallId = id;
    const me = ctx.localUserId();
    state.localCameraDesired = media === 'video';
    ctx.replace({
      ...ctx.session,
      visible: true,
      phase: 'connected',
      direction: 'incoming',
      callType: media,
      attentionId: `call::${id}`,
      callId: id,
      conversationType: 'group',
      groupId,
      peerUserId: '',
      remoteUserId: '',
      participantUserIds: [],
      participants: me === '' ? [] : [newParticipant(me, { accepted: true, joined: true, audioEnabled: true, videoEnabled: media === 'video' })],
      statusText: '群通话中',
      localMicEnabled: false,
      localCameraEnabled: false,
      remoteAudioEnabled: false,
      remoteVideoEnabled: false,
    });
    await startMedia(media, id).catch((error) => {
      if (!(error instanceof CallSuperseded)) throw error;
    });
  }

  async function rejectIncomingCall(): Promise<void> {
    await life.syncLogin(state.lastSelfInfo).catch(() => undefined);
    const session = ctx.session;
    if (!state.engine || session.phase !== 'incoming') {
      life.resetSession();
      return;
    }
    ctx.marker('REJECT_INCOMING_CALL_INVOKED', { callId: session.callId, peerUserId: session.peerUserId, conversationType: session.conversationType });
    await Promise.resolve(ctx.invoke('reject')).catch(() => undefined);
    state.engineCallId = '';
    life.resetSession();
  }

  async function hangupCurrentCall(): Promise<void> {
    if (!state.engine || !ctx.session.visible) {
      life.resetSession();
      return;
    }
    ctx.marker('HANGUP_CURRENT_CALL_INVOKED');
    await Promise.resolve(ctx.invoke('hangup')).catch(() => undefined);
    state.engineCallId = '';
    await cancelActiveVoipPushIfNeeded(ctx);
    clearActiveOutboundCall(ctx);
    life.resetSession();
  }

  return {
    startC2CCall,
    startGroupCall,
    inviteUsersToCurrentGroupCall,
    acceptIncomingCall,
    joinExistingGroupCall,
    rejectIncomingCall,
    hangupCurrentCall,
    resolveOutgoingWaitingSoundKey,
  };
}
