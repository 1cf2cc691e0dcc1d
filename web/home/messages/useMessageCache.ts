import { isPrivilegedRole, resolveGroupIdFromConversationId, type ChatMessage, type MessagePage, type ReadReceiptContext } from '../../chat-service';
import { StorageKeys } from '../../shell/storage/storageKeys';
import { consumeConversationAtInfo, mergeConversationItems, type ConversationAtInfo } from '../state/conversationRows';
import type { HomeContext } from '../state/homeContext';
import { emptyMessageCache, type ConversationMessageCache } from '../state/homeState';
import { escapeAttributeValue, mergeMessages, mergeNewestPage, messageSequence } from './messageCache';
import { formatMainWindowSize, parseMainWindowSize, sizeWorthSaving, WINDOW_SIZE_SAVE_DELAY_MS, type PersistedWindowSize } from './windowSize';

export const NEWEST_PAGE_RETRY_MS = 180;
export const MAX_JUMP_ROUNDS = 400;
export const SCROLL_ATTEMPTS = 8;
export const READ_RECEIPT_DELAY_MS = 120;
export const SEARCH_HIT_NOT_FOUND = '未定位到该历史消息，可能已超出当前可拉取范围';
export const AT_MESSAGE_NOT_FOUND = '未定位到该条 @ 消息，可能已超出当前可拉取范围';

/** What the cache needs of the list: re-decorating a row after a cache write, and a refresh. */
export interface MessageCacheLinks {
  refreshConversationRow(conversationId: string): void;
  scheduleConversationRefresh(delayMs?: number): void;
}

const FAILED_PAGE: MessagePage = { ok: false, list: [], nextCursor: '', finished: true };

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** The per-conversation caches and what the open conversation shows of them. */
function messageCaches({ state, book }: Pick<HomeContext, 'state' | 'book'>, links: Pick<MessageCacheLinks, 'refreshConversationRow'>) {
  // How often each conversation's cache was dropped: a page asked for before a drop is not kept.
  const drops = new Map<string, number>();
  const dropsOf = (conversationId: string) => drops.get(conversationId) ?? 0;

  function getMessageCache(conversationId: string): ConversationMessageCache {
    return state.conversationCaches.get(conversationId) ?? emptyMessageCache();
  }

  function setMessageCache(conversationId: string, cache: ConversationMessageCache): void {
    if (conversationId === '') return;
    const next = new Map(state.conversationCaches);
    next.set(conversationId, cache);
    state.conversationCaches = next;
    links.refreshConversationRow(conversationId);
  }

  function dropMessageCache(conversationId: string): void {
    drops.set(conversationId, dropsOf(conversationId) + 1);
    book.firstPageLoads.delete(conversationId);
    if (!state.conversationCaches.has(conversationId)) return;
    const next = new Map(state.conversationCaches);
    next.delete(conversationId);
    state.conversationCaches = next;
  }

  function showCachedMessages(conversationId: string): void {
    const cache = getMessageCache(conversationId);
    state.currentMessages = [...cache.messages];
    state.currentHistoryCursor = cache.sdkSynced ? cache.nextCursor : '';
    state.messageHistoryFinished = cache.sdkSynced ? cache.finished : true;
  }

  function clearOpenMessages(options: { preserveLoading?: boolean } = {}): void {
    state.currentMessages = [];
    state.currentHistoryCursor = '';
    state.messageHistoryFinished = true;
    state.loadMoreFailed = false;
    if (!options.preserveLoading) {
      state.loadingMessages = false;
      state.loadingMoreMessages = false;
    }
  }

  return { getMessageCache, setMessageCache, dropMessageCache, dropsOf, showCachedMessages, clearOpenMessages };
}

/** History loads in flight per conversation; the open conversation's loading flags mirror them. */
function historyLoadCounts({ state }: Pick<HomeContext, 'state'>) {
  const runningLoads = { newest: new Map<string, number>(), older: new Map<string, number>() };
  const openId = () => state.currentConversationId.trim();

  const runningFor = (loads: Map<string, number>, id: string) => (loads.get(id) ?? 0) > 0;

  /** Each load owns its flag until it ends, whatever was opened meanwhile; a switch shows the new conversation's. */
  function syncLoadingFlags(): void {
    const id = openId();
    state.loadingMessages = runningFor(runningLoads.newest, id);
    state.loadingMoreMessages = runningFor(runningLoads.older, id);
  }

  function trackLoad(loads: Map<string, number>, id: string): () => void {
    loads.set(id, (loads.get(id) ?? 0) + 1);
    syncLoadingFlags();
    return () => {
      const left = (loads.get(id) ?? 1) - 1;
      if (left > 0) loads.set(id, left);
      else loads.delete(id);
      syncLoadingFlags();
    };
  }

  return { runningLoads, syncLoadingFlags, trackLoad };
}

