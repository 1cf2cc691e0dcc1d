import { computed } from 'vue';
import type { ChatMessage, ImService } from '../../chat-service';
import type { FileDownloadSource } from '../../chat-service/history/history';
import { canFavoriteMessage, toFavoriteElemType } from '../../chat/messages/messageKind';
import { buildFavoriteAddPayload, chooseImageAddresses, collectImageCandidates, type FavoriteAddPayload } from './favoritePayload';
import type { HomeContext } from '../state/homeContext';
import { LIST_REFRESH_AFTER_MESSAGES_MS } from '../messages/useMessageEvents';
import type { MessageRowsApi } from '../messages/useMessageRows';
import { errorMessageOr } from '../../shell/errorText';

export type MessageActionsIm = Pick<ImService, 'revokeChatMessage' | 'resolveFileDownloadSource'>;

export interface MessageMenuEvent {
  action: string;
  message: ChatMessage;
  conversationKind: string;
}

/** What the menu hands to others: the clipboard, the favourites service, the forward and delete dialogs. */
export interface MessageActionLinks {
  writeClipboard(text: string): Promise<void>;
  addFavorite(payload: FavoriteAddPayload): Promise<{ duplicated: boolean }>;
  openForwardMessageDialog(message: ChatMessage): void;
  requestMessageDeletion(messages: readonly ChatMessage[]): void;
  openMemberMuteDialog(message: ChatMessage): void;
  refreshGroupRole(conversationId: string): Promise<unknown>;
  scheduleConversationRefresh(delayMs?: number): void;
  logImageFavorite?(detail: Record<string, unknown>): void;
}

const kindOf = (value: string): 'c2c' | 'group' => (value === 'group' ? 'group' : 'c2c');

/** Reply and edit: the composer's two modes over a message. */
function createComposerModes({ state }: HomeContext) {
  function startReply(message: ChatMessage): void {
    state.editMessage = null;
    state.replyMessage = message;
  }

  function cancelReply(): void {
    state.replyMessage = null;
  }

  function startEditMessage(message: ChatMessage): void {
    state.replyMessage = null;
    state.editMessage = message;
    state.draft = message.text.trim();
  }

  /** Leaves edit mode; what was typed stays in the composer. */
  function cancelEditMessage(): void {
    state.editMessage = null;
  }

  return { startReply, cancelReply, startEditMessage, cancelEditMessage };
}

/** Multi-select: the chosen messages and the deletion of them all. */
function createMultiSelect({ state, toast }: HomeContext, links: MessageActionLinks) {
  const selectedMessages = computed(() => {
    const ids = new Set(state.selectedMessageIds);
    return state.currentMessages.filter((message) => ids.has(message.messageID));
  });

  function enterMultiSelect(message?: ChatMessage): void {
    state.replyMessage = null;
    state.editMessage = null;
    state.multiSelectMode = true;
    const id = message?.messageID.trim() ?? '';
    if (id !== '') state.selectedMessageIds = [id];
  }

  function exitMultiSelect(): void {
    state.multiSelectMode = false;
    state.selectedMessageIds = [];
  }

  function toggleMessageSelection(message: ChatMessage): void {
    if (!state.multiSelectMode) return;
    const id = message.messageID.trim();
    if (id === '') return;
    const ids = state.selectedMessageIds;
    state.selectedMessageIds = ids.includes(id) ? ids.filter((other) => other !== id) : [...ids, id];
  }

  function deleteSelectedMessages(): void {
    const messages = selectedMessages.value;
    if (messages.length === 0) {
      toast.info('请先选择要删除的消息');
      return;
    }
    links.requestMessageDeletion(messages);
  }

  return { selectedMessages, enterMultiSelect, exitMultiSelect, toggleMessageSelection, deleteSelectedMessages };
}

