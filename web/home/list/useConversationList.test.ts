import { describe, expect, it, vi } from 'vitest';
import type { ConversationItem, MessagePage } from '../../chat-service';
import type { FriendListItem } from '../state/conversationRows';
import { conversationItem, conversationPage, fakeIm, homeKit, okPage, chatMessage, homeKitsOnFakeTimers } from '../../test-support/homeKit';

let kit: ReturnType<typeof homeKit> | null = null;

homeKitsOnFakeTimers();

/** A chat service holding `count` conversations, newest first, paged by a numeric cursor. */
function conversations(count: number): ConversationItem[] {
  return Array.from({ length: count }, (_, index) => conversationItem(`C2Cu${index}`, { sortTimeMs: 1_000_000 - index }));
}

function pagedList(all: ConversationItem[]) {
  return vi.fn(async ({ cursor, count }: { cursor?: string; count?: number } = {}) => {
    const start = Number(cursor ?? 0);
    const list = all.slice(start, start + (count ?? 40));
    const next = start + list.length;
    return conversationPage(list, next < all.length ? String(next) : '', next >= all.length);
  });
}

describe('conversation list refresh', () => {
  it.each([
    { name: 'a pushed change', change: (current: NonNullable<typeof kit>, pinned: ConversationItem) => current.lists.handleConversationsChanged([pinned]) },
    { name: 'a refresh asked for after the user’s change', change: (current: NonNullable<typeof kit>) => void current.lists.refreshConversationList() },
  ])('an answer gathered before $name does not undo it', async ({ change }) => {
    const before = conversationItem('C2Cbob', { pinned: false, unread: 3 });
    const after = conversationItem('C2Cbob', { pinned: true, unread: 0 });
    let answer: (page: ReturnType<typeof conversationPage>) => void = () => undefined;
    const getConversationList = vi.fn(() => new Promise<ReturnType<typeof conversationPage>>((resolve) => (answer = resolve)));
    kit = homeKit({ im: fakeIm({ getConversationList }) });
    const refreshing = kit.lists.refreshConversationList();
    const stale = answer;
    change(kit, after);
    stale(conversationPage([before], '', true));
    await vi.advanceTimersByTimeAsync(0);
    answer(conversationPage([after], '', true));
    await refreshing;
    expect(kit.state.conversationRows.map((row) => [row.pinned, row.unread])).toEqual([[true, 0]]);
  });

  it('runs one refresh for a burst of requests, never sooner than 60 ms', async () => {
    const chat = fakeIm({ getConversationList: pagedList(conversations(3)) });
    kit = homeKit({ im: chat });
    for (let call = 0; call < 10; call += 1) {
      kit.lists.scheduleConversationRefresh(200);
      await vi.advanceTimersByTimeAsync(20);
    }
    await vi.advanceTimersByTimeAsync(200);
    expect(chat.im.getConversationList).toHaveBeenCalledTimes(1);

    kit.lists.scheduleConversationRefresh(10);
    await vi.advanceTimersByTimeAsync(59);
    expect(chat.im.getConversationList).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(chat.im.getConversationList).toHaveBeenCalledTimes(2);
  });

  it('gathers at most 300 rows, keeps the cursor, and pages on with 60', async () => {
    const getConversationList = pagedList(conversations(350));
    kit = homeKit({ im: fakeIm({ getConversationList }) });
    await kit.lists.refreshConversationList();
    expect(kit.state.conversationRows).toHaveLength(300);
    expect(kit.state.conversationCursor).toBe('300');
    await kit.lists.loadMoreConversations();
    expect(getConversationList).toHaveBeenLastCalledWith({ cursor: '300', count: 60 });
    expect(kit.state.conversationRows).toHaveLength(350);
    expect(kit.state.conversationListFinished).toBe(true);
  });

  it('keeps rows beyond its window, and the open conversation among them', async () => {
    kit = homeKit({ im: fakeIm({ getConversationList: pagedList(conversations(350)) }) });
    await kit.lists.refreshConversationList();
    await kit.lists.loadMoreConversations();
    kit.state.currentConversationId = 'C2Cu340';
    await kit.lists.refreshConversationList();
    expect(kit.state.conversationRows).toHaveLength(350);
    expect(kit.state.currentConversationId).toBe('C2Cu340');
  });

  it('a failed middle page keeps the rows beyond it and the open conversation among them, and pages on from before it', async () => {
    const all = conversations(250);
    const getConversationList = pagedList(all);
    kit = homeKit({ im: fakeIm({ getConversationList }) });
    await kit.lists.refreshConversationList();
    kit.state.currentConversationId = 'C2Cu240';
    getConversationList.mockImplementation(async ({ cursor }: { cursor?: string } = {}) =>
      cursor === '100' ? { ...conversationPage([], '', true), failed: true as const } : conversationPage(all.slice(0, 100), '100', false),
    );
    await kit.lists.refreshConversationList();
    expect(kit.state.conversationRows).toHaveLength(250);
    expect(kit.state.currentConversationId).toBe('C2Cu240');
    expect([kit.state.conversationCursor, kit.state.conversationListFinished]).toEqual(['100', false]);
  });

  it('closes the open conversation when the cloud no longer lists it inside the window', async () => {
    const all = conversations(5);
    const chat = fakeIm({ getConversationList: pagedList(all) });
    kit = homeKit({ im: chat });
    await kit.lists.refreshConversationList();
    kit.state.currentConversationId = 'C2Cu2';
    await vi.runAllTimersAsync();
    chat.im.getConversationList = pagedList(all.filter((item) => item.id !== 'C2Cu2'));
    await kit.lists.refreshConversationList();
    expect(kit.state.conversationRows.map((row) => row.id)).not.toContain('C2Cu2');
    expect(kit.state.currentConversationId).toBe('');
  });

  it.each([
    { name: 'the first page', load: (current: NonNullable<typeof kit>) => current.lists.loadFirstConversationPage() },
    { name: 'a refresh', load: (current: NonNullable<typeof kit>) => current.lists.refreshConversationList() },
  ])('$name answered before the sync ended keeps the rows it lacks and the open one, until the whole list comes', async ({ load }) => {
    const all = conversations(3);
    const chat = fakeIm({ getConversationList: pagedList(all) });
    kit = homeKit({ im: chat });
    await kit.lists.refreshConversationList();
    kit.state.currentConversationId = 'C2Cu2';
    await vi.runAllTimersAsync();

    chat.im.getConversationList = vi.fn(async () => ({ ...conversationPage([all[0]!]), partial: true as const }));
    await load(kit);
    kit.lists.handleConversationsChanged([all[0]!]);
    expect(kit.state.conversationRows.map((row) => row.id)).toEqual(['C2Cu0', 'C2Cu1', 'C2Cu2']);
    expect(kit.state.currentConversationId).toBe('C2Cu2');

    chat.im.getConversationList = pagedList(all.slice(0, 2));
    kit.lists.handleConversationSyncCompleted();
    await vi.runAllTimersAsync();
    expect(kit.state.conversationRows.map((row) => row.id)).toEqual(['C2Cu0', 'C2Cu1']);
    expect(kit.state.currentConversationId).toBe('');
  });

  it('shows each page the sync pushes at once, adding to the rows, and keeps the open conversation until the sync ends', async () => {
    const all = conversations(5);
    const chat = fakeIm({ getConversationList: pagedList(all) });
    kit = homeKit({ im: chat });
    await kit.lists.refreshConversationList();
    kit.state.currentConversationId = 'C2Cu4';
    await vi.runAllTimersAsync();

    // Signed in again: the sync's pages come in before any answer of the list says it is partial.
    kit.lists.handleConversationsChanged(all.slice(0, 2), true);
    expect(kit.state.conversationRows.map((row) => row.id)).toEqual(['C2Cu0', 'C2Cu1', 'C2Cu2', 'C2Cu3', 'C2Cu4']);
    expect(kit.state.currentConversationId).toBe('C2Cu4');
    kit.lists.handleConversationsChanged(all.slice(0, 4), false);
    kit.lists.handleConversationSyncCompleted();
    chat.im.getConversationList = pagedList(all.slice(0, 4));
    await vi.runAllTimersAsync();
    expect(kit.state.conversationRows.map((row) => row.id)).toEqual(['C2Cu0', 'C2Cu1', 'C2Cu2', 'C2Cu3']);
    expect(kit.state.currentConversationId).toBe('');
  });

  it('keeps a conversation open while its first page is still loading', async () => {
    let release: (page: MessagePage) => void = () => undefined;
    const chat = fakeIm({ getMessageList: vi.fn(() => new Promise<MessagePage>((resolve) => (release = resolve))) });
    kit = homeKit({ im: chat });
    await kit.cache.openConversation('C2Cfresh');
    kit.state.openingConversationId = '';
    kit.lists.handleConversationsChanged([conversationItem('C2Cother')]);
    expect(kit.state.currentConversationId).toBe('C2Cfresh');
    release(okPage([]));
  });

  it('falls back to the first page when the refresh finds nothing and no rows are shown', async () => {
    const getConversationList = vi.fn(async (_options: { count: number }) => conversationPage([]));
    kit = homeKit({ im: fakeIm({ getConversationList }) });
    await kit.lists.refreshConversationList();
    expect(getConversationList.mock.calls).toEqual([[{ count: 100 }], [{ count: 40 }]]);
  });

  it('schedules by what the chat service reports once the entering overlay is gone', async () => {
    const chat = fakeIm({ getConversationList: pagedList(conversations(2)) });
    kit = homeKit({ im: chat });
    kit.lists.handleConversationsChanged(conversations(2));
    await vi.advanceTimersByTimeAsync(1000);
    expect(chat.im.getConversationList).not.toHaveBeenCalled();

    kit.state.conversationBootstrapActive = false;
    kit.lists.handleConversationsChanged(conversations(2));
    await vi.advanceTimersByTimeAsync(639);
    expect(chat.im.getConversationList).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(chat.im.getConversationList).toHaveBeenCalledTimes(1);
    kit.lists.handleConversationsChanged([]);
    await vi.advanceTimersByTimeAsync(200);
    expect(chat.im.getConversationList).toHaveBeenCalledTimes(2);
  });
});

