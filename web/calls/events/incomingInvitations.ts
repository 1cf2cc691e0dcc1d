import type { CallContext } from '../service/callContext';
import type { EventScope } from './callEventScope';
import { asRecord, eventCallId, eventUserIds, firstIdList, firstText, INVITEE_KEYS, INVITER_KEYS, isVideoType, text, unique, userDataOf, type EngineRecord } from '../service/callPayloads';
import { createHeardCallEnds, type InvitationEnd } from './heardCallEnds';
import { MAX_GROUP_CALL_REMOTE_PARTICIPANTS, MAX_GROUP_CALL_TOTAL_PARTICIPANTS, newParticipant, type CallConversationType, type CallSession } from '../service/callSession';

export interface IncomingInvitationsInputs extends Pick<EventScope, 'sessionIds'> {
  ctx: CallContext;
}

/** Invitations that ring here, and the ends heard for an invitation still to come. */
export function createIncomingInvitations({ ctx, sessionIds }: IncomingInvitationsInputs) {
  const { state, deps } = ctx;
  const tones = () => deps.tones();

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

  const onInvitation = (source: string) => (payload: unknown) => void applyIncomingCallPayload(payload, source);

  function clear(): void {
    heardEnds.clear();
    lookupsRunning.clear();
  }

  return { hearEnd, refusalEndsRingingInvitation, onInvitation, clear };
}

export type IncomingInvitations = ReturnType<typeof createIncomingInvitations>;
