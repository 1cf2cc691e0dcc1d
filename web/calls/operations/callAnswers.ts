import type { CallContext } from '../service/callContext';
import type { EngineLife } from '../service/callEngineLife';
import { CallSuperseded, kindText, type CallGuards } from './callGuards';
import { errorDetail, errorMessage, runtimeSnapshot } from '../service/callMarkers';
import { cancelActiveVoipPushIfNeeded, clearActiveOutboundCall } from '../service/callPush';
import { newParticipant, type CallSession } from '../service/callSession';

export interface CallAnswersInputs extends CallGuards {
  ctx: CallContext;
  life: EngineLife;
}

/** Accepting and refusing the ringing call, and hanging up the one that shows. */
export function createCallAnswers({ ctx, life, holds, ensureStillHolds, requireDevices, startMedia }: CallAnswersInputs) {
  const { state } = ctx;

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

  return { acceptIncomingCall, rejectIncomingCall, hangupCurrentCall };
}
