import type { ConversationItem } from '../../chat-service';
import { decorateConversationRow, indexFriendRows, keepUnchangedRows, mergeConversationItems, replaceConversationItems, sortConversationItems, type ConversationListItem, type FriendRemarkMap } from '../state/conversationRows';
import type { HomeContext } from '../state/homeContext';
import { MAX_PRELOAD_CONVERSATIONS, PRELOAD_CONCURRENCY } from '../state/homeState';
import { mergeNewestPage } from '../messages/messageCache';
import type { MessageCacheApi } from '../messages/useMessageCache';

export const FIRST_CONVERSATION_PAGE = 40;
export const NEXT_CONVERSATION_PAGE = 60;
export const REFRESH_CONVERSATION_PAGE = 100;
export const REFRESH_ROW_LIMIT = 300;

const MIN_CONVERSATION_REFRESH_MS = 60;
const MIN_LATEST_SYNC_MS = 80;

/** What the conversation list hands on to the parts of the view that own them. */
export interface ConversationListHooks {
  /** Renews the online-status subscriptions of the listed peers and friends. */
  renewOnlineStatus(): Promise<void>;
  clearTypingHint(): void;
}

/** The rows as the friends and the loaded messages name them, and the open conversation that left the list. */
function conversationRowDecoration(
  { state, book }: Pick<HomeContext, 'state' | 'book'>,
  cache: Pick<MessageCacheApi, 'getMessageCache'>,
  hooks: Pick<ConversationListHooks, 'clearTypingHint'>,
) {
  let friendRemarks: FriendRemarkMap = new Map();

  function decoratedRows(rows: readonly ConversationListItem[]): readonly ConversationListItem[] {
    const friends = indexFriendRows(state.friendRows);
    let changed = false;
    const decorated = rows.map((row) => {
      const next = decorateConversationRow(row, friendRemarks, friends, cache.getMessageCache(row.id).messages);
      if (next !== row) changed = true;
      return next;
    });
    return changed ? decorated : rows;
  }

  function refreshConversationRows(remarks: FriendRemarkMap = friendRemarks): void {
    friendRemarks = remarks;
    const rows = decoratedRows(state.conversationRows);
    if (rows !== state.conversationRows) state.conversationRows = rows;
  }

  /** Shows rows built from the chat service's records, decorated, keeping the rows that did not change. */
  function showRows(rows: ConversationListItem[]): void {
    state.conversationRows = keepUnchangedRows(state.conversationRows, decoratedRows(rows));
  }

  function refreshConversationRow(conversationId: string): void {
    const index = state.conversationRows.findIndex((row) => row.id === conversationId);
    if (index < 0) return;
    const row = state.conversationRows[index] as ConversationListItem;
    const next = decorateConversationRow(row, friendRemarks, indexFriendRows(state.friendRows), cache.getMessageCache(row.id).messages);
    if (next === row) return;
    const rows = [...state.conversationRows];
    rows[index] = next;
    state.conversationRows = rows;
  }

  /**
   * Closes the open conversation when it is no longer a row. Only a list that the chat service
   * gave as a whole may close it: a partial page says nothing about conversations beyond it.
   */
  function closeVanishedConversation(listIsWhole: boolean): void {
    const id = state.currentConversationId.trim();
    if (!listIsWhole || id === '') return;
    if (state.conversationRows.some((row) => row.id === id)) return;
    if (id === state.openingConversationId || book.firstPageLoads.has(id)) return;
    hooks.clearTypingHint();
    state.currentConversationId = '';
  }

  /** A new session names no rows after the friends of the last one. */
  function forgetFriendRemarks(): void {
    friendRemarks = new Map();
  }

  return { refreshConversationRows, refreshConversationRow, showRows, closeVanishedConversation, forgetFriendRemarks };
}

/** The total unread count: a pushed total wins over a read that was under way. */
function totalUnread({ state, book, im }: Pick<HomeContext, 'state' | 'book' | 'im'>) {
  const signedIn = () => im.isLoggedIn;

  function setTotalUnreadCount(count: unknown): void {
    book.totalUnreadGeneration += 1;
    const number = typeof count === 'number' ? Math.floor(count) : 0;
    state.totalUnreadCount = Number.isFinite(number) && number > 0 ? number : 0;
  }

  async function loadTotalUnreadCount(): Promise<void> {
    if (!signedIn()) return;
    const generation = book.totalUnreadGeneration;
    const count = await im.getTotalUnreadCount().catch(() => 0);
    if (generation === book.totalUnreadGeneration) setTotalUnreadCount(count);
  }

  return { setTotalUnreadCount, loadTotalUnreadCount };
}

