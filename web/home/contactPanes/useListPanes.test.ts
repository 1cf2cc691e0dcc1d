import { effectScope, shallowRef, watch } from 'vue';
import { describe, expect, it, vi } from 'vitest';
import { createHomeDerived, createHomeState, type HomeTab } from '../state/homeState';
import { useListPanes } from './useListPanes';

describe("the side bar's jump to unread", () => {
  it.each<[HomeTab]>([['chats'], ['contacts'], ['moments']])('from the %s tab reaches the chats list once it is shown', async (tab) => {
    const state = createHomeState({ momentsEnabled: true });
    state.activeTab = tab;
    const jumpToUnread = vi.fn();
    const chatsPane = shallowRef<{ jumpToUnread(): void } | null>(null);
    const scope = effectScope();
    const panes = scope.run(() => {
      // The list pane is rendered with the chats tab, as the view's template does.
      watch(() => state.activeTab, (shown) => (chatsPane.value = shown === 'chats' ? { jumpToUnread } : null), { immediate: true });
      return useListPanes({ state, derived: createHomeDerived(state), profile: { openAddFriendGroupDialog: vi.fn() }, groupCreation: { handleToolbarAction: vi.fn() }, chatsPane });
    })!;
    await panes.jumpToFirstUnread();
    expect(state.activeTab).toBe('chats');
    expect(jumpToUnread).toHaveBeenCalledTimes(1);
    scope.stop();
  });
});
