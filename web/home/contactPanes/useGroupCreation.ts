import { createGroupCreation, type CreateGroupRequest, type GroupCreationDeps } from '../../contacts/groupCreation/groupCreation';
import type { HomeContext } from '../state/homeContext';
import type { ContactListsApi } from './useContactLists';
import type { MessageCacheApi } from '../messages/useMessageCache';
import { trimmedThrownTextOr } from '../../shell/errorText';

export type GroupCreationServices = Pick<GroupCreationDeps, 'im' | 'registry' | 'upload' | 'drawAvatar'> & { log?: GroupCreationDeps['log'] };

/** The list toolbar's "create group" and the dialog behind it. */
export function useGroupCreation(ctx: HomeContext, cache: Pick<MessageCacheApi, 'openConversation'>, lists: Pick<ContactListsApi, 'loadGroups'>, services: GroupCreationServices) {
  const { state, toast } = ctx;
  const flow = createGroupCreation({
    ...services,
    friends: () => state.friendRows,
    afterCreated: async (groupId) => {
      await lists.loadGroups();
      state.createGroupDialogOpen = false;
      state.activeTab = 'chats';
      await cache.openConversation(`GROUP${groupId}`);
    },
    wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    log: services.log ?? ((message, detail) => console.warn(message, detail)),
  });

  function openCreateGroupDialog(): void {
    if (!state.createGroupSubmitting) state.createGroupDialogOpen = true;
  }

  function closeCreateGroupDialog(): void {
    if (!state.createGroupSubmitting) state.createGroupDialogOpen = false;
  }

  async function createGroupFromDialog(request: CreateGroupRequest): Promise<void> {
    if (state.createGroupSubmitting) return;
    if (request.memberIds.map((id) => id.trim()).filter((id) => id !== '').length < 2) {
      toast.warning('至少选择 2 位好友');
      return;
    }
    state.createGroupSubmitting = true;
    try {
      await flow.create({ ...request, groupName: request.groupName.trim() || '群聊' });
      // A failed reload or open of the new group is logged by the flow; the group exists either way.
      state.createGroupDialogOpen = false;
      toast.success('群聊创建成功');
    } catch (error) {
      toast.error(trimmedThrownTextOr(error, '创建群聊失败'));
    } finally {
      state.createGroupSubmitting = false;
    }
  }

  function handleToolbarAction(action: string): void {
    if (action !== 'create-group') return;
    if (!state.canCreateGroup) toast.info('当前账号暂无发起群聊权限');
    else openCreateGroupDialog();
  }

  return { openCreateGroupDialog, closeCreateGroupDialog, createGroupFromDialog, handleToolbarAction };
}