type ListContext = Pick<HomeContext, 'state' | 'book' | 'im'>;
type ListRows = Pick<ReturnType<typeof conversationRowDecoration>, 'showRows' | 'closeVanishedConversation'>;
type ListPreload = Pick<ReturnType<typeof firstMessagesPreload>, 'preloadFirstConversations' | 'scheduleLatestMessagesSync'>;

/** How a page's answer becomes rows, and what a partial answer leaves pending. */
function pageAnswers({ state, book }: Pick<HomeContext, 'state' | 'book'>) {
  /** A list answered before the chat service's sync ended waits for its sync-completed report. */
  function notePartialList(partial: boolean): void {
    if (partial) book.conversationListSyncPending = true;
  }

  /**
   * The rows after an answer: a whole list replaces them; a partial one, which says nothing of the
   * conversations the sync has not brought yet, only adds and updates.
   */
  function showConversationItems(list: readonly ConversationItem[], partial: boolean): ConversationListItem[] {
    return partial ? mergeConversationItems(state.conversationRows, list) : replaceConversationItems(state.conversationRows, list);
  }

  /**
   * The refreshed rows: the gathered conversations replace theirs; when the refresh stopped
   * before the end of the list, the rows older than everything it gathered lie beyond its window
   * and stay, so paging further does not lose them.
   */
  function refreshedRows(gathered: readonly ConversationItem[], finished: boolean): ConversationListItem[] {
    const replaced = replaceConversationItems(state.conversationRows, gathered);
    if (finished) return replaced;
    const gatheredIds = new Set(replaced.map((row) => row.id));
    const unpinnedTimes = replaced.filter((row) => !row.pinned).map((row) => row.sortTimeMs);
    const oldest = unpinnedTimes.length > 0 ? Math.min(...unpinnedTimes) : Number.POSITIVE_INFINITY;
    const beyond = state.conversationRows.filter((row) => !gatheredIds.has(row.id) && !row.pinned && row.sortTimeMs <= oldest);
    return beyond.length === 0 ? replaced : sortConversationItems([...replaced, ...beyond]);
  }

  return { notePartialList, showConversationItems, refreshedRows };
}

/** The listed peers' online status, renewed after each page while it is shown. */
function onlineStatusRenewal({ state }: Pick<HomeContext, 'state'>, hooks: Pick<ConversationListHooks, 'renewOnlineStatus'>) {
  const renewWhileShown = () => {
    if (state.showOnlineStatus) void hooks.renewOnlineStatus().catch(() => undefined);
  };

  return renewWhileShown;
}

/** The pages after the first, as the user scrolls down. */
function nextConversationPages({ state, im }: ListContext, { showRows }: ListRows, { scheduleLatestMessagesSync }: ListPreload, renewWhileShown: () => void) {
  const signedIn = () => im.isLoggedIn;

  async function loadMoreConversations(): Promise<void> {
    if (!signedIn() || state.conversationListLoading || state.conversationListLoadingMore || state.conversationListFinished) return;
    const cursor = state.conversationCursor.trim();
    if (cursor === '') return;
    state.conversationListLoadingMore = true;
    try {
      const page = await im.getConversationList({ cursor, count: NEXT_CONVERSATION_PAGE });
      if (page.list.length > 0) {
        showRows(mergeConversationItems(state.conversationRows, page.list));
        scheduleLatestMessagesSync(180);
      }
      state.conversationCursor = page.nextCursor;
      state.conversationListFinished = page.finished || page.nextCursor.trim() === '';
      renewWhileShown();
    } finally {
      state.conversationListLoadingMore = false;
    }
  }

  return { loadMoreConversations };
}

/** A refresh's pages from the top, gathered until the list's end, a failed page or the row limit. */
function refreshGathering({ im }: Pick<HomeContext, 'im'>) {
  async function gatherRefreshPages() {
    let cursor = '';
    let finished = false;
    let incomplete = false;
    let partial = false;
    const gathered: ConversationItem[] = [];
    while (!finished) {
      const page = await im.getConversationList(cursor === '' ? { count: REFRESH_CONVERSATION_PAGE } : { cursor, count: REFRESH_CONVERSATION_PAGE });
      if (page.partial) partial = true;
      if (cursor === '' && page.list.length === 0) break;
      // A page that failed past the first ends the gathering incomplete, not as the list's end.
      if (page.failed) {
        incomplete = true;
        break;
      }
      gathered.push(...page.list);
      cursor = page.nextCursor;
      finished = page.finished || cursor.trim() === '';
      if (gathered.length >= REFRESH_ROW_LIMIT) break;
    }
    return { cursor, finished, incomplete, partial, gathered };
  }

  return gatherRefreshPages;
}

