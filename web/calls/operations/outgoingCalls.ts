import type { CallContext } from '../service/callContext';
import type { EngineLife } from '../service/callEngineLife';
import { BUSY_TEXT, CallSuperseded, engineType, kindText, type CallGuards } from './callGuards';
import { errorDetail, errorMessage, runtimeSnapshot } from '../service/callMarkers';
import { answerCallId, unique } from '../service/callPayloads';
import { cancelActiveVoipPushIfNeeded, clearActiveOutboundCall, pushOutgoingCall } from '../service/callPush';
import { encodeInvitationUserData, newParticipant, type CallMediaType, type CallSelfInfo, type CallSession } from '../service/callSession';

export const CALL_INVITATION_TIMEOUT_SECONDS = 30;

export function newVoipCallId(now: number, random: number): string {
  return `vk_${now}${Math.floor(random * 2147483647).toString(16)}`;
}

export interface OutgoingCallsInputs extends CallGuards {
  ctx: CallContext;
  life: EngineLife;
}

/** Calls placed from here, one-to-one or to a group. */
export function createOutgoingCalls({ ctx, life, holds, ensureStillHolds, requireDevices, startMedia }: OutgoingCallsInputs) {
  const { state, deps } = ctx;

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
      const generation = life.generation();
      await pushOutgoingCall(ctx, { targets: input.push.targets, callType: mediaType, groupId: input.push.groupId, callId }, input.push.failureLine, () => life.generation() === generation);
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

  return { startC2CCall, startGroupCall, resolveOutgoingWaitingSoundKey };
}
