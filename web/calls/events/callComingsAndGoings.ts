import type { CallContext } from '../service/callContext';
import type { EngineLife } from '../service/callEngineLife';
import type { CallEnds } from './callEnds';
import type { EventScope } from './callEventScope';
import { upsertParticipant } from './participantLists';
import { asRecord, eventCallId, eventUserIds, firstText, unique } from '../service/callPayloads';
import { clearActiveOutboundCall, markOutboundConnected } from '../service/callPush';
import { MAX_GROUP_CALL_REMOTE_PARTICIPANTS, newParticipant } from '../service/callSession';

export interface CallComingsAndGoingsInputs
  extends Pick<EventScope, 'sessionIds' | 'isGroup' | 'shouldProcessCurrentSessionEvent' | 'belongsToSession' | 'clearSpeakingFlags' | 'syncPrimaryParticipantState' | 'groupStatusText' | 'groupVideoSync' | 'startRemoteView' | 'stopRemoteView'>,
    Pick<CallEnds, 'shouldAutoEndGroupCall' | 'endGroupCallByLocalRule'> {
  ctx: CallContext;
  life: EngineLife;
}

/** Members invited, answering, entering and leaving, and the engine's word that the call has begun. */
export function createCallComingsAndGoings({
  ctx,
  life,
  sessionIds,
  isGroup,
  shouldProcessCurrentSessionEvent,
  belongsToSession,
  clearSpeakingFlags,
  syncPrimaryParticipantState,
  groupStatusText,
  groupVideoSync,
  startRemoteView,
  stopRemoteView,
  shouldAutoEndGroupCall,
  endGroupCallByLocalRule,
}: CallComingsAndGoingsInputs) {
  const { state, deps } = ctx;
  const tones = () => deps.tones();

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
    void startRemoteView(userId).catch(() => undefined);
  }

  function onUserLeave(raw: unknown): void {
    const payload = asRecord(raw);
    const userId = firstText(payload, ['userID', 'userId']);
    if (userId === '' || !ctx.session.visible || !belongsToSession('onUserLeave', payload)) return;
    if (!isGroup()) {
      if (state.remoteViewBoundUserId === userId) void stopRemoteView(userId);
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
    else if (ctx.session.callType === 'video' && ctx.session.remoteUserId !== '') void startRemoteView(ctx.session.remoteUserId).catch(() => undefined);
  }

  return { onUserInviting, onUserAccept, onUserEnter, onUserLeave, onCallBegin };
}