/** The menu entries that act on the message itself: copy, revoke and favourite, and the group role they may need. */
function createMessageEntries({ state, derived, toast }: HomeContext, im: MessageActionsIm, rows: MessageRowsApi, links: MessageActionLinks) {
  /** Owner or administrator of the open group that holds the message; told when not. */
  async function passesAdminCheck(message: ChatMessage, kind: 'c2c' | 'group'): Promise<boolean> {
    if (kind !== 'group') return false;
    const holdsMessage = () => derived.currentConversation.value?.id === message.conversationID.trim();
    const conversationGone = () => {
      toast.warning('请在当前群会话中执行该操作');
      return false;
    };
    if (!holdsMessage()) return conversationGone();
    await links.refreshGroupRole(message.conversationID.trim());
    // The role now read is that of whichever group is open; another may have been opened meanwhile.
    if (!holdsMessage()) return conversationGone();
    if (state.allowAdminActions) return true;
    toast.warning('仅群主或管理员可执行此操作');
    return false;
  }

  async function copyMessageText(message: ChatMessage): Promise<void> {
    const text = (message.text || message.previewText).trim();
    if (text === '') {
      toast.info('当前消息暂无可复制文本');
      return;
    }
    try {
      await links.writeClipboard(text);
      toast.success('已复制');
    } catch {
      toast.error('复制失败');
    }
  }

  async function revokeMessage(message: ChatMessage, kind: 'c2c' | 'group'): Promise<void> {
    const othersGroupMessage = kind === 'group' && !message.isSelf;
    if (othersGroupMessage && !(await passesAdminCheck(message, kind))) return;
    let recalled: ChatMessage | null;
    try {
      recalled = await im.revokeChatMessage(message, { adminRevoked: othersGroupMessage });
    } catch (error) {
      toast.error(errorMessageOr(error, '撤回消息失败'));
      return;
    }
    // The administrator road answers the changed record, whose marker the notice reads like every other client does.
    rows.markConversationMessageRevoked(recalled ?? message, kind);
    links.scheduleConversationRefresh(LIST_REFRESH_AFTER_MESSAGES_MS);
    toast.success('已撤回消息');
  }

  async function addMessageToFavorites(message: ChatMessage, kind: 'c2c' | 'group' = kindOf(message.kind)): Promise<void> {
    const elemType = toFavoriteElemType(message);
    if (!canFavoriteMessage(message) || elemType <= 0) {
      toast.info('当前消息暂不支持收藏');
      return;
    }
    const open = derived.currentConversation.value;
    const fileSource: FileDownloadSource | undefined = elemType === 6 ? await im.resolveFileDownloadSource(message) : undefined;
    const payload = buildFavoriteAddPayload(message, elemType, {
      conversationKind: kind,
      selfName: state.profileName,
      selfAvatar: state.profileAvatar,
      ...(open?.kind === 'c2c' ? { peerName: open.title } : {}),
      ...(fileSource ? { fileSource } : {}),
    });
    if (elemType === 3) {
      links.logImageFavorite?.({
        messageID: message.messageID,
        conversationID: message.conversationID,
        imageUrl: message.imageUrl,
        imageWidth: message.imageWidth,
        imageHeight: message.imageHeight,
        candidates: collectImageCandidates(message).candidates,
        chosen: chooseImageAddresses(message),
      });
    }
    const answer = await links.addFavorite(payload);
    if (answer.duplicated) toast.info('已收藏过');
    else toast.success('已收藏');
  }

  return { passesAdminCheck, copyMessageText, revokeMessage, addMessageToFavorites };
}

/** One menu entry picked: handed to the part that does it. */
function createMessageMenu(
  { toast }: HomeContext,
  links: MessageActionLinks,
  { passesAdminCheck, copyMessageText, revokeMessage, addMessageToFavorites }: ReturnType<typeof createMessageEntries>,
  { startReply, startEditMessage }: ReturnType<typeof createComposerModes>,
  { enterMultiSelect }: ReturnType<typeof createMultiSelect>,
) {
  async function handleMessageMenuAction(event: MessageMenuEvent): Promise<void> {
    const { message } = event;
    const kind = kindOf(event.conversationKind);
    switch (event.action) {
      case 'copy':
        return copyMessageText(message);
      case 'forward':
        return links.openForwardMessageDialog(message);
      case 'delete':
        return links.requestMessageDeletion([message]);
      case 'revoke':
        return revokeMessage(message, kind);
      case 'reply':
        return startReply(message);
      case 'favorite':
        try {
          await addMessageToFavorites(message, kind);
        } catch (error) {
          toast.error(errorMessageOr(error, '收藏失败'));
        }
        return;
      case 'addEmoji':
        toast.info('添加表情入口即将开放');
        return;
      case 'multiSelect':
        return enterMultiSelect(message);
      case 'mute':
        if (await passesAdminCheck(message, kind)) links.openMemberMuteDialog(message);
        return;
      case 'edit':
        if (await passesAdminCheck(message, kind)) startEditMessage(message);
        return;
      default:
        return;
    }
  }

  return handleMessageMenuAction;
}

/** The open group's side panel and its profile changes. */
function createGroupPanelActions({ state, derived }: HomeContext, links: MessageActionLinks) {
  /** The group side panel's members button; the profile pane gives way to it. */
  function toggleGroupSidebar(): void {
    if (derived.currentConversation.value?.kind !== 'group') return;
    if (state.userProfilePaneOpen) state.userProfilePaneOpen = false;
    state.groupSidebarOpen = !state.groupSidebarOpen;
  }

  function handleGroupProfileUpdated(): void {
    const open = derived.currentConversation.value;
    if (open?.kind === 'group') void links.refreshGroupRole(open.id);
  }

  return { toggleGroupSidebar, handleGroupProfileUpdated };
}

/** Reply, edit and multi-select, and the entries of a message's menu. */
export function useMessageActions(ctx: HomeContext, im: MessageActionsIm, rows: MessageRowsApi, links: MessageActionLinks) {
  const modes = createComposerModes(ctx);
  const select = createMultiSelect(ctx, links);
  const entries = createMessageEntries(ctx, im, rows, links);
  const handleMessageMenuAction = createMessageMenu(ctx, links, entries, modes, select);
  const groupPanel = createGroupPanelActions(ctx, links);

  return {
    selectedMessages: select.selectedMessages,
    startReply: modes.startReply,
    cancelReply: modes.cancelReply,
    startEditMessage: modes.startEditMessage,
    cancelEditMessage: modes.cancelEditMessage,
    enterMultiSelect: select.enterMultiSelect,
    exitMultiSelect: select.exitMultiSelect,
    toggleMessageSelection: select.toggleMessageSelection,
    copyMessageText: entries.copyMessageText,
    addMessageToFavorites: entries.addMessageToFavorites,
    handleMessageMenuAction,
    deleteSelectedMessages: select.deleteSelectedMessages,
    toggleGroupSidebar: groupPanel.toggleGroupSidebar,
    handleGroupProfileUpdated: groupPanel.handleGroupProfileUpdated,
  };
}

export type MessageActionsApi = ReturnType<typeof useMessageActions>;