/** The first page, the debounced refresh and the chat service's own lists, which a refresh must not undo. */
function conversationRefresh(
  { state, book, im }: ListContext,
  { showRows, closeVanishedConversation }: ListRows,
  { loadTotalUnreadCount }: Pick<ReturnType<typeof totalUnread>, 'loadTotalUnreadCount'>,
  { preloadFirstConversations, scheduleLatestMessagesSync }: ListPreload,
  { notePartialList, showConversationItems, refreshedRows }: ReturnType<typeof pageAnswers>,
  gatherRefreshPages: ReturnType<typeof refreshGathering>,
  renewWhileShown: () => void,
) {
  let conversationRefreshTimer: ReturnType<typeof setTimeout> | null = null;
  // A refresh's answer may predate a change pushed or asked for while it ran: it is then
  // gathered again rather than shown, so it cannot undo that change.
  let refreshAgain = false;
  let pushedLists = 0;

  const signedIn = () => im.isLoggedIn;

  async function loadFirstConversationPage(): Promise<void> {
    if (state.conversationListLoading || !signedIn()) return;
    state.conversationListLoading = true;
    try {
      const page = await im.getConversationList({ count: FIRST_CONVERSATION_PAGE });
      notePartialList(page.partial === true);
      showRows(showConversationItems(page.list, page.partial === true));
      state.conversationCursor = page.nextCursor;
      state.conversationListFinished = page.finished;
      closeVanishedConversation(page.finished && !page.partial);
      await loadTotalUnreadCount();
      renewWhileShown();
    } finally {
      state.conversationListLoading = false;
      if (refreshAgain) scheduleConversationRefresh(MIN_CONVERSATION_REFRESH_MS);
    }
  }

  /** A gathering that no change overtook; none once signed out. */
  async function gatherCurrentPages(): Promise<Awaited<ReturnType<typeof gatherRefreshPages>> | null> {
    while (signedIn()) {
      refreshAgain = false;
      const pushedBefore = pushedLists;
      const pages = await gatherRefreshPages();
      if (!refreshAgain && pushedBefore === pushedLists) return pages;
    }
    return null;
  }

  async function refreshConversationList(): Promise<void> {
    if (!signedIn()) return;
    if (state.conversationListLoading) {
      refreshAgain = true;
      return;
    }
    state.conversationListLoading = true;
    let fallBackToFirstPage = false;
    try {
      const pages = await gatherCurrentPages();
      if (pages === null) return;
      const { cursor, finished, incomplete, partial, gathered } = pages;
      notePartialList(partial);
      if (gathered.length > 0) {
        showRows(partial ? showConversationItems(gathered, true) : refreshedRows(gathered, finished));
        state.conversationCursor = cursor;
        state.conversationListFinished = finished;
        closeVanishedConversation(!incomplete && !partial);
        renewWhileShown();
        scheduleLatestMessagesSync(180);
      } else if (state.conversationRows.length === 0) {
        fallBackToFirstPage = true;
      }
    } finally {
      state.conversationListLoading = false;
    }
    if (fallBackToFirstPage) await loadFirstConversationPage();
  }

  function scheduleConversationRefresh(delayMs = 240): void {
    if (conversationRefreshTimer !== null) clearTimeout(conversationRefreshTimer);
    conversationRefreshTimer = setTimeout(
      () => {
        conversationRefreshTimer = null;
        void refreshConversationList();
      },
      Math.max(MIN_CONVERSATION_REFRESH_MS, delayMs),
    );
  }

  /** `syncing`: the chat service's sync after sign-in has brought part of the list so far. */
  function handleConversationsChanged(list: ConversationItem[], syncing = false): void {
    pushedLists += 1;
    notePartialList(syncing);
    // While the sync runs, the chat service's list is what it holds so far, as its answers were.
    showRows(showConversationItems(list, book.conversationListSyncPending));
    closeVanishedConversation(!book.conversationListSyncPending);
    if (state.conversationBootstrapActive) {
      if (list.length > 0 && !book.conversationBootstrapPreloadStarted) void preloadFirstConversations();
      return;
    }
    scheduleLatestMessagesSync(list.length === 0 ? 120 : 220);
    scheduleConversationRefresh(list.length === 0 ? 200 : 640);
    renewWhileShown();
  }

  function cancelConversationRefresh(): void {
    if (conversationRefreshTimer !== null) clearTimeout(conversationRefreshTimer);
    conversationRefreshTimer = null;
  }

  return { loadFirstConversationPage, refreshConversationList, scheduleConversationRefresh, handleConversationsChanged, cancelConversationRefresh };
}

