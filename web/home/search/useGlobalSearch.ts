import { computed } from 'vue';
import { EMPTY_PREVIEW_TEXT, type ConversationListItem } from '../state/conversationRows';
import { hitInitial, type SearchConversationTarget, type SearchMessageTarget } from './globalSearchRules';
import type { HomeContext } from '../state/homeContext';
import type { MessageCacheApi } from '../messages/useMessageCache';

/** The search modal's openings and what a chosen hit opens: a conversation, or a message inside one. */
export function useGlobalSearch(ctx: HomeContext, cache: Pick<MessageCacheApi, 'openConversation' | 'jumpToSearchHit' | 'resetSearchJump'>, now: () => number = Date.now) {
  const { state } = ctx;

  const searchConversation = computed<ConversationListItem | null>(() => {
    const id = state.globalSearchConversationId;
    if (id === '') return null;
    const open = ctx.derived.currentConversation.value;
    return open?.id === id ? open : (state.conversationRows.find((row) => row.id === id) ?? null);
  });

  function openGlobalSearch(): void {
    state.globalSearchMode = 'global';
    state.globalSearchConversationId = '';
    state.globalSearchOpen = true;
  }

  function openConversationSearch(): void {
    const id = state.currentConversationId.trim();
    if (id === '') return;
    state.globalSearchConversationId = id;
    state.globalSearchMode = 'conversation';
    state.globalSearchOpen = true;
  }

  function closeGlobalSearch(): void {
    state.globalSearchOpen = false;
  }

  /** A row for a hit's conversation, so that it can open before the next list refresh lists it. */
  function ensureSearchConversationRow(target: SearchConversationTarget): void {
    // A listed conversation keeps its row: its last message, count and the peer's online state
    // are known, and the placeholder's would stand in for them until the next list refresh.
    if (state.conversationRows.some((row) => row.id === target.conversationId)) return;
    const group = target.kind === 'group';
    const title = target.title || (group ? '群聊' : '联系人');
    const placeholder: ConversationListItem = {
      id: target.conversationId,
      kind: target.kind,
      ...(group ? {} : { userId: target.userId ?? target.conversationId.slice(3) }),
      title,
      // No last message yet: a group row would otherwise credit it to an unknown sender.
      preview: EMPTY_PREVIEW_TEXT,
      previewBody: '',
      time: '',
      unread: 0,
      pinned: false,
      muted: false,
      online: false,
      avatar: target.avatar || hitInitial(title),
      ...(group ? { members: Math.max(0, target.members ?? 0) } : {}),
      sortTimeMs: now(),
      atMe: false,
      atAll: false,
      atInfoList: [],
      atInfoSynced: true,
      lastMessageType: '',
      lastMessageStatus: '',
      lastMessageIsSelf: false,
      lastMessagePeerRead: false,
      lastMessageIsRevoked: false,
      lastMessageSenderId: '',
      lastMessageSenderNick: '',
      lastMessageSenderNameCard: '',
      lastMessageFriendRemark: '',
      lastMessageIsWeakSignal: false,
    };
    state.conversationRows = [placeholder, ...state.conversationRows];
  }

  function leaveSearchFor(target: SearchConversationTarget): void {
    ensureSearchConversationRow(target);
    state.activeTab = 'chats';
    state.globalSearchOpen = false;
    state.globalSearchMode = 'global';
    state.globalSearchConversationId = '';
  }

  async function openSearchConversation(target: SearchConversationTarget): Promise<void> {
    if (target.conversationId.trim() === '') return;
    leaveSearchFor(target);
    cache.resetSearchJump(true);
    await cache.openConversation(target.conversationId);
  }

  async function openSearchMessage(target: SearchMessageTarget): Promise<void> {
    if (target.conversationId.trim() === '') return;
    if (target.keyword.trim() !== '') state.globalSearchKeyword = target.keyword;
    leaveSearchFor(target);
    state.searchJumpTarget = target;
    state.searchKeyword = target.keyword;
    state.focusedMessageId = '';
    await cache.openConversation(target.conversationId);
    await cache.jumpToSearchHit(target);
  }

  return { searchConversation, openGlobalSearch, openConversationSearch, closeGlobalSearch, ensureSearchConversationRow, openSearchConversation, openSearchMessage };
}
