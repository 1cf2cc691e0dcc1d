import type { CallContext } from '../service/callContext';
import type { EngineLife } from '../service/callEngineLife';
import type { EventScope } from './callEventScope';
import { countPendingGroupInvitees } from './participantLists';
import { asRecord, firstIdList, PLAYER_LIST_KEYS, unique, type EngineRecord } from '../service/callPayloads';
import { cancelActiveVoipPushIfNeeded, clearActiveOutboundCall } from '../service/callPush';
import { hasAnyFlag, type CallParticipant } from '../service/callSession';
import type { IncomingInvitations } from './incomingInvitations';

export interface CallEndsInputs extends Pick<EventScope, 'shouldProcessCurrentSessionEvent' | 'forgetEngineCall' | 'clearSpeakingFlags'>, Pick<IncomingInvitations, 'hearEnd'> {
  ctx: CallContext;
  life: EngineLife;
}

/** The engine's end of a call, and the group call this side ends once no one else is left in it. */
export function createCallEnds({ ctx, life, shouldProcessCurrentSessionEvent, forgetEngineCall, clearSpeakingFlags, hearEnd }: CallEndsInputs) {
  const { state, deps } = ctx;
  const tones = () => deps.tones();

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

  return { endWithToast, onCallEnd, countActiveGroupParticipants, shouldAutoEndGroupCall, endGroupCallByLocalRule };
}

export type CallEnds = ReturnType<typeof createCallEnds>;
