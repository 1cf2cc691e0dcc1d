import type { ConversationType, StoredMessage } from './records.js';

export interface ConversationAddress {
  type: ConversationType;
  /** The peer's user id or the group id. */
  target: string;
}

export function conversationIdOf(type: ConversationType, target: string): string {
  return `${type}${target}`;
}

export function parseConversationId(conversationID: string): ConversationAddress | null {
  if (conversationID.startsWith('C2C') && conversationID.length > 3) {
    return { type: 'C2C', target: conversationID.slice(3) };
  }
  if (conversationID.startsWith('GROUP') && conversationID.length > 5) {
    return { type: 'GROUP', target: conversationID.slice(5) };
  }
  return null;
}

/** The key of the stored conversation: one per pair of users, one per group. */
export function storageKeyOf(message: Pick<StoredMessage, 'conversationType' | 'from' | 'to'>): string {
  if (message.conversationType === 'GROUP') return `GROUP:${message.to}`;
  const pair = [message.from, message.to].sort();
  return `C2C:${pair[0]}|${pair[1]}`;
}

/** The conversation id under which the viewer sees the message. */
export function conversationIdFor(viewer: string, message: Pick<StoredMessage, 'conversationType' | 'from' | 'to'>): string {
  if (message.conversationType === 'GROUP') return conversationIdOf('GROUP', message.to);
  return conversationIdOf('C2C', message.from === viewer ? message.to : message.from);
}