describe('entering overlay and preload', () => {
  it('preloads five conversations at entry and the other seven afterwards, two at a time', async () => {
    let running = 0;
    let most = 0;
    const getMessageList = vi.fn(async () => {
      running += 1;
      most = Math.max(most, running);
      await new Promise((resolve) => setTimeout(resolve, 10));
      running -= 1;
      return okPage([chatMessage('m')]);
    });
    kit = homeKit({ im: fakeIm({ getConversationList: pagedList(conversations(12)), getMessageList }) });
    await kit.lists.loadFirstConversationPage();
    const entry = kit.lists.preloadFirstConversations();
    expect(kit.state.conversationBootstrapStage).toBe('messages');
    expect(kit.state.conversationBootstrapTotal).toBe(5);
    await vi.advanceTimersByTimeAsync(100);
    await entry;
    expect(getMessageList).toHaveBeenCalledTimes(5);
    expect(kit.state.conversationBootstrapDone).toBe(5);
    expect(kit.state.conversationBootstrapActive).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(getMessageList).toHaveBeenCalledTimes(12);
    expect(most).toBe(2);
  });

  it('counts a failed preload as done', async () => {
    const getMessageList = vi.fn(async () => ({ ok: false, list: [], nextCursor: '', finished: true }));
    kit = homeKit({ im: fakeIm({ getConversationList: pagedList(conversations(3)), getMessageList }) });
    await kit.lists.loadFirstConversationPage();
    await kit.lists.preloadFirstConversations();
    expect(kit.state.conversationBootstrapDone).toBe(3);
    expect(kit.state.conversationBootstrapActive).toBe(false);
  });

  it('stays on the list stage while the chat service answers part of its list, and preloads once its sync completes', async () => {
    const all = conversations(3);
    const partial = { ...conversationPage(all.slice(0, 1)), partial: true as const };
    const getConversationList = vi.fn(async () => partial);
    const getMessageList = vi.fn(async () => okPage([chatMessage('m')]));
    kit = homeKit({ im: fakeIm({ getConversationList, getMessageList }) });
    await kit.lists.loadFirstConversationPage();
    await kit.lists.preloadFirstConversations();
    kit.lists.handleConversationsChanged(all.slice(0, 2));
    await vi.advanceTimersByTimeAsync(0);
    expect(kit.state).toMatchObject({ conversationBootstrapActive: true, conversationBootstrapStage: 'list' });
    expect(getMessageList).not.toHaveBeenCalled();

    kit.lists.handleConversationsChanged(all);
    kit.lists.handleConversationSyncCompleted();
    expect(kit.state).toMatchObject({ conversationBootstrapStage: 'messages', conversationBootstrapTotal: 3 });
    await vi.advanceTimersByTimeAsync(0);
    expect(kit.state.conversationBootstrapActive).toBe(false);
    expect(getMessageList).toHaveBeenCalledTimes(3);
  });

  it('stays until the sync completes when there is no conversation', async () => {
    kit = homeKit();
    await kit.lists.loadFirstConversationPage();
    expect(kit.state.conversationBootstrapActive).toBe(true);
    kit.lists.handleConversationSyncCompleted();
    expect(kit.state.conversationBootstrapActive).toBe(false);
  });
});

