import { computed, nextTick, type Ref } from 'vue';
import type { HomeDerived, HomeState } from '../state/homeState';
import type { FriendProfileApi } from './useFriendProfile';
import type { useGroupCreation } from './useGroupCreation';

export interface ListPanesInputs {
  state: HomeState;
  derived: Pick<HomeDerived, 'displayedTotalUnread'>;
  profile: Pick<FriendProfileApi, 'openAddFriendGroupDialog'>;
  groupCreation: Pick<ReturnType<typeof useGroupCreation>, 'handleToolbarAction'>;
  /** The chats list pane, there only while the chats tab is shown. */
  chatsPane: Readonly<Ref<{ jumpToUnread(): void } | null>>;
}

/** What the chats and contacts list panes are given, their add menu, and the side bar's jump to unread. */
export function useListPanes({ state, derived, profile, groupCreation, chatsPane }: ListPanesInputs) {
  /** What both list panes (chats and contacts) are given. */
  const listPaneProps = computed(() => ({
    selectedId: state.currentConversationId,
    totalUnread: derived.displayedTotalUnread.value,
    friendApplicationUnreadCount: state.friendApplicationUnreadCount,
    groupApplicationUnreadCount: state.groupApplicationUnreadCount,
    blacklistCount: state.blacklistUserIds.length,
    showCreateGroupEntry: state.canCreateGroup,
    activeContactPanel: state.activeContactPanel,
    conversations: state.conversationRows,
    friends: state.friendRows,
    groups: state.groupRows,
    showOnlineStatus: state.showOnlineStatus,
  }));

  function handleToolbarAction(id: string): void {
    if (id === 'add-friend-group') profile.openAddFriendGroupDialog();
    else groupCreation.handleToolbarAction(id);
  }

  /** The side bar's jump to the next unread conversation. */
  async function jumpToFirstUnread(): Promise<void> {
    if (state.activeTab !== 'chats') {
      state.activeTab = 'chats';
      await nextTick();
    }
    chatsPane.value?.jumpToUnread();
  }

  return { listPaneProps, handleToolbarAction, jumpToFirstUnread };
}
