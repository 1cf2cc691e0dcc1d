import { describe, expect, it, vi } from 'vitest';
import type { MessagePage } from '../../chat-service';
import { chatMessage, conversationItem, FAILED_PAGE, fakeIm, homeKit, okPage, homeKitsOnFakeTimers } from '../../test-support/homeKit';
import { replaceConversationItems } from '../state/conversationRows';
import { AT_MESSAGE_NOT_FOUND, SEARCH_HIT_NOT_FOUND } from './useMessageCache';

type Kit = ReturnType<typeof homeKit>;
let kit: Kit | null = null;

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

function withRows(current: Kit, ...ids: string[]): void {
  current.state.conversationRows = replaceConversationItems([], ids.map((id) => conversationItem(id)));
}

const ids = (list: readonly { messageID: string }[]) => list.map((message) => message.messageID);

homeKitsOnFakeTimers();

describe('opening a conversation and its newest page', () => {
  it('keeps what arrived while the page loaded, and shows a switched-back cache without loading again', async () => {
    const page = deferred<MessagePage>();
    const chat = fakeIm({ getMessageList: vi.fn(() => page.promise) });
    kit = homeKit({ im: chat });
    withRows(kit, 'C2Cbob', 'C2Ccarol');
    await kit.cache.openConversation('C2Cbob');
    kit.events.handleMessagesReceived([chatMessage('live', { conversationID: 'C2Cbob' })]);
    expect(ids(kit.state.currentMessages)).toEqual(['live']);

    page.resolve(okPage([chatMessage('m1'), chatMessage('m2')]));
    await vi.runAllTimersAsync();
    expect(ids(kit.state.currentMessages)).toEqual(['m1', 'm2', 'live']);
    expect(kit.state.loadingMessages).toBe(false);

    chat.im.getMessageList.mockResolvedValue(okPage([]));
    await kit.cache.openConversation('C2Ccarol');
    await vi.runAllTimersAsync();
    const calls = chat.im.getMessageList.mock.calls.length;
    await kit.cache.openConversation('C2Cbob');
    expect(ids(kit.state.currentMessages)).toEqual(['m1', 'm2', 'live']);
    expect(chat.im.getMessageList.mock.calls.length).toBe(calls);
  });

  it('forgets a page that answers after its conversation was deleted, also for a reopening meanwhile', async () => {
    const stale = deferred<MessagePage>();
    const chat = fakeIm({ getMessageList: vi.fn(() => stale.promise) });
    kit = homeKit({ im: chat });
    withRows(kit, 'C2Cbob');
    await kit.cache.openConversation('C2Cbob');
    kit.state.currentConversationId = '';
    kit.cache.dropMessageCache('C2Cbob');
    chat.im.getMessageList.mockResolvedValue(okPage([chatMessage('after')]));
    await kit.cache.openConversation('C2Cbob');
    stale.resolve(okPage([chatMessage('deleted')]));
    await vi.runAllTimersAsync();
    expect(chat.im.getMessageList).toHaveBeenCalledTimes(2);
    expect(ids(kit.cache.getMessageCache('C2Cbob').messages)).toEqual(['after']);
    expect(ids(kit.state.currentMessages)).toEqual(['after']);
    expect(kit.state.loadingMessages).toBe(false);
    expect(kit.state.firstPageLoadsInFlight).toBe(0);
  });

  it('keeps no cache for a conversation deleted while its page loads', async () => {
    const page = deferred<MessagePage>();
    const chat = fakeIm({ getMessageList: vi.fn(() => page.promise) });
    kit = homeKit({ im: chat });
    withRows(kit, 'C2Cbob');
    await kit.cache.openConversation('C2Cbob');
    kit.state.currentConversationId = '';
    kit.cache.dropMessageCache('C2Cbob');
    page.resolve(okPage([chatMessage('deleted')]));
    await vi.runAllTimersAsync();
    expect(kit.state.conversationCaches.has('C2Cbob')).toBe(false);
    expect(kit.state.currentMessages).toEqual([]);
  });

  it('a conversation looked up for an opening stays closed when another was opened before the lookup answered', async () => {
    const found = deferred<ReturnType<typeof conversationItem> | null>();
    const chat = fakeIm({ getConversation: vi.fn(() => found.promise), getMessageList: vi.fn(async () => okPage([])) });
    kit = homeKit({ im: chat });
    withRows(kit, 'C2Cbob');
    const looking = kit.cache.openConversation('C2Cnew');
    await kit.cache.openConversation('C2Cbob');
    found.resolve(conversationItem('C2Cnew'));
    await looking;
    await vi.runAllTimersAsync();
    expect(kit.state.currentConversationId).toBe('C2Cbob');
    expect(kit.state.openingConversationId).toBe('');
    expect(kit.state.conversationRows.map((row) => row.id)).toEqual(expect.arrayContaining(['C2Cbob', 'C2Cnew']));
  });

  it('tries a failed newest page once more after 180 ms', async () => {
    const chat = fakeIm({ getMessageList: vi.fn().mockResolvedValueOnce(FAILED_PAGE).mockResolvedValueOnce(okPage([chatMessage('m1')])) });
    kit = homeKit({ im: chat });
    withRows(kit, 'C2Cbob');
    await kit.cache.openConversation('C2Cbob');
    await vi.advanceTimersByTimeAsync(179);
    expect(chat.im.getMessageList).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    await vi.runAllTimersAsync();
    expect(kit.cache.getMessageCache('C2Cbob')).toMatchObject({ initialized: true, sdkSynced: true });
    expect(ids(kit.state.currentMessages)).toEqual(['m1']);
  });

  it('leaves the cache unsynced after two failures, and opening again tries again', async () => {
    const chat = fakeIm({ getMessageList: vi.fn(async () => FAILED_PAGE) });
    kit = homeKit({ im: chat });
    withRows(kit, 'C2Cbob');
    await kit.cache.openConversation('C2Cbob');
    await vi.runAllTimersAsync();
    expect(chat.im.getMessageList).toHaveBeenCalledTimes(2);
    expect(kit.cache.getMessageCache('C2Cbob').sdkSynced).toBe(false);
    await kit.cache.openConversation('C2Cbob');
    await vi.runAllTimersAsync();
    expect(chat.im.getMessageList).toHaveBeenCalledTimes(4);
  });

  it('fetches a conversation that is not a row and shows it opening until its first page is in', async () => {
    const page = deferred<MessagePage>();
    const chat = fakeIm({ getConversation: vi.fn(async () => null), getMessageList: vi.fn(() => page.promise) });
    kit = homeKit({ im: chat });
    await kit.cache.openConversation('C2Cnew');
    expect(kit.state.openingConversationId).toBe('C2Cnew');
    expect(kit.ctx.derived.openingConversation.value).toBe(true);
    page.resolve(okPage([]));
    await vi.advanceTimersByTimeAsync(1);
    // Still unlisted after its first page, before the list refresh: no longer shown as opening.
    expect([kit.state.currentConversationId, kit.state.openingConversationId]).toEqual(['C2Cnew', '']);
    expect(kit.ctx.derived.openingConversation.value).toBe(false);
    await vi.runAllTimersAsync();
    expect(kit.state.openingConversationId).toBe('');
  });

  it('clears the unread count of the row at once', async () => {
    kit = homeKit();
    kit.state.conversationRows = replaceConversationItems([], [conversationItem('C2Cbob', { unread: 4 })]);
    await kit.cache.openConversation('C2Cbob');
    expect(kit.state.conversationRows[0]?.unread).toBe(0);
  });
});