describe('total unread count', () => {
  it('keeps a pushed total over the read that was under way', async () => {
    let answer: (count: number) => void = () => undefined;
    kit = homeKit({ im: fakeIm({ getTotalUnreadCount: vi.fn(() => new Promise<number>((resolve) => (answer = resolve))) }) });
    const reading = kit.lists.loadTotalUnreadCount();
    kit.lists.setTotalUnreadCount(7);
    answer(3);
    await reading;
    expect(kit.state.totalUnreadCount).toBe(7);
  });

  it.each([
    [4.7, 4],
    [-2, 0],
    ['5', 0],
    [Number.NaN, 0],
  ])('a pushed %s shows %s', (pushed, shown) => {
    kit = homeKit();
    kit.lists.setTotalUnreadCount(pushed);
    expect(kit.ctx.derived.displayedTotalUnread.value).toBe(shown);
  });
});

describe('a list the chat service pushes again', () => {
  const pushed = () => [
    conversationItem('C2Cbob', { sortTimeMs: 3_000, avatar: 'https://example.com/old.png' }),
    conversationItem('GROUPteam', { sortTimeMs: 2_000, unread: 2, atMe: true, atInfoList: [{ type: 'at-me', sequence: 7 }] }),
    conversationItem('C2Ccarol', { sortTimeMs: 1_000 }),
  ];
  const bob: FriendListItem = { id: 'bob', userId: 'bob', remark: '', nick: '', name: 'Bobby', statusText: '', signature: '', online: false, avatar: 'https://example.com/bob.png' };

  it.each([
    { name: 'as it was, rebuilt record by record', change: (list: ConversationItem[]) => list, changed: [] as string[], sameList: true },
    { name: 'with one unread count changed', change: (list: ConversationItem[]) => list.map((item) => (item.id === 'C2Ccarol' ? { ...item, unread: 1 } : item)), changed: ['C2Ccarol'], sameList: false },
    { name: 'with a new @ entry', change: (list: ConversationItem[]) => list.map((item) => (item.id === 'GROUPteam' ? { ...item, atInfoList: [...item.atInfoList, { type: 'at-all' as const, sequence: 8 }] } : item)), changed: ['GROUPteam'], sameList: false },
    { name: 'in another order', change: (list: ConversationItem[]) => list.map((item) => (item.id === 'C2Ccarol' ? { ...item, pinned: true } : item)), changed: ['C2Ccarol'], sameList: false },
  ])('$name keeps every row it did not change', ({ change, changed, sameList }) => {
    kit = homeKit();
    kit.state.conversationBootstrapActive = false;
    kit.state.friendRows = [bob];
    kit.lists.handleConversationsChanged(pushed());
    const shown = kit.state.conversationRows;
    expect(shown[0]).toMatchObject({ title: 'Bobby', avatar: 'https://example.com/bob.png' });

    kit.lists.handleConversationsChanged(change(pushed()));
    const rows = kit.state.conversationRows;
    expect(rows === shown).toBe(sameList);
    for (const row of rows) expect(row === shown.find((before) => before.id === row.id)).toBe(!changed.includes(row.id));
  });
});