/** Marking the conversation read and the read receipts of its shown messages. */
function readReceipts({ state, im, storage }: Pick<HomeContext, 'state' | 'im' | 'storage'>) {
  function buildReadReceiptContext(): ReadReceiptContext {
    return {
      isReadStatusEnabled: () => state.showReadStatus,
      isLoggedIn: () => im.isLoggedIn,
      loginUserId: () => (storage.get(StorageKeys.imUserId) ?? '').trim(),
      currentConversationId: () => (state.currentConversationId === '' ? null : state.currentConversationId),
      getMessages: () => state.currentMessages.map((message) => message.rawMessage),
    };
  }

  async function markReadAndReceipt(conversationId: string): Promise<void> {
    await im.markConversationAsRead(conversationId).catch(() => undefined);
    im.scheduleSendReadReceipts(buildReadReceiptContext(), READ_RECEIPT_DELAY_MS);
  }

  return { buildReadReceiptContext, markReadAndReceipt };
}

/** The first page of a conversation, shared by every caller, and the newer and older pages of the open one. */
function messageHistory(
  { state, book, im }: Pick<HomeContext, 'state' | 'book' | 'im'>,
  caches: Pick<ReturnType<typeof messageCaches>, 'getMessageCache' | 'setMessageCache' | 'dropsOf' | 'showCachedMessages' | 'clearOpenMessages'>,
  loads: Pick<ReturnType<typeof historyLoadCounts>, 'runningLoads' | 'trackLoad'>,
  receipts: Pick<ReturnType<typeof readReceipts>, 'markReadAndReceipt'>,
) {
  const { getMessageCache, setMessageCache, dropsOf, showCachedMessages, clearOpenMessages } = caches;
  const { runningLoads, trackLoad } = loads;
  const { markReadAndReceipt } = receipts;
  const openId = () => state.currentConversationId.trim();
  const olderPageLoads = new Map<string, Promise<void>>();

  function loadFirstMessagePage(conversationId: string): Promise<MessagePage> {
    const id = conversationId.trim();
    if (id === '') return Promise.resolve(FAILED_PAGE);
    const running = book.firstPageLoads.get(id);
    if (running) return running;
    state.firstPageLoadsInFlight += 1;
    const load = im
      .getMessageList(id, '')
      .catch(() => FAILED_PAGE)
      .finally(() => {
        if (book.firstPageLoads.get(id) === load) book.firstPageLoads.delete(id);
        state.firstPageLoadsInFlight = Math.max(0, state.firstPageLoadsInFlight - 1);
      });
    book.firstPageLoads.set(id, load);
    return load;
  }

  async function loadMessageHistory(older = false, attempt = 0, conversationId?: string): Promise<void> {
    const id = (conversationId ?? state.currentConversationId).trim();
    if (id === '') {
      clearOpenMessages();
      return;
    }
    const cache = getMessageCache(id);
    if (older) {
      // An older page already on its way is the one this caller wants too (a jump started while
      // the user scrolled up): it is awaited, not superseded.
      const running = olderPageLoads.get(id);
      if (running) return running;
      // Without a cursor the only page to ask for is the newest one again, which is already in.
      if (!cache.sdkSynced || cache.finished || cache.nextCursor.trim() === '') return;
      const load = loadHistoryPage(id, true, attempt, cache).finally(() => olderPageLoads.delete(id));
      olderPageLoads.set(id, load);
      return load;
    }
    return loadHistoryPage(id, false, attempt, cache);
  }

  async function loadHistoryPage(id: string, older: boolean, attempt: number, cache: ConversationMessageCache): Promise<void> {
    book.historyLoadGeneration += 1;
    const generation = book.historyLoadGeneration;
    if (older) {
      state.loadMoreFailed = false;
    } else {
      state.loadMoreFailed = false;
      if (cache.initialized) showCachedMessages(id);
      else clearOpenMessages({ preserveLoading: true });
    }
    const ended = trackLoad(older ? runningLoads.older : runningLoads.newest, id);
    const dropped = dropsOf(id);
    try {
      const page = older ? await im.getMessageList(id, cache.nextCursor).catch(() => FAILED_PAGE) : await loadFirstMessagePage(id);
      if (generation !== book.historyLoadGeneration && id === openId()) return;
      if (dropsOf(id) !== dropped) return;
      if (!page.ok) {
        if (older) {
          state.loadMoreFailed = true;
          return;
        }
        if (attempt === 0) {
          await wait(NEWEST_PAGE_RETRY_MS);
          if (id === openId() && !getMessageCache(id).sdkSynced) await loadMessageHistory(false, 1, id);
        }
        return;
      }
      const latest = getMessageCache(id);
      const messages = older ? mergeMessages(latest.messages, page.list, 'prepend') : mergeNewestPage(page.list, latest.messages);
      // An older page that is not the last but names no cursor leaves the place where the history
      // goes on as it was; when it brought nothing either, the load counts as failed, to be tried again.
      const cursorLost = older && !page.finished && page.nextCursor.trim() === '';
      const nextCursor = cursorLost ? cache.nextCursor : page.nextCursor;
      setMessageCache(id, { messages, nextCursor, finished: page.finished, initialized: true, sdkSynced: true });
      if (id === openId()) showCachedMessages(id);
      state.loadMoreFailed = cursorLost && messages.length === latest.messages.length;
      await markReadAndReceipt(id);
    } finally {
      ended();
    }
  }

  const loadOlderMessages = () => loadMessageHistory(true);

  return { loadFirstMessagePage, loadMessageHistory, loadOlderMessages };
}