/** The chat service's word that its sync after sign-in is over, heard or caught up on. */
function conversationSyncReports({ state, book, im }: ListContext, { preloadFirstConversations }: ListPreload, scheduleConversationRefresh: (delayMs?: number) => void) {
  /**
   * The list is whole now. Behind the entering overlay, the preload that a partial list held back
   * starts (or, with no conversation at all, the overlay ends).
   */
  function handleConversationSyncCompleted(): void {
    book.conversationListSyncPending = false;
    if (state.conversationBootstrapActive && !book.conversationBootstrapPreloadStarted) {
      if (state.conversationRows.length > 0) void preloadFirstConversations();
      else state.conversationBootstrapActive = false;
    }
    scheduleConversationRefresh(80);
  }

  /**
   * The chat service announces its sync while signing in, before the view listens; with no
   * conversation to preload, that earlier announcement is what ends the overlay.
   */
  function catchUpConversationSync(): void {
    if (im.conversationListSynced && state.conversationRows.length === 0) handleConversationSyncCompleted();
  }

  return { handleConversationSyncCompleted, catchUpConversationSync };
}

/** The pages of the list: the first, the next ones, the debounced refresh and the chat service's own changes. */
function conversationPages(
  ctx: ListContext,
  rows: ListRows,
  unread: Pick<ReturnType<typeof totalUnread>, 'loadTotalUnreadCount'>,
  preload: ListPreload,
  hooks: Pick<ConversationListHooks, 'renewOnlineStatus'>,
) {
  const renewWhileShown = onlineStatusRenewal(ctx, hooks);
  const { loadMoreConversations } = nextConversationPages(ctx, rows, preload, renewWhileShown);
  const refresh = conversationRefresh(ctx, rows, unread, preload, pageAnswers(ctx), refreshGathering(ctx), renewWhileShown);
  const { loadFirstConversationPage, refreshConversationList, scheduleConversationRefresh, handleConversationsChanged, cancelConversationRefresh } = refresh;
  const { handleConversationSyncCompleted, catchUpConversationSync } = conversationSyncReports(ctx, preload, scheduleConversationRefresh);

  return { loadFirstConversationPage, loadMoreConversations, refreshConversationList, scheduleConversationRefresh, handleConversationsChanged, handleConversationSyncCompleted, catchUpConversationSync, cancelConversationRefresh };
}

