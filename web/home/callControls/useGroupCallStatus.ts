import { computed, type ComputedRef } from 'vue';
import { groupIdOfConversation, resolveGroupIdFromConversationId } from '../../chat-service';
import type { GroupCallMemberView } from '../../calls/service/callSession';
import type { ConversationListItem } from '../state/conversationRows';
import type { HomeContext } from '../state/homeContext';
import type { HomeCallSession, HomeCalls } from '../state/homeNeighbours';
import type { HomeState } from '../state/homeState';
import { thrownTextOr } from '../../shell/errorText';
import type { CallMediaChecks } from './callMediaChecks';
import { mediaText, type CallMedia, type CallUiState } from './callUiState';

export type GroupCallStatusMode = 'none' | 'existing-call' | 'incoming-session' | 'active-session';

export interface GroupCallStatus {
  visible: boolean;
  activeCount: number;
  text: string;
  joinable: boolean;
  mode: GroupCallStatusMode;
  callId: string;
  roomId: string;
  mediaType: string;
}

export interface GroupCallStatusInputs {
  ui: Pick<CallUiState, 'groupVoiceFloatShown'>;
  state: Pick<HomeState, 'currentConversationId' | 'openGroupProfile'>;
  currentConversation: ComputedRef<ConversationListItem | null>;
  session(): HomeCallSession;
  overlayParticipants: ComputedRef<GroupCallMemberView[]>;
  calls: Pick<HomeCalls, 'joinExistingGroupCall'>;
  toast: Pick<HomeContext['toast'], 'error'>;
  mediaChecks: CallMediaChecks;
  acceptCall(): Promise<void>;
}

const HIDDEN: GroupCallStatus = { visible: false, activeCount: 0, text: '', joinable: false, mode: 'none', callId: '', roomId: '', mediaType: 'unknown' };

/** The chat header's line about a call in the open group, and its button: join, answer, or bring the call back. */
export function useGroupCallStatus({ ui, state, currentConversation, session, overlayParticipants, calls, toast, mediaChecks, acceptCall }: GroupCallStatusInputs) {
  const groupCallStatus = computed<GroupCallStatus>(() => {
    const conversation = currentConversation.value;
    if (!conversation || conversation.kind !== 'group') return { ...HIDDEN };
    const groupId = groupIdOfConversation(conversation);
    const profile = state.openGroupProfile;
    const ongoing = profile && profile.groupID === groupId ? profile.ongoingCall : null;
    const current = session();
    const countOf = (value: number) => (value >= 2 ? Math.floor(value) : 0);
    const textOf = (count: number) => (count > 0 ? `${count}人正在通话` : '正在通话');
    const ongoingJoinable = Boolean(ongoing && (ongoing.callId || ongoing.roomId));
    if (!(current.visible && current.conversationType === 'group' && current.groupId === groupId)) {
      if (!ongoing) return { ...HIDDEN };
      const activeCount = countOf(ongoing.participantCount);
      return { visible: true, activeCount, text: textOf(activeCount), joinable: ongoingJoinable, mode: 'existing-call', callId: ongoing.callId, roomId: ongoing.roomId, mediaType: ongoing.mediaType };
    }
    const joined = overlayParticipants.value.filter((participant) => participant.joined || participant.accepted || participant.audioEnabled || participant.videoEnabled).length;
    const activeCount = Math.max(countOf(ongoing?.participantCount ?? 0), countOf(joined));
    const base = { visible: true, activeCount, text: textOf(activeCount), roomId: ongoing?.roomId ?? '', mediaType: ongoing?.mediaType || current.callType };
    if (current.phase === 'incoming') return { ...base, joinable: true, mode: 'incoming-session', callId: current.callId || ongoing?.callId || '' };
    // The running call of this group is the user's own: joining it again would only be refused.
    return { ...base, joinable: ongoingJoinable, mode: 'active-session', callId: ongoing?.callId ?? '' };
  });

  async function joinGroupCall(): Promise<void> {
    const status = groupCallStatus.value;
    if (!status.visible) return;
    if (status.mode === 'incoming-session') {
      await acceptCall();
      return;
    }
    if (status.mode === 'existing-call' && (status.callId || status.roomId)) {
      const media: CallMedia = status.mediaType === 'video' ? 'video' : 'audio';
      // The call is the group's where join was pressed, whatever opens while the devices are asked.
      const groupId = resolveGroupIdFromConversationId(state.currentConversationId);
      if (!(await mediaChecks(media, `加入群${mediaText(media)}通话`))) return;
      if (groupId === '') {
        toast.error('当前群聊缺少群ID');
        return;
      }
      try {
        await calls.joinExistingGroupCall({ callId: status.callId, roomId: status.roomId, groupId, mediaType: media });
      } catch (error) {
        toast.error(thrownTextOr(error, '加入群通话失败'));
      }
      return;
    }
    if (ui.groupVoiceFloatShown) ui.groupVoiceFloatShown = false;
  }

  return { groupCallStatus, joinGroupCall };
}
