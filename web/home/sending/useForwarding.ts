import { computed } from 'vue';
import type { ChatMessage, FavoriteItem, ImService, UserCardPayload } from '../../chat-service';
import { canForwardMessage } from '../../chat/messages/messageKind';
import type { ConversationListItem, FriendListItem } from '../state/conversationRows';
import type { HomeContext } from '../state/homeContext';
import { clearForwardDialog, type ForwardTarget } from '../state/homeState';
import { LIST_REFRESH_AFTER_MESSAGES_MS } from '../messages/useMessageEvents';
import type { MessageRowsApi } from '../messages/useMessageRows';
import { errorMessageOr } from '../../shell/errorText';
import { forwardableNow } from '../messages/lateAnswers';

export type ForwardingIm = Pick<ImService, 'forwardChatMessage' | 'sendFavoriteMessage' | 'sendUserCardMessage' | 'getUserProfiles' | 'searchCloudUsers'>;

export const FORWARD_SEARCH_DELAY_MS = 220;
const FORWARD_SEARCH_COUNT = 50;

export function recentForwardTargets(rows: readonly ConversationListItem[]): ForwardTarget[] {
  const targets = new Map<string, ForwardTarget>();
  for (const row of rows) {
    const group = row.kind === 'group';
    const userId = (row.userId ?? '').trim();
    const target: ForwardTarget = {
      id: row.id,
      kind: row.kind,
      title: row.title.trim() || (group ? '群聊' : '联系人'),
      avatar: row.avatar.trim(),
      subtitle: group ? '最近聊天 · 群聊' : '最近聊天 · 联系人',
      ...(userId !== '' ? { userId } : {}),
    };
    // A repeated id keeps its first place and takes the later row's values.
    targets.set(row.id, target);
  }
  return [...targets.values()];
}

export function contactForwardTarget(friend: FriendListItem): ForwardTarget {
  return {
    id: `C2C${friend.userId}`,
    kind: 'c2c',
    title: friend.remark.trim() || friend.name.trim() || '联系人',
    avatar: friend.avatar.trim(),
    subtitle: friend.signature.trim() || '联系人',
    userId: friend.userId,
  };
}

export function contactForwardTargets(friends: readonly FriendListItem[]): ForwardTarget[] {
  return friends.filter((friend) => friend.userId.trim() !== '').map(contactForwardTarget);
}

type ForwardLinks = { scheduleConversationRefresh(delayMs?: number): void };

/** What the dialog shows and how each kind of forward opens it. */
function createForwardDialog({ state, derived, toast }: HomeContext) {
  const dialogTexts = computed(() => {
    const title = derived.currentConversation.value?.title ?? '';
    switch (state.forwardMode) {
      case 'message':
        return { title: `转发消息 · ${title}`, confirmText: '转发消息' };
      case 'messages':
        return { title: `逐条转发 ${state.forwardMessages.length} 条消息 · ${title}`, confirmText: '转发消息' };
      case 'favorite':
        return { title: `转发收藏 ${state.forwardFavorites.length} 条`, confirmText: '转发收藏' };
      case 'card':
        return { title: `分享名片 · ${title}`, confirmText: '发送名片' };
    }
  });
  const recentTargets = computed(() => recentForwardTargets(state.conversationRows));
  const contactTargets = computed(() => contactForwardTargets(state.friendRows));

  function openDialog(mode: typeof state.forwardMode, messages: readonly ChatMessage[], favorites: readonly FavoriteItem[]): void {
    state.forwardMode = mode;
    state.forwardMessages = messages;
    state.forwardFavorites = favorites;
    state.forwardDialogOpen = true;
  }

  function openShareCardDialog(): void {
    if (derived.currentConversation.value?.kind !== 'c2c') return;
    openDialog('card', [], []);
  }

  function openForwardMessageDialog(message: ChatMessage): void {
    if (message.messageID.trim() === '') return;
    openDialog('message', [message], []);
  }

  function openForwardSelectedDialog(selected: readonly ChatMessage[]): void {
    const forwardable = selected.filter(canForwardMessage);
    if (forwardable.length === 0) {
      toast.info('请先选择可转发的消息');
      return;
    }
    openDialog('messages', forwardable, []);
  }

  function openForwardFavoriteDialog(item: FavoriteItem): void {
    const id = typeof item.id === 'number' ? String(item.id) : typeof item.id === 'string' ? item.id.trim() : '';
    if (id === '') return;
    openDialog('favorite', [], [item]);
  }

  return { dialogTexts, recentTargets, contactTargets, openShareCardDialog, openForwardMessageDialog, openForwardSelectedDialog, openForwardFavoriteDialog };
}