/** The first messages of the listed conversations: at entry behind the overlay, and the latest ones afterwards. */
function firstMessagesPreload(
  { state, book, im }: Pick<HomeContext, 'state' | 'book' | 'im'>,
  cache: Pick<MessageCacheApi, 'getMessageCache' | 'setMessageCache' | 'loadFirstMessagePage' | 'showCachedMessages'>,
) {
  let latestSyncTimer: ReturnType<typeof setTimeout> | null = null;
  const signedIn = () => im.isLoggedIn;

  function pickConversationsToPreload(limit?: number): string[] {
    const picked: string[] = [];
    const qualifies = (id: string) => {
      const entry = cache.getMessageCache(id);
      return id !== '' && !(entry.initialized && entry.sdkSynced) && !picked.includes(id);
    };
    const open = state.currentConversationId.trim();
    if (qualifies(open)) picked.push(open);
    for (const row of state.conversationRows) {
      if (limit !== undefined && picked.length >= limit) break;
      if (qualifies(row.id)) picked.push(row.id);
    }
    return limit !== undefined ? picked.slice(0, limit) : picked;
  }

  async function preloadConversationMessages(conversationId: string): Promise<boolean> {
    if (!signedIn()) return false;
    const before = cache.getMessageCache(conversationId);
    if (before.initialized && before.sdkSynced) return true;
    const page = await cache.loadFirstMessagePage(conversationId);
    if (!page.ok) return false;
    const latest = cache.getMessageCache(conversationId);
    cache.setMessageCache(conversationId, {
      messages: mergeNewestPage(page.list, latest.messages),
      nextCursor: page.nextCursor,
      finished: page.finished,
      initialized: true,
      sdkSynced: true,
    });
    if (conversationId === state.currentConversationId && !state.loadingMessages) cache.showCachedMessages(conversationId);
    return true;
  }

  async function preloadInPool(ids: readonly string[], onEach?: (index: number, id: string) => void): Promise<void> {
    const queue = ids.map((id, index) => ({ id, index }));
    const worker = async () => {
      for (let next = queue.shift(); next; next = queue.shift()) {
        await preloadConversationMessages(next.id).catch(() => false);
        onEach?.(next.index, next.id);
      }
    };
    const workers = Math.max(1, Math.min(PRELOAD_CONCURRENCY, ids.length));
    await Promise.all(Array.from({ length: workers }, worker));
  }

  /** Runs once per view, and not while the list is partial: its preload waits for the whole list. */
  async function preloadFirstConversations(): Promise<void> {
    if (book.conversationBootstrapPreloadStarted || book.conversationListSyncPending) return;
    book.conversationBootstrapPreloadStarted = true;
    const ids = pickConversationsToPreload(MAX_PRELOAD_CONVERSATIONS);
    state.conversationBootstrapStage = 'messages';
    state.conversationBootstrapTotal = ids.length;
    state.conversationBootstrapDone = 0;
    if (ids.length === 0) {
      state.conversationBootstrapActive = false;
      return;
    }
    await preloadInPool(ids, () => (state.conversationBootstrapDone += 1));
    state.conversationBootstrapActive = false;
    scheduleLatestMessagesSync(80);
  }

  async function syncLatestMessages(): Promise<void> {
    if (signedIn()) await preloadInPool(pickConversationsToPreload());
  }

  function scheduleLatestMessagesSync(delayMs = 220): void {
    if (state.conversationBootstrapActive) return;
    if (latestSyncTimer !== null) clearTimeout(latestSyncTimer);
    state.latestSyncScheduled = true;
    latestSyncTimer = setTimeout(
      () => {
        latestSyncTimer = null;
        state.latestSyncScheduled = false;
        state.latestSyncRequested = true;
        if (!state.latestSyncRunning) void runLatestSyncPasses();
      },
      Math.max(MIN_LATEST_SYNC_MS, delayMs),
    );
  }

  async function runLatestSyncPasses(): Promise<void> {
    state.latestSyncRunning = true;
    try {
      while (state.latestSyncRequested) {
        state.latestSyncRequested = false;
        await syncLatestMessages().catch(() => undefined);
      }
    } finally {
      state.latestSyncRunning = false;
    }
  }

  function cancelLatestSync(): void {
    if (latestSyncTimer !== null) clearTimeout(latestSyncTimer);
    latestSyncTimer = null;
    state.latestSyncScheduled = false;
    state.latestSyncRunning = false;
    state.latestSyncRequested = false;
  }

  return { pickConversationsToPreload, preloadConversationMessages, preloadInPool, preloadFirstConversations, syncLatestMessages, scheduleLatestMessagesSync, cancelLatestSync };
}

/**
 * The conversation list, its paging and debounced refreshes, the entering overlay and the preload
 * of the first messages, and the total unread count.
 */
export function useConversationList(ctx: HomeContext, cache: MessageCacheApi, hooks: ConversationListHooks) {
  const { state, book } = ctx;
  const rows = conversationRowDecoration(ctx, cache, hooks);
  const unread = totalUnread(ctx);
  const preload = firstMessagesPreload(ctx, cache);
  const pages = conversationPages(ctx, rows, unread, preload, hooks);
  const { cancelLatestSync, ...preloads } = preload;
  const { forgetFriendRemarks, ...decoration } = rows;

  /** The conversation list, its counters and the overlay as a new session starts them. */
  function resetConversationListState(): void {
    cancelLatestSync();
    state.conversationRows = [];
    state.totalUnreadCount = 0;
    state.conversationCursor = '';
    state.conversationListFinished = false;
    state.conversationListLoading = false;
    state.conversationListLoadingMore = false;
    state.conversationBootstrapActive = true;
    state.conversationBootstrapStage = 'list';
    state.conversationBootstrapTotal = 0;
    state.conversationBootstrapDone = 0;
    book.conversationBootstrapPreloadStarted = false;
    book.conversationListSyncPending = false;
    book.totalUnreadGeneration += 1;
    forgetFriendRemarks();
  }

  return { ...decoration, ...unread, ...pages, ...preloads, resetConversationListState };
}

export type ConversationListApi = ReturnType<typeof useConversationList>;
