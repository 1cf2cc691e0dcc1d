import type { ChatMessage } from '../../chat-service';
import type { HomeContext } from '../state/homeContext';
import { isMessage, releaseComposerTargets } from './composerTargets';
import { rowAfterAnswer } from './lateAnswers';
import { mergeModifiedMessage } from './messageModifications';
import { rankCopy } from './messageOrder';
import { mergeMessages } from './messageCache';
import type { MessageCacheApi } from './useMessageCache';
import { READ_RECEIPT_DELAY_MS } from './useMessageCache';
import { LIST_REFRESH_AFTER_MESSAGES_MS } from './useMessageEvents';

/** What the row operations need of the list: the debounced refresh. */
export interface MessageRowLinks {
  scheduleConversationRefresh(delayMs?: number): void;
}

/**
 * The only way the main window changes the message rows of a conversation: each operation
 * stores the conversation's cache entry back and republishes the open conversation's list.
 */
export function useMessageRows(ctx: HomeContext, cache: MessageCacheApi, links: MessageRowLinks) {
  const { state, im } = ctx;
  const noticeOf = (message: ChatMessage, kind: 'c2c' | 'group') => im.revokeNoticeOf(message, kind);

  function store(conversationId: string, messages: ChatMessage[], fields: { finished?: boolean; initialized?: boolean } = {}): void {
    cache.setMessageCache(conversationId, { ...cache.getMessageCache(conversationId), ...fields, messages });
    if (conversationId === state.currentConversationId.trim()) cache.showCachedMessages(conversationId);
  }

  function appendConversationMessage(conversationId: string, message: ChatMessage): void {
    const id = conversationId.trim();
    if (id === '') return;
    store(id, mergeMessages(cache.getMessageCache(id).messages, [message], 'append'), { finished: false, initialized: true });
    if (id === state.currentConversationId.trim()) {
      // The new row ends a search jump: its highlight goes once the row is on screen.
      void ctx
        .nextTick()
        .then(() => ctx.nextFrame())
        .then(() => {
          state.focusedMessageId = '';
        });
    }
    im.scheduleSendReadReceipts(cache.buildReadReceiptContext(), READ_RECEIPT_DELAY_MS);
    links.scheduleConversationRefresh(LIST_REFRESH_AFTER_MESSAGES_MS);
  }

  function upsertConversationMessage(conversationId: string, message: ChatMessage): void {
    const id = conversationId.trim();
    if (id === '') return;
    store(id, mergeMessages(cache.getMessageCache(id).messages, [message], 'append'));
  }

  /** The row of a message as the page holds it now, if it has one. */
  function findConversationMessage(conversationId: string, messageId: string): ChatMessage | undefined {
    return cache.getMessageCache(conversationId.trim()).messages.find((row) => row.messageID === messageId.trim());
  }

  function replaceRow(conversationId: string, row: ChatMessage): void {
    store(conversationId, cache.getMessageCache(conversationId).messages.map((held) => (held.messageID === row.messageID ? row : held)));
  }

  /**
   * An own request's answer about a message already shown. The copy of the cloud's latest change
   * stands: a recall or later edit the page received meanwhile outranks the answer, a deletion
   * keeps the row gone, and where the copies name no version the message is read again.
   */
  async function adoptRequestAnswer(conversationId: string, answer: ChatMessage): Promise<void> {
    const id = conversationId.trim();
    const outcome = rowAfterAnswer(findConversationMessage(id, answer.messageID), answer, noticeOf);
    if (outcome.kind === 'adopt') replaceRow(id, outcome.row);
    if (outcome.kind === 'read-again') await adoptCloudCopy(id, answer.messageID);
  }

  /** The message as the chat service holds it now over its row, unless the row holds a later change. */
  async function adoptCloudCopy(conversationId: string, messageId: string): Promise<void> {
    const id = conversationId.trim();
    const copy = await im.findMessage(messageId);
    const current = findConversationMessage(id, messageId);
    if (!copy || !current || rankCopy(current, copy) === 'older') return;
    replaceRow(id, mergeModifiedMessage(current, copy, noticeOf));
  }

  /** Stores `change` of the rows when a row with the message id exists; otherwise nothing. */
  function changeRowById(conversationId: string, messageId: string, change: (rows: readonly ChatMessage[], target: string) => ChatMessage[]): void {
    const id = conversationId.trim();
    const target = messageId.trim();
    if (id === '' || target === '') return;
    const rows = cache.getMessageCache(id).messages;
    if (rows.some((row) => row.messageID === target)) store(id, change(rows, target));
  }

  function patchConversationMessage(conversationId: string, messageId: string, transform: (row: ChatMessage) => ChatMessage): void {
    // A transform may give the row another id (a local row replaced by the sent message): one row per id stays.
    changeRowById(conversationId, messageId, (rows, target) => mergeMessages([], rows.map((row) => (row.messageID === target ? transform(row) : row)), 'append'));
  }

  function setConversationMessageStatus(conversationId: string, messageId: string, status: string): void {
    patchConversationMessage(conversationId, messageId, (row) => ({ ...row, status }));
  }

  function removeConversationMessage(conversationId: string, messageId: string): void {
    changeRowById(conversationId, messageId, (rows, target) => rows.filter((row) => row.messageID !== target));
    releaseComposerTargets(state, isMessage(conversationId, messageId));
  }

  /** The row of a recalled message, in the message's own conversation, reads the recall notice. */
  function markConversationMessageRevoked(message: ChatMessage, kind: 'c2c' | 'group'): void {
    const notice = im.revokeNoticeOf({ ...message, isRevoked: true }, kind);
    patchConversationMessage(message.conversationID, message.messageID, (row) => ({ ...row, isRevoked: true, text: notice, previewText: notice }));
    releaseComposerTargets(state, isMessage(message.conversationID, message.messageID));
  }

  return {
    appendConversationMessage,
    upsertConversationMessage,
    findConversationMessage,
    adoptRequestAnswer,
    adoptCloudCopy,
    patchConversationMessage,
    setConversationMessageStatus,
    removeConversationMessage,
    markConversationMessageRevoked,
  };
}

export type MessageRowsApi = ReturnType<typeof useMessageRows>;
