import { groupIdOfConversation, isPrivilegedRole, resolveGroupIdFromConversationId, type ChatMessage, type ImService } from '../chat-service';
import { muteDurationText } from '../contacts/muteDuration';
import type { GroupRegistryService } from '../contacts/groupRegistryApi';
import { StorageKeys } from '../shell/storage/storageKeys';
import { releaseComposerTargets } from './composerTargets';
import type { HomeContext } from './homeContext';
import { emptyMessageCache } from './homeState';
import type { MessageCacheApi } from './useMessageCache';
import type { HomeLists } from './homeLists';
import { trimmedThrownTextOr } from '../shell/errorText';

export type ConversationAction =
  | 'set-remark'
  | 'share-card'
  | 'block'
  | 'unblock'
  | 'delete-friend'
  | 'clear'
  | 'pin'
  | 'unpin'
  | 'mute'
  | 'unmute'
  | 'quit-group'
  | 'dismiss-group'
  | 'delete';

export interface ConversationActionRequest {
  action: string;
  conversationId: string;
}

type FriendConfirmKind = 'block' | 'delete-friend';

const FRIEND_CONFIRM_TEXTS: Record<FriendConfirmKind, { title: string; message: string; confirm: string }> = {
  block: { title: '确认拉黑好友？', message: '拉黑后将无法接收对方消息，并会同时删除好友关系。', confirm: '拉黑' },
  'delete-friend': { title: '确认删除好友？', message: '删除后你们将不再是好友，对方会从你的好友列表中移除（可重新添加）。', confirm: '删除' },
};

export type ConversationActionsIm = Pick<
  ImService,
  | 'clearHistoryMessage'
  | 'pinConversation'
  | 'deleteConversation'
  | 'quitGroup'
  | 'dismissGroup'
  | 'removeFromBlacklist'
  | 'addToBlacklist'
  | 'deleteFriend'
  | 'setFriendRemark'
  | 'setConversationMuted'
  | 'getGroupMemberProfile'
  | 'muteGroupMember'
>;

export interface ConversationActionLinks {
  groupRegistry: Pick<GroupRegistryService, 'dissolve'>;
  warn?(message: string, detail: unknown): void;
}

export function describeMuteDuration(seconds: number): string {
  return muteDurationText(Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0);
}

function textOf(value: unknown): string {
  return typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';
}

/** How the member-mute dialog names the sender of the chosen message. */
export function memberMuteTargetName(message: ChatMessage): string {
  return message.nameCard.trim() || message.nick.trim() || resolveMessageSenderId(message);
}

function recordKeys(value: unknown): string[] {
  return value !== null && typeof value === 'object' ? Object.keys(value) : [];
}

/** The sender of a message, read from its own fields and then from the SDK and raw records behind it. */
export function resolveMessageSenderId(message: ChatMessage): string {
  const direct = textOf(message.from) || textOf(message.userID);
  if (direct !== '') return direct;
  for (const source of [message.sdkMessage, message.rawMessage]) {
    if (typeof source !== 'object' || source === null) continue;
    const record = source as Record<string, unknown>;
    for (const key of ['sender', 'from', 'fromAccount', 'userID', 'userId']) {
      const found = textOf(record[key]);
      if (found !== '') return found;
    }
  }
  return '';
}

/**
 * What the conversation list's menu and the chat header's menu ask of a conversation (a shared
 * card is the forwarding area's), and the friend confirmations, remark and member-mute dialogs
 * behind them: the chat service first, then the backend (friend queue, do-not-disturb service,
 * group registry), then the list reloads.
 */
