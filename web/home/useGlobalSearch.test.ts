import { afterEach, describe, expect, it, vi } from 'vitest';
import { chatMessage, conversationItem, homeKit } from '../test-support/homeKit';
import { replaceConversationItems } from './conversationRows';
import { useGlobalSearch } from './useGlobalSearch';

let dispose: (() => void) | null = null;
afterEach(() => {
  dispose?.();
  dispose = null;
});

function searchKit() {
  const kit = homeKit();
  dispose = kit.dispose;
  kit.state.conversationRows = replaceConversationItems([], [conversationItem('C2Cbob', { title: 'Bob', sortTimeMs: 500 })]);
  const cache = { openConversation: vi.fn(async () => undefined), jumpToSearchHit: vi.fn(async () => true), resetSearchJump: vi.fn() };
  const search = useGlobalSearch(kit.ctx, cache, () => 9_000);
  return { kit, cache, search };
}

describe('global search openings', () => {
  it('a message hit in an unlisted conversation puts a placeholder row on top, opens it and jumps', async () => {
    const { kit, cache, search } = searchKit();
    kit.state.activeTab = 'contacts';
    const message = chatMessage('g1');
    await search.openSearchMessage({ conversationId: 'GROUPteam', kind: 'group', title: '', avatar: '', members: 4, keyword: '爬山', message });
    expect(kit.state.conversationRows[0]).toMatchObject({ id: 'GROUPteam', title: '群聊', avatar: '群', members: 4, sortTimeMs: 9_000, preview: '[暂无消息]' });
    expect(kit.state).toMatchObject({ activeTab: 'chats', globalSearchOpen: false, globalSearchKeyword: '爬山', searchKeyword: '爬山' });
    expect(cache.openConversation).toHaveBeenCalledWith('GROUPteam');
    expect(cache.jumpToSearchHit).toHaveBeenCalledWith(expect.objectContaining({ conversationId: 'GROUPteam', message }));
  });

  it('a contact hit names its listed row in place, which keeps its own unread count, pin and flagged mentions, and ends any jump', async () => {
    const { kit, cache, search } = searchKit();
    const listed = kit.state.conversationRows[0]!;
    kit.state.conversationRows = [{ ...listed, unread: 3, pinned: true, atMe: true, atInfoList: [{ type: 'at-me', sequence: 9 }] }];
    await search.openSearchConversation({ conversationId: 'C2Cbob', kind: 'c2c', title: '老B', avatar: '', userId: 'bob' });
    expect(kit.state.conversationRows).toHaveLength(1);
    expect(kit.state.conversationRows[0]).toMatchObject({ title: '老B', sortTimeMs: 500, userId: 'bob', unread: 3, pinned: true, atMe: true, atInfoList: [{ type: 'at-me', sequence: 9 }] });
    expect(cache.resetSearchJump).toHaveBeenCalledWith(true);
  });

  it('searches the open conversation only when one is open, and the next global opening starts anew', () => {
    const { kit, search } = searchKit();
    search.openConversationSearch();
    expect(kit.state.globalSearchOpen).toBe(false);
    kit.state.currentConversationId = 'C2Cbob';
    search.openConversationSearch();
    expect(kit.state).toMatchObject({ globalSearchOpen: true, globalSearchMode: 'conversation', globalSearchConversationId: 'C2Cbob' });
    expect(search.searchConversation.value?.id).toBe('C2Cbob');
    search.closeGlobalSearch();
    search.openGlobalSearch();
    expect(kit.state).toMatchObject({ globalSearchMode: 'global', globalSearchConversationId: '' });
    expect(search.searchConversation.value).toBeNull();
  });
});