/** Opening a conversation: its row, the cached messages at once and the history where the cache is not synced. */
function conversationOpening(
  { state, book, im }: Pick<HomeContext, 'state' | 'book' | 'im'>,
  caches: Pick<ReturnType<typeof messageCaches>, 'getMessageCache' | 'showCachedMessages'>,
  loads: Pick<ReturnType<typeof historyLoadCounts>, 'syncLoadingFlags'>,
  history: Pick<ReturnType<typeof messageHistory>, 'loadMessageHistory'>,
  links: Pick<MessageCacheLinks, 'scheduleConversationRefresh'>,
) {
  const { getMessageCache, showCachedMessages } = caches;
  const { syncLoadingFlags } = loads;
  const { loadMessageHistory } = history;
  const isRow = (id: string) => state.conversationRows.some((row) => row.id === id);
  let openings = 0;

  async function openConversation(conversationId: string): Promise<void> {
    const id = conversationId.trim();
    if (id === '') return;
    book.historyLoadGeneration += 1;
    const opening = ++openings;
    if (!isRow(id)) {
      const shownBefore = state.currentConversationId;
      const found = await im.getConversation(id).catch(() => null);
      if (found) state.conversationRows = mergeConversationItems(state.conversationRows, [found]);
      // The user has gone elsewhere while the conversation was looked up: that choice stands.
      if (opening !== openings || state.currentConversationId !== shownBefore) return;
    }
    const isListed = isRow(id);
    state.openingConversationId = isListed ? '' : id;
    state.activeTab = 'chats';
    state.currentConversationId = id;
    showCachedMessages(id);
    syncLoadingFlags();
    if (!isListed) links.scheduleConversationRefresh(80);
    if (state.conversationRows.some((row) => row.id === id && row.unread > 0)) {
      state.conversationRows = state.conversationRows.map((row) => (row.id === id ? { ...row, unread: 0 } : row));
    }
    const cache = getMessageCache(id);
    const history = cache.initialized && cache.sdkSynced ? null : loadMessageHistory(false, 0, id);
    void im.markConversationAsRead(id).catch(() => undefined);
    const settle = () => {
      if (state.openingConversationId === id) state.openingConversationId = '';
    };
    if (history) void history.finally(settle);
    else settle();
  }

  return { openConversation };
}