describe('loading flags across conversation switches', () => {
  /** carol is cached with an older page behind cursor "c1"; bob's loads wait until the test lets them go. */
  async function switchingKit() {
    const bobPage = deferred<MessagePage>();
    const getMessageList = vi.fn(async (id: string, cursor: string): Promise<MessagePage> => {
      if (id === 'C2Cbob' && cursor !== '') return bobPage.promise;
      if (id === 'C2Cbob') return okPage([chatMessage('b2')], 'b1', false);
      return cursor === '' ? okPage([chatMessage('c2')], 'c1', false) : okPage([chatMessage('c1')], '', true);
    });
    const current = homeKit({ im: fakeIm({ getMessageList }) });
    withRows(current, 'C2Cbob', 'C2Ccarol');
    await current.cache.openConversation('C2Ccarol');
    await vi.runAllTimersAsync();
    return { current, getMessageList, bobPage };
  }

  it.each([
    ['its newest page', false],
    ['an older page', true],
  ])('switching to a cached conversation while %s of another loads leaves no flag set', async (_road, older) => {
    const { current, getMessageList, bobPage } = await switchingKit();
    kit = current;
    if (older) {
      await kit.cache.openConversation('C2Cbob');
      await vi.runAllTimersAsync();
      void kit.cache.loadOlderMessages();
      expect(kit.state.loadingMoreMessages).toBe(true);
    } else {
      getMessageList.mockImplementationOnce(() => bobPage.promise);
      await kit.cache.openConversation('C2Cbob');
      expect(kit.state.loadingMessages).toBe(true);
    }

    await kit.cache.openConversation('C2Ccarol');
    await vi.runAllTimersAsync();
    expect([kit.state.loadingMessages, kit.state.loadingMoreMessages]).toEqual([false, false]);

    bobPage.resolve(okPage([chatMessage('b0')], '', true));
    await vi.runAllTimersAsync();
    expect([kit.state.loadingMessages, kit.state.loadingMoreMessages]).toEqual([false, false]);

    await kit.cache.loadOlderMessages();
    expect(ids(kit.state.currentMessages)).toEqual(['c1', 'c2']);
    expect(kit.state.loadingMoreMessages).toBe(false);
  });

  it('keeps the flag of a load that still runs for the conversation switched back to', async () => {
    const { current, bobPage } = await switchingKit();
    kit = current;
    await kit.cache.openConversation('C2Cbob');
    await vi.runAllTimersAsync();
    void kit.cache.loadOlderMessages();
    await kit.cache.openConversation('C2Ccarol');
    await kit.cache.openConversation('C2Cbob');
    await vi.advanceTimersByTimeAsync(0);
    expect(kit.state.loadingMoreMessages).toBe(true);
    bobPage.resolve(okPage([chatMessage('b1')], '', true));
    await vi.runAllTimersAsync();
    expect(kit.state.loadingMoreMessages).toBe(false);
    await kit.cache.loadOlderMessages();
    expect(ids(kit.state.currentMessages)).toEqual(['b1', 'b2']);
  });

  it('lets a search jump reach an older page after a switch during a scroll', async () => {
    const { current, bobPage } = await switchingKit();
    kit = current;
    await kit.cache.openConversation('C2Cbob');
    await vi.runAllTimersAsync();
    void kit.cache.loadOlderMessages();
    await kit.cache.openConversation('C2Ccarol');
    const jump = kit.cache.jumpToSearchHit({ conversationId: 'C2Ccarol', message: { messageID: 'c1' } });
    await vi.runAllTimersAsync();
    expect(await jump).toBe(true);
    expect(kit.toast.info).not.toHaveBeenCalled();
    bobPage.resolve(okPage([], '', true));
  });
});

