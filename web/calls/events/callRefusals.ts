import type { CallContext } from '../service/callContext';
import type { EngineLife } from '../service/callEngineLife';
import type { CallEnds } from './callEnds';
import type { EventScope } from './callEventScope';
import { countPendingGroupInvitees } from './participantLists';
import { asRecord, eventUserIds, type EngineRecord } from '../service/callPayloads';
import type { IncomingInvitations } from './incomingInvitations';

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

export interface CallRefusalsInputs
  extends Pick<EventScope, 'belongsToSession' | 'shouldProcessCurrentSessionEvent' | 'forgetEngineCall' | 'isGroup' | 'clearSpeakingFlags' | 'syncPrimaryParticipantState' | 'groupStatusText' | 'groupVideoSync'>,
    Pick<IncomingInvitations, 'hearEnd' | 'refusalEndsRingingInvitation'>,
    Pick<CallEnds, 'countActiveGroupParticipants' | 'endGroupCallByLocalRule' | 'endWithToast'> {
  ctx: CallContext;
  life: EngineLife;
}

/** Refusals, no answers, busy lines and calls that never connected: one invitee's answer in a group call, the call's end otherwise. */
export function createCallRefusals({
  ctx,
  life,
  belongsToSession,
  shouldProcessCurrentSessionEvent,
  forgetEngineCall,
  isGroup,
  clearSpeakingFlags,
  syncPrimaryParticipantState,
  groupStatusText,
  groupVideoSync,
  hearEnd,
  refusalEndsRingingInvitation,
  countActiveGroupParticipants,
  endGroupCallByLocalRule,
  endWithToast,
}: CallRefusalsInputs) {
  const { deps } = ctx;
  const tones = () => deps.tones();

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

  return { refusal, onCallNotConnected };
}
