import type { ChatMessage, ImService } from '../../chat-service';
import type { HomeContext } from '../state/homeContext';
import { LIST_REFRESH_AFTER_MESSAGES_MS } from '../messages/useMessageEvents';
import type { MessageRowsApi } from '../messages/useMessageRows';
import { errorMessageOr } from '../../shell/errorText';

export type MessageDeletionIm = Pick<ImService, 'deleteChatMessages'>;

export interface MessageDeletionLinks {
  exitMultiSelect(): void;
  scheduleConversationRefresh(delayMs?: number): void;
}

/**
 * The confirmation of the main window's danger dialog and its message deletions: one pending
 * confirmation at a time, whose action runs while the dialog shows it busy.
 */
export function useMessageDeletion(ctx: HomeContext, im: MessageDeletionIm, rows: MessageRowsApi, links: MessageDeletionLinks) {
  const { state, toast } = ctx;

  function closeConfirmation(): void {
    state.confirmDialogOpen = false;
    state.confirmAction = null;
  }

  function cancelConfirmation(): void {
    if (state.confirmRunning) return;
    closeConfirmation();
    state.pendingDeleteMessages = [];
  }

  async function confirmPendingAction(): Promise<void> {
    const action = state.confirmAction;
    if (!action || state.confirmRunning) return;
    state.confirmRunning = true;
    try {
      await action();
    } finally {
      state.confirmRunning = false;
    }
  }

  async function deletePendingMessages(): Promise<void> {
    const messages = state.pendingDeleteMessages;
    if (messages.length === 0) return;
    const several = messages.length > 1;
    try {
      await im.deleteChatMessages([...messages]);
    } catch (error) {
      toast.error(errorMessageOr(error, several ? '批量删除失败' : '删除消息失败'));
      return;
    }
    for (const message of messages) rows.removeConversationMessage(message.conversationID, message.messageID);
    if (several) {
      links.exitMultiSelect();
      toast.success(`已删除 ${messages.length} 条消息`);
    } else toast.success('已删除消息');
    links.scheduleConversationRefresh(LIST_REFRESH_AFTER_MESSAGES_MS);
    closeConfirmation();
    state.pendingDeleteMessages = [];
  }

  function requestMessageDeletion(messages: readonly ChatMessage[]): void {
    const kept = messages.filter((message) => message.messageID.trim() !== '');
    if (kept.length === 0) {
      toast.info('请先选择要删除的消息');
      return;
    }
    state.pendingDeleteMessages = kept;
    if (kept.length > 1) {
      state.confirmTitle = '确认删除这些消息？';
      state.confirmMessage = `删除后将无法恢复，确定删除已选中的 ${kept.length} 条消息吗？`;
    } else {
      state.confirmTitle = '确认删除这条消息？';
      state.confirmMessage = '删除后将无法恢复，确定删除这条消息吗？';
    }
    state.confirmButtonText = '删除';
    state.confirmAction = deletePendingMessages;
    state.confirmDialogOpen = true;
  }

  return { requestMessageDeletion, cancelConfirmation, confirmPendingAction };
}