describe('history pages that name no cursor but are not the last', () => {
  const unfinishedEmpty = okPage([], '', false);

  it('never asks for the newest page again as an older one, and leaves the history open', async () => {
    const getMessageList = vi.fn(async (_id: string, _cursor: string) => unfinishedEmpty);
    kit = homeKit({ im: fakeIm({ getMessageList }) });
    withRows(kit, '@TIM#SYSTEM');
    await kit.cache.openConversation('@TIM#SYSTEM');
    await vi.runAllTimersAsync();
    for (let round = 0; round < 3; round += 1) await kit.cache.loadOlderMessages();
    expect(getMessageList.mock.calls).toEqual([['@TIM#SYSTEM', '']]);
    expect(kit.cache.getMessageCache('@TIM#SYSTEM')).toMatchObject({ sdkSynced: true, finished: false });
    expect(kit.state.loadingMoreMessages).toBe(false);
  });

  it('keeps the cursor of an older page that brought nothing, offers the retry, and goes on from there', async () => {
    const pages: MessagePage[] = [okPage([chatMessage('m3')], 'p1', false), unfinishedEmpty, okPage([chatMessage('m1'), chatMessage('m2')], '', true)];
    const getMessageList = vi.fn(async (_id: string, _cursor: string) => pages.shift() ?? FAILED_PAGE);
    kit = homeKit({ im: fakeIm({ getMessageList }) });
    withRows(kit, 'C2Cbob');
    await kit.cache.openConversation('C2Cbob');
    await vi.runAllTimersAsync();

    await kit.cache.loadOlderMessages();
    expect(kit.state.loadMoreFailed).toBe(true);
    expect(kit.state.messageHistoryFinished).toBe(false);
    await kit.cache.loadOlderMessages();
    expect(getMessageList.mock.calls.map(([, cursor]) => cursor)).toEqual(['', 'p1', 'p1']);
    expect(ids(kit.state.currentMessages)).toEqual(['m1', 'm2', 'm3']);
    expect(kit.state).toMatchObject({ loadMoreFailed: false, messageHistoryFinished: true });
  });
});

