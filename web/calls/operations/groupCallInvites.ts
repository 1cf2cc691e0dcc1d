import type { CallContext } from '../service/callContext';
import type { EngineLife } from '../service/callEngineLife';
import type { CallGuards } from './callGuards';
import { unique } from '../service/callPayloads';
import { MAX_GROUP_CALL_REMOTE_PARTICIPANTS, MAX_GROUP_CALL_TOTAL_PARTICIPANTS, encodeInvitationUserData, newParticipant, type CallSelfInfo } from '../service/callSession';
import { CALL_INVITATION_TIMEOUT_SECONDS } from './outgoingCalls';

export interface GroupCallInvitesInputs extends Pick<CallGuards, 'holds'> {
  ctx: CallContext;
  life: EngineLife;
}

/** More members invited into the running group call, within its size. */
export function createGroupCallInvites({ ctx, life, holds }: GroupCallInvitesInputs) {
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

  return { inviteUsersToCurrentGroupCall };
}
