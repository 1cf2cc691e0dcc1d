import { reactive } from 'vue';
import type { CloudGroupHit, CloudMessageHit, CloudSearchPage, CloudUserHit, ImService } from '../../chat-service';
import { keepFriendHit, keepGroupHit, mergeByKey, mergeMessageItems, messageItemsOf, type MessageSearchItem, type SearchLists } from './globalSearchRules';

export type SearchTab = 'contacts' | 'groups' | 'messages';
export type SearchMode = 'global' | 'conversation';

interface TabState<T> {
  hits: T[];
  loading: boolean;
  loadingMore: boolean;
  available: boolean | null;
  notice: string;
  total: number;
  cursor: string;
  finished: boolean;
  request: number;
}

export const SEARCH_DEBOUNCE_MS = 240;
export const EXPANSION_PAUSE_MS = 520;
const USER_AND_GROUP_PAGE = 100;
const MESSAGE_PAGE = 20;

export type SearchTabsIm = Pick<ImService, 'searchCloudUsers' | 'searchCloudGroups' | 'searchCloudMessages'>;

export interface SearchTabsInput {
  isOpen(): boolean;
  keyword(): string;
  mode(): SearchMode;
  conversationId(): string;
  lists(): SearchLists;
  /** Brings the first of the newly added message hits into view. */
  revealMessage(key: string): void;
}