export function useConversationActions(ctx: HomeContext, im: ConversationActionsIm, cache: MessageCacheApi, lists: HomeLists, links: ConversationActionLinks) {
  const { state, toast, neighbours } = ctx;
  const warn = links.warn ?? ((message: string, detail: unknown) => console.warn(message, detail));

  function openPeer(): { conversationId: string; peer: string } | null {
    const row = ctx.derived.currentConversation.value;
    const peer = row?.kind === 'c2c' ? (row.userId ?? '').trim() : '';
    return row && peer !== '' ? { conversationId: row.id, peer } : null;
  }

  function closeOpenConversation(conversationId: string): void {
    cache.dropMessageCache(conversationId);
    if (state.currentConversationId === conversationId) {
      state.currentConversationId = '';
      cache.clearOpenMessages();
    }
  }

  async function removeGroupConversation(conversationId: string): Promise<void> {
    try {
      await im.deleteConversation(conversationId);
    } catch (error) {
      warn('[HomeView] delete group conversation failed', { conversationId, error });
    }
    closeOpenConversation(conversationId);
    lists.scheduleGroupsRefresh(80);
    lists.scheduleConversationRefresh(80);
  }

  async function setMuted(id: string, muted: boolean): Promise<void> {
    const row = state.conversationRows.find((item) => item.id === id);
    if (!row) return;
    try {
      await neighbours.conversationMute.setMuted({ conversationId: id, kind: row.kind, ...(row.userId !== undefined ? { userId: row.userId } : {}) }, muted);
      lists.scheduleConversationRefresh(80);
    } catch (error) {
      warn('[HomeView] set conversation mute failed', { conversationId: id, action: muted ? 'mute' : 'unmute', error });
      toast.error(trimmedThrownTextOr(error, muted ? '设置免打扰失败' : '取消免打扰失败'));
    }
  }

  async function leaveGroup(id: string, dismiss: boolean): Promise<void> {
    const groupId = resolveGroupIdFromConversationId(id);
    if (groupId === '') return;
    try {
      if (dismiss) await im.dismissGroup(groupId);
      else await im.quitGroup(groupId);
    } catch (error) {
      toast.error(trimmedThrownTextOr(error, dismiss ? '解散群聊失败' : '退出群聊失败'));
      return;
    }
    if (dismiss) {
      try {
        await links.groupRegistry.dissolve(groupId);
      } catch (error) {
        warn('[HomeView] notify group dissolve failed', { groupId, error });
      }
    }
    await removeGroupConversation(id);
    toast.success(dismiss ? '已解散' : '已退出');
  }

  async function handleConversationAction(request: ConversationActionRequest): Promise<void> {
    const id = (request.conversationId ?? '').trim();
    if (id === '') return;
    switch (request.action as ConversationAction) {
      case 'set-remark':
        return openRemarkDialog();
      case 'block':
      case 'delete-friend':
        return requestFriendConfirm(request.action as FriendConfirmKind);
      case 'unblock':
        return unblockOpenPeer();
      case 'clear':
        await im.clearHistoryMessage(id);
        // Dropped first, so that a page asked for before the clear is not merged back in.
        cache.dropMessageCache(id);
        cache.setMessageCache(id, emptyMessageCache(true));
        if (state.currentConversationId === id) {
          cache.showCachedMessages(id);
          state.draft = '';
          releaseComposerTargets(state, () => true);
        }
        lists.scheduleConversationRefresh(120);
        return;
      case 'pin':
      case 'unpin':
        await im.pinConversation(id, request.action === 'pin');
        lists.scheduleConversationRefresh(80);
        return;
      case 'mute':
      case 'unmute':
        return setMuted(id, request.action === 'mute');
      case 'quit-group':
      case 'dismiss-group':
        return leaveGroup(id, request.action === 'dismiss-group');
      case 'delete':
        await im.deleteConversation(id);
        closeOpenConversation(id);
        lists.scheduleConversationRefresh(80);
        return;
      default:
        return;
    }
  }

  /** The shared danger dialog runs the stored action and shows it busy meanwhile. */
  function requestFriendConfirm(kind: FriendConfirmKind): void {
    const texts = FRIEND_CONFIRM_TEXTS[kind];
    state.confirmTitle = texts.title;
    state.confirmMessage = texts.message;
    state.confirmButtonText = texts.confirm;
    state.confirmAction = () => leaveFriend(kind);
    state.confirmDialogOpen = true;
  }

  async function leaveFriend(kind: FriendConfirmKind): Promise<void> {
    const open = openPeer();
    if (!open) return;
    const { conversationId, peer } = open;
    try {
      await im.setConversationMuted({ conversationId, kind: 'c2c', userId: peer }, false).catch(() => undefined);
      await im.deleteFriend(peer);
      await im.deleteConversation(conversationId);
      if (kind === 'block') {
        await im.addToBlacklist([peer]);
        await neighbours.friendOpQueue.runOrEnqueueBlock(peer);
        await Promise.all([lists.loadFriends(), lists.loadBlacklist()]);
      } else {
        await neighbours.friendOpQueue.runOrEnqueueDelete(peer);
        await lists.loadFriends();
      }
      closeOpenConversation(conversationId);
      lists.scheduleConversationRefresh(80);
      toast.success(kind === 'block' ? '已拉黑' : '已删除好友');
      state.confirmDialogOpen = false;
      state.confirmAction = null;
    } catch (error) {
      toast.error(trimmedThrownTextOr(error, kind === 'block' ? '拉黑好友失败' : '删除好友失败'));
    }
  }

  async function unblockOpenPeer(): Promise<void> {
    const open = openPeer();
    if (!open || state.confirmRunning) return;
    state.confirmRunning = true;
    try {
      await im.removeFromBlacklist([open.peer]);
      await neighbours.friendOpQueue.runOrEnqueueUnblock(open.peer);
      await lists.loadBlacklist();
      lists.scheduleConversationRefresh(80);
      toast.success('已取消拉黑');
    } catch (error) {
      toast.error(trimmedThrownTextOr(error, '取消拉黑失败'));
    } finally {
      state.confirmRunning = false;
    }
  }

  // Each opening of the remark dialog is its own: a save still running for an earlier one
  // neither shows in it nor closes it.
  let remarkOpening = 0;

  function openRemarkDialog(): void {
    const open = openPeer();
    const friend = open ? state.friendRows.find((row) => row.userId === open.peer) : undefined;
    if (!friend) return;
    remarkOpening += 1;
    state.remarkSaving = false;
    state.remarkDraft = (friend.remark ?? '').trim();
    state.remarkDialogOpen = true;
  }

  function closeRemarkDialog(): void {
    if (!state.remarkSaving) state.remarkDialogOpen = false;
  }

  async function saveFriendRemark(remark: string): Promise<void> {
    const open = openPeer();
    if (!open || state.remarkSaving) return;
    const opening = remarkOpening;
    const isShown = () => opening === remarkOpening;
    state.remarkSaving = true;
    try {
      await im.setFriendRemark(open.peer, remark);
      await neighbours.friendOpQueue.runOrEnqueueRemark(open.peer, remark);
      await lists.loadFriends();
      lists.scheduleConversationRefresh(80);
      if (isShown()) state.remarkDialogOpen = false;
      toast.success('备注已更新');
    } catch (error) {
      toast.error(trimmedThrownTextOr(error, '设置备注失败'));
    } finally {
      if (isShown()) state.remarkSaving = false;
    }
  }

  function closeMemberMuteDialog(force = false): void {
    if (state.muteSubmitting && !force) return;
    state.muteDialogOpen = false;
    state.muteTargetMessage = null;
  }

  async function muteMessageSender(seconds: number): Promise<void> {
    const target = state.muteTargetMessage;
    const open = ctx.derived.currentConversation.value;
    if (!target || !open || open.kind !== 'group' || state.muteSubmitting) return;
    const member = resolveMessageSenderId(target);
    const groupId = (target.groupID ?? '').trim() || groupIdOfConversation(open);
    if (member === '' || groupId === '') {
      warn('[HomeView] resolve group mute target failed', {
        messageID: target.messageID,
        conversationId: open.id,
        from: target.from,
        userID: target.userID,
        groupID: target.groupID,
        // The page's warnings reach the program's log: the records' field names, never their content.
        rawMessageKeys: recordKeys(target.rawMessage),
        sdkMessageKeys: recordKeys(target.sdkMessage),
      });
      toast.warning('无法识别要禁言的群成员');
      return;
    }
    if (member === (ctx.storage.get(StorageKeys.imUserId) ?? '').trim()) {
      toast.warning('不能对自己禁言');
      return;
    }
    state.muteSubmitting = true;
    try {
      await cache.refreshGroupRole(open.id);
      if (!state.allowAdminActions) throw new Error('仅群主或管理员可执行此操作');
      const profile = await im.getGroupMemberProfile(groupId, member);
      if (profile && isPrivilegedRole(profile.role)) throw new Error('不能禁言群主或管理员');
      await im.muteGroupMember(groupId, member, seconds);
      closeMemberMuteDialog(true);
      toast.success(`已禁言 ${describeMuteDuration(seconds)}`);
    } catch (error) {
      toast.error(trimmedThrownTextOr(error, '禁言失败'));
    } finally {
      state.muteSubmitting = false;
    }
  }

  return {
    handleConversationAction,
    requestFriendConfirm,
    unblockOpenPeer,
    openRemarkDialog,
    closeRemarkDialog,
    saveFriendRemark,
    closeMemberMuteDialog,
    muteMessageSender,
    removeGroupConversation,
  };
}

export type ConversationActionsApi = ReturnType<typeof useConversationActions>;