describe('jumps to a message', () => {
  /** Pages of two messages, newest first: p0 holds m5, m6; p1 m3, m4; p2 m1, m2. */
  function pagedHistory(failAt?: string) {
    const pages: Record<string, MessagePage> = {
      '': okPage([chatMessage('m5'), chatMessage('m6')], 'p1', false),
      p1: okPage([chatMessage('m3'), chatMessage('m4')], 'p2', false),
      p2: okPage([chatMessage('m1', { sequence: 1 }), chatMessage('m2')], '', true),
    };
    return vi.fn(async (_id: string, cursor: string) => (cursor === failAt ? FAILED_PAGE : (pages[cursor] ?? FAILED_PAGE)));
  }

  async function openedKit(getMessageList: ReturnType<typeof pagedHistory>) {
    const current = homeKit({ im: fakeIm({ getMessageList }) });
    withRows(current, 'GROUPg');
    await current.cache.openConversation('GROUPg');
    await vi.runAllTimersAsync();
    return current;
  }

  it('loads older pages until the hit is cached, then focuses it', async () => {
    const getMessageList = pagedHistory();
    kit = await openedKit(getMessageList);
    const jump = kit.cache.jumpToSearchHit({ conversationId: 'GROUPg', message: { messageID: 'm1' } });
    await vi.runAllTimersAsync();
    expect(await jump).toBe(true);
    expect(kit.state.focusedMessageId).toBe('m1');
    expect(getMessageList.mock.calls.map(([, cursor]) => cursor)).toEqual(['', 'p1', 'p2']);
    expect(kit.toast.info).not.toHaveBeenCalled();
  });

  it('ends with its toast once the history is exhausted', async () => {
    kit = await openedKit(pagedHistory());
    const jump = kit.cache.jumpToSearchHit({ conversationId: 'GROUPg', message: { messageID: 'gone' } });
    await vi.runAllTimersAsync();
    expect(await jump).toBe(false);
    expect(kit.toast.info).toHaveBeenCalledWith(SEARCH_HIT_NOT_FOUND);
    expect(kit.state.searchJumpLocating).toBe(false);
  });

  it('stops at the first failed load instead of asking again and again', async () => {
    const getMessageList = pagedHistory('p2');
    kit = await openedKit(getMessageList);
    const jump = kit.cache.jumpToAtMessage('GROUPg', 1);
    await vi.runAllTimersAsync();
    expect(await jump).toBe(false);
    expect(getMessageList.mock.calls.filter(([, cursor]) => cursor === 'p2')).toHaveLength(1);
    expect(kit.toast.info).toHaveBeenCalledWith(AT_MESSAGE_NOT_FOUND);
  });

  it('stops without a toast when another conversation is opened', async () => {
    const page = deferred<MessagePage>();
    const getMessageList = vi.fn(async (_id: string, cursor: string) => (cursor === '' ? okPage([chatMessage('m5')], 'p1', false) : page.promise));
    kit = homeKit({ im: fakeIm({ getMessageList }) });
    withRows(kit, 'GROUPg', 'C2Cbob');
    await kit.cache.openConversation('GROUPg');
    await vi.runAllTimersAsync();
    const jump = kit.cache.jumpToSearchHit({ conversationId: 'GROUPg', message: { messageID: 'm1' } });
    await vi.advanceTimersByTimeAsync(0);
    await kit.cache.openConversation('C2Cbob');
    page.resolve(okPage([], '', true));
    await vi.runAllTimersAsync();
    expect(await jump).toBe(false);
    expect(kit.toast.info).not.toHaveBeenCalled();
  });

  it('removes an @ marker without a sequence at once and keeps one it cannot reach', async () => {
    kit = await openedKit(pagedHistory());
    kit.state.conversationRows = replaceConversationItems([], [
      conversationItem('GROUPg', { atMe: true, atInfoList: [{ type: 'at-me', sequence: 0 }, { type: 'at-all', sequence: 99 }] }),
    ]);
    await kit.cache.handleJumpConversationAt({ type: 'at-me', sequence: 0 });
    expect(kit.state.conversationRows[0]?.atInfoList).toEqual([{ type: 'at-all', sequence: 99 }]);
    const far = kit.cache.handleJumpConversationAt({ type: 'at-all', sequence: 99 });
    await vi.runAllTimersAsync();
    await far;
    expect(kit.state.conversationRows[0]?.atInfoList).toEqual([{ type: 'at-all', sequence: 99 }]);
  });
});

describe('group role and window size', () => {
  it.each([
    [{ role: 'Member', callOpenForAllMembers: false }, false, false],
    [{ role: 'Member', callOpenForAllMembers: true }, true, false],
    [{ role: 'Admin', callOpenForAllMembers: false }, true, true],
  ])('profile %o: calls %s, admin %s', async (profile, calls, admin) => {
    kit = homeKit({ im: fakeIm({ getGroupProfile: vi.fn(async () => profile) }) });
    expect(await kit.cache.refreshGroupRole('GROUPg')).toBe(calls);
    expect(kit.state.allowAdminActions).toBe(admin);
  });

  it('stores the last size of a burst 120 ms after it, and nothing below 980 × 680', async () => {
    kit = homeKit();
    kit.cache.saveMainWindowSize({ width: 1200, height: 800 });
    kit.cache.saveMainWindowSize({ width: 1280, height: 820 });
    await vi.advanceTimersByTimeAsync(119);
    expect(kit.storage.get('ui_main_window_size_')).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(kit.storage.get('ui_main_window_size_')).toBe('{"width":1280,"height":820}');
    kit.cache.saveMainWindowSize({ width: 900, height: 700 });
    await vi.advanceTimersByTimeAsync(500);
    expect(kit.storage.get('ui_main_window_size_')).toBe('{"width":1280,"height":820}');
  });
});
