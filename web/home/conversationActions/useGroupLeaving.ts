import { resolveGroupIdFromConversationId, type ImService } from '../../chat-service';
import type { GroupRegistryService } from '../../contacts/services/groupRegistryApi';
import { trimmedThrownTextOr } from '../../shell/errorText';
import type { HomeContext } from '../state/homeContext';
import type { HomeLists } from '../state/homeLists';
import type { ActionWarn, OpenConversation } from './openConversation';

export interface GroupLeavingInputs {
  im: Pick<ImService, 'deleteConversation' | 'dismissGroup' | 'quitGroup'>;
  groupRegistry: Pick<GroupRegistryService, 'dissolve'>;
  lists: Pick<HomeLists, 'scheduleGroupsRefresh' | 'scheduleConversationRefresh'>;
  toast: Pick<HomeContext['toast'], 'error' | 'success'>;
  warn: ActionWarn;
  closeOpenConversation: OpenConversation['closeOpenConversation'];
}

/** Quitting or dismissing a group, and taking its conversation off the list. */
export function useGroupLeaving({ im, groupRegistry, lists, toast, warn, closeOpenConversation }: GroupLeavingInputs) {
  async function removeGroupConversation(conversationId: string): Promise<void> {
    try {
      await im.deleteConversation(conversationId);
    } catch (error) {
      warn('[HomeView] delete group conversation failed', { conversationId, error });
    }
    closeOpenConversation(conversationId);
    lists.scheduleGroupsRefresh(80);
    lists.scheduleConversationRefresh(80);
  }

  async function leaveGroup(id: string, dismiss: boolean): Promise<void> {
    const groupId = resolveGroupIdFromConversationId(id);
    if (groupId === '') return;
    try {
      if (dismiss) await im.dismissGroup(groupId);
      else await im.quitGroup(groupId);
    } catch (error) {
      toast.error(trimmedThrownTextOr(error, dismiss ? '解散群聊失败' : '退出群聊失败'));
      return;
    }
    if (dismiss) {
      try {
        await groupRegistry.dissolve(groupId);
      } catch (error) {
        warn('[HomeView] notify group dissolve failed', { groupId, error });
      }
    }
    await removeGroupConversation(id);
    toast.success(dismiss ? '已解散' : '已退出');
  }

  return { removeGroupConversation, leaveGroup };
}
