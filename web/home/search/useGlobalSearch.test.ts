import { afterEach, describe, expect, it, vi } from 'vitest';
import { chatMessage, conversationItem, homeKit } from '../../test-support/homeKit';
import { replaceConversationItems } from '../state/conversationRows';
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

  it.each([
    ['a contact hit', (search: ReturnType<typeof useGlobalSearch>) => search.openSearchConversation({ conversationId: 'C2Cbob', kind: 'c2c', title: '老B', avatar: '', userId: 'bob' })],
    ['a message hit', (search: ReturnType<typeof useGlobalSearch>) => search.openSearchMessage({ conversationId: 'C2Cbob', kind: 'c2c', title: '老B', avatar: '', userId: 'bob', keyword: '晚饭', message: chatMessage('b1') })],
  ])('%s in a listed conversation leaves its row as listed: last message, count, pin, flagged mentions and the peer online', async (_hit, open) => {
    const { kit, search } = searchKit();
    kit.state.conversationRows = kit.state.conversationRows.map((row) => ({ ...row, preview: '晚饭吃什么', previewBody: '晚饭吃什么', unread: 2, online: true, pinned: true, atMe: true, atInfoList: [{ type: 'at-me', sequence: 9 }] }));
    const listed = kit.state.conversationRows[0];
    await open(search);
    expect(kit.state.conversationRows).toEqual([listed]);
  });

  it('a contact hit ends any jump', async () => {
    const { cache, search } = searchKit();
    await search.openSearchConversation({ conversationId: 'C2Cbob', kind: 'c2c', title: '老B', avatar: '', userId: 'bob' });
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
