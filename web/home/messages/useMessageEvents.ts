import type { ChatMessage } from '../../chat-service';
import { decodeTypingStatus, isTypingStatusPayload } from '../../chat-service/messages/custom-payloads';
import { isMessage, releaseComposerTargets } from './composerTargets';
import type { HomeContext } from '../state/homeContext';
import type { AttentionItem } from '../state/homeNeighbours';
import { mergeMessages } from './messageCache';
import { applyModifications } from './messageModifications';
import type { ConversationListApi } from '../list/useConversationList';
import { READ_RECEIPT_DELAY_MS, type MessageCacheApi } from './useMessageCache';

export const TYPING_HINT_MS = 6000;
export const LIST_REFRESH_AFTER_MESSAGES_MS = 80;

/** What a batch of received messages means for attention: the items and whether a tone is due. */
export interface ReceivedAttention {
  items: AttentionItem[];
  playTone: boolean;
}

export interface MessageEventHooks {
  /** The attention a batch raises, read from the rows before the list refresh. */
  buildReceivedAttention(messages: readonly ChatMessage[]): ReceivedAttention;
  /** Modified and recalled messages written into the caches. */
  applyMessageModifications(messages: readonly ChatMessage[]): void;
}

export function isTypingSignal(message: ChatMessage): boolean {
  return message.type.trim().toUpperCase().includes('CUSTOM') && isTypingStatusPayload(message.customData);
}

function isTypingStart(message: ChatMessage): boolean {
  return isTypingSignal(message) && decodeTypingStatus(message.customData)?.isTyping === true;
}

/** The words an attention entry shows for a message. */
export function attentionWordsOf(message: ChatMessage): string {
  return message.callingInfo?.content || message.previewText.trim();
}

