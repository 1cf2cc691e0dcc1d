import { computed } from 'vue';
import { MAX_GROUP_CALL_REMOTE_PARTICIPANTS, MAX_GROUP_CALL_TOTAL_PARTICIPANTS } from '../../calls/service/callSession';
import type { HomeContext } from '../state/homeContext';
import type { HomeCallSession, HomeCalls } from '../state/homeNeighbours';
import { uniqueIds } from '../state/homeState';
import { thrownTextOr } from '../../shell/errorText';
import { mediaText, type CallUiState } from './callUiState';
import type { CallSelfInfo } from './useCallButtons';

export interface GroupCallInviteInputs {
  ui: Pick<CallUiState, 'inviteLoading' | 'inviteSuccessToken'>;
  session(): HomeCallSession;
  selfId(): string;
  calls: Pick<HomeCalls, 'inviteUsersToCurrentGroupCall'>;
  toast: Pick<HomeContext['toast'], 'warning' | 'error'>;
  selfInfo(): CallSelfInfo;
}

/** Inviting more members into the running group call, up to its size. */
export function useGroupCallInvites({ ui, session, selfId, calls, toast, selfInfo }: GroupCallInviteInputs) {
  const otherParticipantIds = computed(() => uniqueIds(session().participants.map((participant) => participant.userId)).filter((id) => id !== selfId()));
  const canInviteMembers = computed(() => {
    const current = session();
    return current.visible && current.conversationType === 'group' && current.phase !== 'incoming' && otherParticipantIds.value.length < MAX_GROUP_CALL_REMOTE_PARTICIPANTS;
  });
  const inviteRemaining = computed(() => Math.max(0, MAX_GROUP_CALL_REMOTE_PARTICIPANTS - otherParticipantIds.value.length));

  function checkInviteCapacity(): void {
    if (!canInviteMembers.value) toast.warning(`群音视频最多支持 ${MAX_GROUP_CALL_TOTAL_PARTICIPANTS} 人`);
  }

  async function inviteIntoGroupCall(userIds: readonly string[]): Promise<void> {
    const ids = uniqueIds(userIds);
    if (ids.length === 0) {
      toast.warning('请至少选择一位群成员');
      return;
    }
    if (ids.length > inviteRemaining.value) {
      toast.warning(`当前最多还能邀请 ${inviteRemaining.value} 人`);
      return;
    }
    ui.inviteLoading = true;
    try {
      await calls.inviteUsersToCurrentGroupCall(ids, selfInfo());
      ui.inviteSuccessToken += 1;
    } catch (error) {
      toast.error(thrownTextOr(error, `邀请成员加入群${mediaText(session().callType)}失败`));
    } finally {
      ui.inviteLoading = false;
    }
  }

  return { canInviteMembers, inviteExcludedUserIds: otherParticipantIds, inviteRemaining, checkInviteCapacity, inviteIntoGroupCall };
}