/** Jumps to a search hit or an @ message, loading older history until the target is found. */
function messageJumps(
  { state, book, toast, nextTick, nextFrame, document: renderedDocument }: Pick<HomeContext, 'state' | 'book' | 'toast' | 'nextTick' | 'nextFrame' | 'document'>,
  caches: Pick<ReturnType<typeof messageCaches>, 'getMessageCache' | 'showCachedMessages'>,
  history: Pick<ReturnType<typeof messageHistory>, 'loadMessageHistory'>,
) {
  const { getMessageCache, showCachedMessages } = caches;
  const { loadMessageHistory } = history;
  const openId = () => state.currentConversationId.trim();

  function resetSearchJump(clearKeyword = true): void {
    book.jumpGeneration += 1;
    state.searchJumpTarget = null;
    state.searchJumpLocating = false;
    state.focusedMessageId = '';
    if (clearKeyword) state.searchKeyword = '';
  }

  async function scrollToMessage(messageId: string, attempts = SCROLL_ATTEMPTS): Promise<boolean> {
    if (messageId === '') return false;
    for (let attempt = 0; attempt < attempts; attempt += 1) {
      await nextTick();
      await nextFrame();
      const element = renderedDocument()?.querySelector(`[data-message-id="${escapeAttributeValue(messageId)}"]`);
      if (element) {
        element.scrollIntoView({ behavior: 'smooth', block: 'center', inline: 'nearest' });
        return true;
      }
    }
    return false;
  }

  /**
   * Loads history until `find` sees the target. A load that fails ends the search at once:
   * asking a failing chat service again for hundreds of rounds helps nobody.
   */
  async function locate(
    conversationId: string,
    find: (messages: readonly ChatMessage[]) => ChatMessage | null,
    reveal: (message: ChatMessage) => Promise<boolean | 'retry'>,
    notFound: string,
  ): Promise<boolean> {
    book.jumpGeneration += 1;
    const generation = book.jumpGeneration;
    const current = () => generation === book.jumpGeneration && openId() === conversationId;
    state.searchJumpLocating = true;
    state.focusedMessageId = '';
    try {
      for (let round = 0; round < MAX_JUMP_ROUNDS && current(); round += 1) {
        const before = getMessageCache(conversationId);
        const target = find(before.messages);
        if (target) {
          showCachedMessages(conversationId);
          await nextTick();
          if (!current()) return false;
          const outcome = await reveal(target);
          if (outcome === true) return true;
          if (outcome === false) break;
          continue;
        }
        if (before.sdkSynced && before.finished) break;
        const older = before.sdkSynced;
        await loadMessageHistory(older, 0, conversationId);
        if (!current()) return false;
        const after = getMessageCache(conversationId);
        const failed = older
          ? state.loadMoreFailed || (after.nextCursor === before.nextCursor && after.finished === before.finished && after.messages.length === before.messages.length)
          : !after.sdkSynced;
        if (failed) break;
      }
      if (current()) {
        state.searchJumpLocating = false;
        toast.info(notFound);
      }
      return false;
    } finally {
      if (generation === book.jumpGeneration) state.searchJumpLocating = false;
    }
  }

  async function jumpToSearchHit(hit: { conversationId: string; message: { messageID: string } }): Promise<boolean> {
    const id = (hit.conversationId ?? '').trim();
    const target = (hit.message?.messageID ?? '').trim();
    if (id === '' || target === '') return false;
    return locate(
      id,
      (messages) => messages.find((message) => message.messageID === target) ?? null,
      async () => {
        state.focusedMessageId = target;
        await scrollToMessage(target);
        state.searchJumpLocating = false;
        return true;
      },
      SEARCH_HIT_NOT_FOUND,
    );
  }

  async function jumpToAtMessage(conversationId: string, sequence: number): Promise<boolean> {
    const id = conversationId.trim();
    if (id === '' || !Number.isFinite(sequence) || sequence <= 0) return false;
    return locate(
      id,
      (messages) => messages.find((message) => messageSequence(message) === sequence) ?? null,
      async (message) => {
        if (message.messageID === '') return false;
        state.focusedMessageId = message.messageID;
        if (!(await scrollToMessage(message.messageID))) return 'retry';
        state.searchJumpLocating = false;
        return true;
      },
      AT_MESSAGE_NOT_FOUND,
    );
  }

  async function handleJumpConversationAt(info: ConversationAtInfo): Promise<void> {
    const row = state.conversationRows.find((entry) => entry.id === state.currentConversationId);
    if (!row || row.kind !== 'group') return;
    const sequence = Number(info.sequence);
    if (sequence > 0 && !(await jumpToAtMessage(row.id, sequence))) return;
    state.conversationRows = consumeConversationAtInfo(state.conversationRows, row.id, info);
  }

  /** The open group's mention was on screen: it has been seen, as a jump to it would have shown it. */
  function handleConversationAtSeen(info: ConversationAtInfo): void {
    const row = state.conversationRows.find((entry) => entry.id === state.currentConversationId);
    if (row?.kind === 'group') state.conversationRows = consumeConversationAtInfo(state.conversationRows, row.id, info);
  }

  const handleReturnLatest = () => resetSearchJump(true);

  return { resetSearchJump, scrollToMessage, jumpToSearchHit, jumpToAtMessage, handleJumpConversationAt, handleConversationAtSeen, handleReturnLatest };
}