/** The contact search of the dialog, and the dialog's close, which ends the search. */
function createForwardSearch({ state }: HomeContext, im: ForwardingIm) {
  let searchGeneration = 0;
  let searchTimer: ReturnType<typeof setTimeout> | null = null;

  function cancelSearch(): void {
    if (searchTimer !== null) clearTimeout(searchTimer);
    searchTimer = null;
  }

  function closeForwardDialog(): void {
    if (state.forwardSending) return;
    clearForwardDialog(state);
    searchGeneration += 1;
    cancelSearch();
  }

  function searchForwardContacts(keyword: string): void {
    const text = keyword.trim();
    cancelSearch();
    searchGeneration += 1;
    if (text === '') {
      state.forwardContactResults = [];
      state.forwardContactSearching = false;
      return;
    }
    const generation = searchGeneration;
    state.forwardContactSearching = true;
    searchTimer = setTimeout(() => {
      searchTimer = null;
      void (async () => {
        try {
          const page = await im.searchCloudUsers(text, FORWARD_SEARCH_COUNT, '');
          if (generation !== searchGeneration) return;
          const friends = new Map(state.friendRows.map((friend) => [friend.userId, friend] as const));
          state.forwardContactResults = page.list.flatMap((hit) => {
            const friend = friends.get(hit.userID);
            return friend && friend.userId.trim() !== '' ? [contactForwardTarget(friend)] : [];
          });
        } catch {
          if (generation === searchGeneration) state.forwardContactResults = [];
        } finally {
          if (generation === searchGeneration) state.forwardContactSearching = false;
        }
      })();
    }, FORWARD_SEARCH_DELAY_MS);
  }

  function dispose(): void {
    cancelSearch();
    searchGeneration += 1;
  }

  return { closeForwardDialog, searchForwardContacts, dispose };
}

