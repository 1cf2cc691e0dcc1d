import { computed, watch, type ComputedRef } from 'vue';
import { resolveGroupIdFromConversationId } from '../../chat-service';
import { MAX_GROUP_CALL_REMOTE_PARTICIPANTS } from '../../calls/service/callSession';
import type { ConversationListItem } from '../state/conversationRows';
import type { HomeContext } from '../state/homeContext';
import type { HomeCalls } from '../state/homeNeighbours';
import { uniqueIds, type HomeState } from '../state/homeState';
import { thrownTextOr } from '../../shell/errorText';
import type { CallMediaChecks } from './callMediaChecks';
import type { LogCallUiStep } from './callUiLog';
import { mediaText, type CallMedia, type CallUiState } from './callUiState';

export type CallSelfInfo = { nickName: string; avatar: string };

export interface CallButtonInputs {
  ui: Pick<CallUiState, 'callLoadingKind' | 'groupCallPickerOpen' | 'groupCallPickerMedia'>;
  state: Pick<HomeState, 'currentConversationId' | 'groupCallAllowed' | 'friendRows' | 'blacklistUserIds'>;
  currentConversation: ComputedRef<ConversationListItem | null>;
  calls: Pick<HomeCalls, 'startC2CCall' | 'startGroupCall'>;
  toast: Pick<HomeContext['toast'], 'warning' | 'error'>;
  mediaChecks: CallMediaChecks;
  logCallUiStep: LogCallUiStep;
  selfInfo(): CallSelfInfo;
  /** The user's role in the open group: whether they may start a call there. */
  refreshGroupRole(conversationId: string): Promise<boolean>;
  isOfficialAccount(userId: string): boolean;
}

/** The chat header's call buttons: whether they show, a one-to-one call, and the member picker of a group call. */
export function useCallButtons({ ui, state, currentConversation, calls, toast, mediaChecks, logCallUiStep, selfInfo, refreshGroupRole, isOfficialAccount }: CallButtonInputs) {
  async function startOneToOneCall(media: CallMedia): Promise<void> {
    const conversation = currentConversation.value;
    if (ui.callLoadingKind !== null || !conversation) return;
    const upper = media === 'video' ? 'VIDEO' : 'AUDIO';
    logCallUiStep(`HANDLE_C2C_${upper}_CLICK`, { conversationKind: conversation.kind, userId: conversation.userId ?? '' });
    if (conversation.kind === 'group') {
      const allowed = await refreshGroupRole(conversation.id);
      if (state.currentConversationId !== conversation.id) return;
      if (!allowed) {
        toast.warning(`当前群设置不允许你发起群${mediaText(media)}`);
        return;
      }
      ui.groupCallPickerMedia = media;
      ui.groupCallPickerOpen = true;
      return;
    }
    const steps = media === 'video' ? { camera: 'HANDLE_C2C_VIDEO_CAMERA_PERMISSION_RESULT', microphone: 'HANDLE_C2C_VIDEO_MIC_PERMISSION_RESULT' } : { microphone: 'HANDLE_C2C_AUDIO_PERMISSION_RESULT' };
    if (!(await mediaChecks(media, `发起${mediaText(media)}通话`, steps))) return;
    // A press made while the devices were asked finds the first press's call under way.
    if (ui.callLoadingKind !== null) return;
    const peer = (conversation.userId ?? '').trim();
    if (peer === '') {
      toast.error('当前会话缺少通话对象');
      return;
    }
    ui.callLoadingKind = media;
    logCallUiStep(`HANDLE_C2C_${upper}_START_CALL`, { peerUserId: peer });
    try {
      await calls.startC2CCall(peer, media, selfInfo());
    } catch (error) {
      logCallUiStep(`HANDLE_C2C_${upper}_FAILED`, { peerUserId: peer, error: thrownTextOr(error, '') });
      toast.error(thrownTextOr(error, `发起${mediaText(media)}通话失败`));
    } finally {
      ui.callLoadingKind = null;
    }
  }

  async function startGroupCallFromPicker(userIds: readonly string[]): Promise<void> {
    const groupId = resolveGroupIdFromConversationId(state.currentConversationId);
    if (groupId === '') {
      toast.error('群ID为空');
      return;
    }
    const ids = uniqueIds(userIds);
    if (ids.length === 0) {
      toast.warning('请至少选择一位群成员');
      return;
    }
    if (ids.length > MAX_GROUP_CALL_REMOTE_PARTICIPANTS) {
      toast.warning(`最多只能选择 ${MAX_GROUP_CALL_REMOTE_PARTICIPANTS} 人`);
      return;
    }
    const conversation = currentConversation.value;
    if (!conversation || conversation.kind !== 'group' || ui.callLoadingKind !== null) return;
    const media = ui.groupCallPickerMedia;
    if (!(await mediaChecks(media, `发起群${mediaText(media)}通话`)) || ui.callLoadingKind !== null) return;
    ui.callLoadingKind = media;
    try {
      await calls.startGroupCall(groupId, ids, media, selfInfo());
      ui.groupCallPickerOpen = false;
    } catch (error) {
      toast.error(thrownTextOr(error, `发起群${mediaText(media)}通话失败`));
    } finally {
      ui.callLoadingKind = null;
    }
  }

  // The picker chooses members of the open group; accepting a call or the attention pop-up can switch under it.
  watch(
    () => state.currentConversationId,
    () => {
      ui.groupCallPickerOpen = false;
    },
  );

  const canCallButtons = computed(() => {
    const conversation = currentConversation.value;
    if (!conversation) return false;
    if (conversation.kind === 'group') return state.groupCallAllowed;
    const peer = conversation.userId ?? '';
    return state.friendRows.some((row) => row.userId === peer) && !state.blacklistUserIds.includes(peer) && !isOfficialAccount(peer);
  });

  return {
    startAudioCall: () => startOneToOneCall('audio'),
    startVideoCall: () => startOneToOneCall('video'),
    startGroupCallFromPicker,
    canCallButtons,
  };
}
