import type { CallContext } from '../service/callContext';
import { startRemoteViewIfPossible, stopRemoteViewIfNeeded, syncGroupRemoteVideoViews } from '../media/callMedia';
import { eventCallId, eventUserIds, type EngineRecord } from '../service/callPayloads';
import type { CallParticipant } from '../service/callSession';
import { pickPrimaryParticipant } from './participantLists';

/** Which events belong to the showing call, and the participant updates every family of events shares. */
export function createEventScope(ctx: CallContext) {
  const { state } = ctx;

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

  function startRemoteView(userId: string): Promise<void> {
    return startRemoteViewIfPossible(ctx, userId);
  }

  function stopRemoteView(userId: string): Promise<void> {
    return stopRemoteViewIfNeeded(ctx, userId);
  }

  function groupStatusText(list: readonly CallParticipant[]): string {
    if (list.some((participant) => participant.joined)) return '群通话中';
    return ctx.session.phase === 'incoming' ? '邀请你加入群通话' : '等待群成员加入...';
  }

  return { sessionIds, callOfEvent, shouldProcessCurrentSessionEvent, isGroup, namesPartyOfCall, belongsToSession, forgetEngineCall, clearSpeakingFlags, syncPrimaryParticipantState, groupVideoSync, startRemoteView, stopRemoteView, groupStatusText };
}

export type EventScope = ReturnType<typeof createEventScope>;