/** The forward itself: each item to each target, one after another, and the outcome told. */
function createForwardSends({ state, derived, toast }: HomeContext, im: ForwardingIm, rows: MessageRowsApi, links: ForwardLinks, closeForwardDialog: () => void) {
  /** One send per target and item, strictly one after another; answers the number that failed. */
  async function sendToEach<T>(targets: readonly ForwardTarget[], items: readonly T[], send: (item: T, target: ForwardTarget, onCreated: (copy: ChatMessage) => void) => Promise<ChatMessage>): Promise<number> {
    let failures = 0;
    for (const target of targets) {
      for (const item of items) {
        let createdId = '';
        try {
          const sent = await send(item, target, (copy) => {
            createdId = copy.messageID;
            rows.upsertConversationMessage(target.id, copy);
          });
          rows.upsertConversationMessage(target.id, sent);
        } catch {
          if (createdId !== '') rows.setConversationMessageStatus(target.id, createdId, 'fail');
          failures += 1;
        }
      }
    }
    return failures;
  }

  const chatTarget = (target: ForwardTarget) => ({ conversationID: target.id, kind: target.kind, userID: target.userId ?? null });
  const wantsReceipt = (target: ForwardTarget) => state.showReadStatus && target.kind === 'c2c';

  /** `dialogShown`: no other conversation was opened meanwhile, whose own dialog the open one may be. */
  function finish(failures: number, success: string, failurePrefix: string, dialogShown: boolean): void {
    state.forwardSending = false;
    if (dialogShown) closeForwardDialog();
    links.scheduleConversationRefresh(LIST_REFRESH_AFTER_MESSAGES_MS);
    if (failures === 0) toast.success(success);
    else toast.error(`${failurePrefix}${failures} 个`);
  }

  /** The open peer's card: the friend's own nickname, never the remark the sharer gave them. */
  async function buildOpenPeerCard(open: ConversationListItem, userId: string): Promise<UserCardPayload> {
    const [profile] = await im.getUserProfiles([userId]);
    const friend = state.friendRows.find((row) => row.userId === userId);
    const bio = friend?.signature.trim() || profile?.signature.trim() || '';
    return {
      userId,
      nickname: profile?.nick.trim() || friend?.nick.trim() || userId,
      avatar: open.avatar.trim() || profile?.avatar.trim() || '',
      ...(bio !== '' ? { bio } : {}),
    };
  }

  async function confirmForward(targets: readonly ForwardTarget[]): Promise<void> {
    if (state.forwardSending) return;
    const mode = state.forwardMode;
    const from = state.currentConversationId;
    const stillThere = () => state.currentConversationId === from;
    state.forwardSending = true;
    try {
      if (mode === 'message' || mode === 'messages') {
        const items = forwardableNow(state.forwardMessages, (message) => rows.findConversationMessage(message.conversationID, message.messageID));
        if (items.length === 0) {
          toast.info('请先选择可转发的消息');
          return;
        }
        const failures = await sendToEach(targets, items, (item, target, onCreated) => im.forwardChatMessage(item, { ...chatTarget(target) }, { onCreated }));
        if (mode === 'messages' && stillThere()) state.selectedMessageIds = [];
        finish(failures, '已转发消息', '转发失败：', stillThere());
      } else if (mode === 'favorite') {
        const items = state.forwardFavorites.filter((item) => String(item.id ?? '').trim() !== '');
        if (items.length === 0) {
          toast.info('请先选择要转发的收藏');
          return;
        }
        const failures = await sendToEach(targets, items, (item, target, onCreated) =>
          im.sendFavoriteMessage(item, { ...chatTarget(target) }, { needReadReceipt: wantsReceipt(target), onCreated }),
        );
        finish(failures, '已转发收藏', '转发失败：', stillThere());
      } else {
        const open = derived.currentConversation.value;
        const userId = open?.kind === 'c2c' ? (open.userId ?? '').trim() : '';
        if (!open || userId === '') return;
        const card = await buildOpenPeerCard(open, userId);
        const failures = await sendToEach(targets, [card], (payload, target, onCreated) =>
          im.sendUserCardMessage({ ...chatTarget(target), payload, needReadReceipt: wantsReceipt(target), onCreated }),
        );
        finish(failures, '已发送名片', '发送失败：', stillThere());
      }
    } catch (error) {
      toast.error(errorMessageOr(error, mode === 'card' ? '发送名片失败' : mode === 'favorite' ? '转发收藏失败' : '转发消息失败'));
    } finally {
      state.forwardSending = false;
    }
  }

  return { confirmForward };
}

/** The forward dialog: what it forwards (messages, favourites or the open peer's card) and to whom. */
export function useForwarding(ctx: HomeContext, im: ForwardingIm, rows: MessageRowsApi, links: ForwardLinks) {
  const dialog = createForwardDialog(ctx);
  const { closeForwardDialog, searchForwardContacts, dispose } = createForwardSearch(ctx, im);
  const { confirmForward } = createForwardSends(ctx, im, rows, links, closeForwardDialog);

  return {
    dialogTexts: dialog.dialogTexts,
    recentTargets: dialog.recentTargets,
    contactTargets: dialog.contactTargets,
    openShareCardDialog: dialog.openShareCardDialog,
    openForwardMessageDialog: dialog.openForwardMessageDialog,
    openForwardSelectedDialog: dialog.openForwardSelectedDialog,
    openForwardFavoriteDialog: dialog.openForwardFavoriteDialog,
    closeForwardDialog,
    confirmForward,
    searchForwardContacts,
    dispose,
  };
}

export type ForwardingApi = ReturnType<typeof useForwarding>;