export interface SearchTabsDeps {
  im: SearchTabsIm;
  wait?: (ms: number) => Promise<void>;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

function freshTab<T>(): TabState<T> {
  return { hits: [], loading: false, loadingMore: false, available: null, notice: '', total: 0, cursor: '', finished: true, request: 0 };
}

const DEFAULT_NOTICES: Record<SearchTab, string> = {
  contacts: '联系人云端搜索不可用',
  groups: '群组云端搜索不可用',
  messages: '聊天记录云端搜索不可用',
};

/** The three tabs of the search modal: each searches the chat cloud on its own, only its latest answer counts. */
export function useGlobalSearchTabs(input: SearchTabsInput, deps: SearchTabsDeps) {
  const wait = deps.wait ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)));
  const setTimer = deps.setTimer ?? ((run: () => void, ms: number) => setTimeout(run, ms));
  const clearTimer = deps.clearTimer ?? ((timer: unknown) => clearTimeout(timer as ReturnType<typeof setTimeout>));
  const state = reactive({
    tab: 'contacts' as SearchTab,
    /** A search waits for the typing pause; the list shows it as under way. */
    scheduled: false,
    contacts: freshTab<CloudUserHit>(),
    groups: freshTab<CloudGroupHit>(),
    messages: freshTab<MessageSearchItem>(),
  });
  let expansion = 0;
  let timer: unknown = null;

  const keyword = () => input.keyword().trim();
  const activeTab = (): SearchTab => (input.mode() === 'conversation' ? 'messages' : state.tab);

  function resetTab(tab: SearchTab): void {
    const target = state[tab];
    target.hits = [];
    target.loading = false;
    target.loadingMore = false;
    target.notice = '';
    target.total = 0;
    target.cursor = '';
    target.finished = true;
  }

  function cancelScheduled(): void {
    if (timer !== null) clearTimer(timer);
    timer = null;
    state.scheduled = false;
  }

  function scheduleSearch(): void {
    cancelScheduled();
    if (!input.isOpen()) return;
    if (keyword() === '') {
      for (const tab of ['contacts', 'groups', 'messages'] as const) resetTab(tab);
      return;
    }
    state.scheduled = true;
    timer = setTimer(() => {
      timer = null;
      state.scheduled = false;
      const tab = activeTab();
      resetTab(tab);
      void searchTab(tab, true);
    }, SEARCH_DEBOUNCE_MS);
  }

  function searchTab(tab: SearchTab, reset: boolean): Promise<void> {
    if (tab === 'contacts') return searchContacts(reset);
    if (tab === 'groups') return searchGroups(reset);
    return searchMessages(reset);
  }

  /** Starts a request of the tab, or answers null when its preconditions fail. */
  function begin(tab: SearchTab, reset: boolean): number | null {
    const target = state[tab];
    if (!input.isOpen() || keyword() === '' || activeTab() !== tab || target.available === false) return null;
    if (!reset && target.finished) return null;
    if (target.loading) return null;
    target.request += 1;
    if (reset || target.cursor === '') {
      target.hits = [];
      target.loading = true;
    } else target.loadingMore = true;
    target.notice = '';
    return target.request;
  }

  function finish(tab: SearchTab, request: number): void {
    if (state[tab].request !== request) return;
    state[tab].loading = false;
    state[tab].loadingMore = false;
  }

  /** False when the cloud said the search is off: the tab stays off for the view's life. */
  function applyAvailability<T>(tab: SearchTab, page: CloudSearchPage<unknown>): boolean {
    const target = state[tab] as TabState<T>;
    if (page.cloudEnabled) {
      target.available = true;
      return true;
    }
    target.available = false;
    target.notice = page.unavailableReason || DEFAULT_NOTICES[tab];
    target.hits = [];
    target.finished = true;
    target.cursor = '';
    target.total = 0;
    return false;
  }

  function applyPaging(tab: SearchTab, page: CloudSearchPage<unknown>): void {
    const target = state[tab];
    target.cursor = page.nextCursor;
    target.finished = page.finished;
    target.total = page.totalCount;
    target.notice = page.unavailableReason;
  }

  async function searchContacts(reset: boolean): Promise<void> {
    const request = begin('contacts', reset);
    if (request === null) return;
    const text = keyword();
    try {
      const page = await deps.im.searchCloudUsers(text, USER_AND_GROUP_PAGE, reset ? undefined : state.contacts.cursor || undefined);
      if (state.contacts.request !== request || !applyAvailability('contacts', page)) return;
      const lists = input.lists();
      state.contacts.hits = mergeByKey(state.contacts.hits, page.list.filter((hit) => keepFriendHit(hit, text, lists)), (hit) => hit.userID);
      applyPaging('contacts', page);
    } finally {
      finish('contacts', request);
    }
  }

  async function searchGroups(reset: boolean): Promise<void> {
    const request = begin('groups', reset);
    if (request === null) return;
    const text = keyword();
    try {
      const page = await deps.im.searchCloudGroups(text, USER_AND_GROUP_PAGE, reset ? undefined : state.groups.cursor || undefined);
      if (state.groups.request !== request || !applyAvailability('groups', page)) return;
      const lists = input.lists();
      state.groups.hits = mergeByKey(state.groups.hits, page.list.filter((hit) => keepGroupHit(hit, text, lists)), (hit) => hit.groupID);
      applyPaging('groups', page);
    } finally {
      finish('groups', request);
    }
  }

  function mergeMessages(items: MessageSearchItem[]): string[] {
    const merged = mergeMessageItems(state.messages.hits, items);
    state.messages.hits = merged.items;
    return merged.added;
  }

  async function searchMessages(reset: boolean): Promise<void> {
    const request = begin('messages', reset);
    if (request === null) return;
    const run = ++expansion;
    const text = keyword();
    const continued = !reset && state.messages.cursor !== '';
    const conversationID = input.mode() === 'conversation' ? input.conversationId() : '';
    try {
      const page = await deps.im.searchCloudMessages(text, { conversationID, count: MESSAGE_PAGE, ...(continued ? { cursor: state.messages.cursor } : {}) });
      if (state.messages.request !== request || !applyAvailability('messages', page)) return;
      const added = mergeMessages(messageItemsOf(page.list));
      applyPaging('messages', page);
      if (continued && added[0]) input.revealMessage(added[0]);
      if (input.mode() === 'global') void expandConversationHits(page.list, run, text);
    } finally {
      finish('messages', request);
    }
  }

  /** Conversations that answered a count but no messages are fetched one by one while this search is the latest. */
  async function expandConversationHits(hits: readonly CloudMessageHit[], run: number, text: string): Promise<void> {
    for (const hit of hits) {
      if (run !== expansion) return;
      if (hit.messageList.length > 0 || hit.messageCount <= 0) continue;
      try {
        const page = await deps.im.searchCloudMessages(text, { conversationID: hit.conversationID, count: Math.min(MESSAGE_PAGE, Math.max(1, hit.messageCount)) });
        if (run !== expansion || !page.cloudEnabled || page.list.length === 0) continue;
        mergeMessages(messageItemsOf(page.list));
        await wait(EXPANSION_PAUSE_MS);
      } catch {
        // A conversation that cannot be expanded keeps its count only.
      }
    }
  }

  function loadMore(): void {
    void searchTab(activeTab(), false);
  }

  function selectTab(tab: SearchTab): void {
    state.tab = tab;
  }

  return { state, activeTab, scheduleSearch, cancelScheduled, searchContacts, searchGroups, searchMessages, loadMore, selectTab };
}

export type GlobalSearchTabs = ReturnType<typeof useGlobalSearchTabs>;