/** The chat service's message callbacks: caches, the open conversation, the typing hint and the list. */
export function useMessageEvents(ctx: HomeContext, cache: MessageCacheApi, lists: ConversationListApi, hooks: MessageEventHooks) {
  const { state, im, neighbours } = ctx;
  let typingTimer: ReturnType<typeof setTimeout> | null = null;

  function clearTypingHint(): void {
    if (typingTimer !== null) clearTimeout(typingTimer);
    typingTimer = null;
    state.isPeerTyping = false;
  }

  function updatePeerTypingHint(messages: readonly ChatMessage[]): void {
    const open = ctx.derived.currentConversation.value;
    if (!open || open.kind === 'group' || open.id === '') {
      clearTypingHint();
      return;
    }
    const started = messages.some((message) => message.conversationID === open.id && !message.isSelf && isTypingStart(message));
    if (!started) return;
    state.isPeerTyping = true;
    if (typingTimer !== null) clearTimeout(typingTimer);
    typingTimer = setTimeout(() => {
      typingTimer = null;
      state.isPeerTyping = false;
    }, TYPING_HINT_MS);
  }

  function markOpenConversationRead(openId: string): void {
    void im.markConversationAsRead(openId).catch(() => undefined);
    im.scheduleSendReadReceipts(cache.buildReadReceiptContext(), READ_RECEIPT_DELAY_MS);
  }

  /** Back in front: what came into the open conversation meanwhile is read now. */
  function readOpenConversationWhenWatched(): void {
    const open = ctx.derived.currentConversation.value;
    if (!open || open.unread <= 0 || state.activeTab !== 'chats' || neighbours.attention.canUseSystemAttention) return;
    markOpenConversationRead(open.id);
  }

  function handleMessagesReceived(messages: ChatMessage[]): void {
    updatePeerTypingHint(messages);
    for (const message of messages) if (neighbours.calls.handleIncomingGroupCancelSignal(message)) break;

    const openId = state.currentConversationId.trim();
    const groups = new Map<string, ChatMessage[]>();
    for (const message of messages) {
      const id = message.conversationID.trim();
      if (id === '' || isTypingSignal(message)) continue;
      if (id !== openId && !cache.getMessageCache(id).initialized) continue;
      groups.set(id, [...(groups.get(id) ?? []), message]);
    }
    for (const [id, group] of groups) {
      const current = cache.getMessageCache(id);
      cache.setMessageCache(id, { ...current, messages: mergeMessages(current.messages, group, 'append'), finished: false, initialized: true });
    }
    if (openId !== '' && state.activeTab === 'chats' && groups.has(openId)) {
      cache.showCachedMessages(openId);
      // Behind other windows or in the tray nobody reads it: it stays unread, and so counted and
      // signed, until the window is back in front.
      if (!neighbours.attention.canUseSystemAttention) markOpenConversationRead(openId);
    }
    const attention = hooks.buildReceivedAttention(messages);
    lists.scheduleConversationRefresh(LIST_REFRESH_AFTER_MESSAGES_MS);
    if (neighbours.attention.canUseSystemAttention) neighbours.attention.notify(attention.items);
    else if (attention.playTone) neighbours.sound.play();
  }

  /**
   * A call record the page's own engine sent (an invitation, a cancel, a hang-up, a refusal), of
   * which the cloud gives this client no copy: it joins the caches that hold its conversation as
   * one's own message, unannounced; a copy the cloud does send later is the same row.
   */
  function handleOwnCallRecord(message: ChatMessage): void {
    const id = message.conversationID.trim();
    const openId = state.currentConversationId.trim();
    if (id === '' || message.messageID.trim() === '') return;
    if (id !== openId && !cache.getMessageCache(id).initialized) return;
    const current = cache.getMessageCache(id);
    cache.setMessageCache(id, { ...current, messages: mergeMessages(current.messages, [message], 'append'), finished: false, initialized: true });
    if (id === openId) cache.showCachedMessages(id);
    lists.scheduleConversationRefresh(LIST_REFRESH_AFTER_MESSAGES_MS);
  }

  /** Read marks of the peer: a message once read stays read and stops asking for a receipt. */
  function applyPeerReadUpdates(messages: readonly ChatMessage[]): void {
    const openId = state.currentConversationId.trim();
    const byConversation = new Map<string, Map<string, ChatMessage>>();
    for (const update of messages) {
      const id = update.conversationID.trim();
      if (id === '' || update.messageID === '') continue;
      if (id !== openId && !cache.getMessageCache(id).initialized) continue;
      const updates = byConversation.get(id) ?? new Map<string, ChatMessage>();
      updates.set(update.messageID, update);
      byConversation.set(id, updates);
    }
    let changedAny = false;
    for (const [id, updates] of byConversation) {
      const current = cache.getMessageCache(id);
      let changed = false;
      const next = current.messages.map((message) => {
        const update = updates.get(message.messageID);
        if (!update) return message;
        const isPeerRead = message.isPeerRead || update.isPeerRead;
        const needReadReceipt = isPeerRead ? false : message.needReadReceipt;
        if (isPeerRead === message.isPeerRead && needReadReceipt === message.needReadReceipt) return message;
        changed = true;
        return { ...message, isPeerRead, needReadReceipt, rawMessage: { ...message.rawMessage, ...update.rawMessage } };
      });
      if (!changed) continue;
      changedAny = true;
      cache.setMessageCache(id, { ...current, messages: next, initialized: true });
      if (id === openId) cache.showCachedMessages(id);
    }
    if (changedAny) lists.scheduleConversationRefresh(LIST_REFRESH_AFTER_MESSAGES_MS);
  }

  function handleMessagesUpdated(messages: ChatMessage[]): void {
    hooks.applyMessageModifications(messages);
    applyPeerReadUpdates(messages);
    for (const message of messages) {
      // Recalled or edited, the pop-up entry that shows this message must not keep its old words.
      const words = message.isRevoked ? im.revokeNoticeOf(message, message.kind === 'group' ? 'group' : 'c2c') : attentionWordsOf(message);
      if (words !== '') neighbours.attention.replaceMessageWords(message.conversationID.trim(), message.messageID.trim(), words);
    }
  }

  /** The user's own typing signal to the open one-to-one peer. */
  function sendTypingStatus(change: { conversationId?: unknown; userId?: unknown; isTyping?: unknown }): void {
    const conversationID = typeof change.conversationId === 'string' ? change.conversationId.trim() : '';
    const userID = typeof change.userId === 'string' ? change.userId.trim() : '';
    if (conversationID === '' || userID === '') return;
    void im.sendTypingStatusMessage({ conversationID, userID, isTyping: change.isTyping === true }).catch(() => undefined);
  }

  return { clearTypingHint, updatePeerTypingHint, handleMessagesReceived, handleOwnCallRecord, readOpenConversationWhenWatched, handleMessagesUpdated, applyPeerReadUpdates, sendTypingStatus };
}

export type MessageEventsApi = ReturnType<typeof useMessageEvents>;

/** Modified and recalled messages written into the caches that hold them; the list follows. */
export function applyCachedMessageModifications(ctx: HomeContext, cache: MessageCacheApi, lists: ConversationListApi) {
  return (messages: readonly ChatMessage[]): void => {
    if (messages.length === 0) return;
    const openId = ctx.state.currentConversationId.trim();
    const groups = new Map<string, ChatMessage[]>();
    for (const message of messages) {
      const id = message.conversationID.trim();
      if (id !== '') groups.set(id, [...(groups.get(id) ?? []), message]);
    }
    for (const [id, updates] of groups) {
      const current = cache.getMessageCache(id);
      const next = applyModifications(current.messages, updates, (message, kind) => ctx.im.revokeNoticeOf(message, kind));
      if (next === null) continue;
      for (const update of updates) if (update.isRevoked) releaseComposerTargets(ctx.state, isMessage(id, update.messageID));
      cache.setMessageCache(id, { ...current, messages: next, initialized: true });
      if (id === openId) cache.showCachedMessages(id);
    }
    lists.scheduleConversationRefresh(LIST_REFRESH_AFTER_MESSAGES_MS);
  };
}