/** The open group's profile and the rights it gives: admin actions and group calls. */
function openGroupRole({ state, book, im }: Pick<HomeContext, 'state' | 'book' | 'im'>) {
  async function refreshGroupRole(conversationId: string): Promise<boolean> {
    book.groupRoleGeneration += 1;
    const generation = book.groupRoleGeneration;
    const groupId = resolveGroupIdFromConversationId(conversationId);
    if (groupId === '') {
      state.groupCallAllowed = false;
      state.allowAdminActions = false;
      state.openGroupProfile = null;
      return false;
    }
    try {
      const profile = await im.getGroupProfile(groupId);
      const admin = profile !== null && isPrivilegedRole(profile.role);
      const allowed = profile !== null && (admin || profile.callOpenForAllMembers);
      if (generation === book.groupRoleGeneration) {
        state.openGroupProfile = profile;
        state.allowAdminActions = admin;
        state.groupCallAllowed = allowed;
      }
      return allowed;
    } catch {
      if (generation === book.groupRoleGeneration) {
        state.groupCallAllowed = false;
        state.allowAdminActions = false;
        state.openGroupProfile = null;
      }
      return false;
    }
  }

  function invalidateGroupRole(): void {
    book.groupRoleGeneration += 1;
  }

  return { refreshGroupRole, invalidateGroupRole };
}

/** The main window's size, saved a while after the last resize and read back at start. */
function mainWindowSize({ storage }: Pick<HomeContext, 'storage'>) {
  let windowSizeTimer: ReturnType<typeof setTimeout> | null = null;

  function saveMainWindowSize(size: { width: number; height: number }): void {
    if (windowSizeTimer !== null) clearTimeout(windowSizeTimer);
    windowSizeTimer = null;
    const worth = sizeWorthSaving(size);
    if (!worth) return;
    windowSizeTimer = setTimeout(() => {
      windowSizeTimer = null;
      storage.set(StorageKeys.uiMainWindowSize, formatMainWindowSize(worth));
    }, WINDOW_SIZE_SAVE_DELAY_MS);
  }

  function cancelWindowSizeSave(): void {
    if (windowSizeTimer !== null) clearTimeout(windowSizeTimer);
    windowSizeTimer = null;
  }

  const readMainWindowSize = (): PersistedWindowSize | null => parseMainWindowSize(storage.get(StorageKeys.uiMainWindowSize));

  return { saveMainWindowSize, cancelWindowSizeSave, readMainWindowSize };
}

/** Every cache and the open conversation's messages as a new session starts them. */
function resetMessageCaches({ state, book }: Pick<HomeContext, 'state' | 'book'>, caches: Pick<ReturnType<typeof messageCaches>, 'clearOpenMessages'>): void {
  book.historyLoadGeneration += 1;
  book.firstPageLoads.clear();
  state.firstPageLoadsInFlight = 0;
  state.conversationCaches = new Map();
  state.currentConversationId = '';
  state.openingConversationId = '';
  caches.clearOpenMessages();
}

/** The per-conversation message caches and the open conversation's messages, history and jumps. */
export function useMessageCache(ctx: HomeContext, links: MessageCacheLinks) {
  const caches = messageCaches(ctx, links);
  const loads = historyLoadCounts(ctx);
  const receipts = readReceipts(ctx);
  const history = messageHistory(ctx, caches, loads, receipts);
  const { syncLoadingFlags } = loads;

  return {
    resetCacheState: () => resetMessageCaches(ctx, caches),
    syncLoadingFlags,
    ...caches,
    ...history,
    ...conversationOpening(ctx, caches, loads, history, links),
    ...messageJumps(ctx, caches, history),
    messageSequence,
    buildReadReceiptContext: receipts.buildReadReceiptContext,
    ...openGroupRole(ctx),
    ...mainWindowSize(ctx),
  };
}

export type MessageCacheApi = ReturnType<typeof useMessageCache>;
