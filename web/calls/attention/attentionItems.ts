import { AppConfig } from '../../shell/config/appConfig';
import type { CallConversationType, CallMediaType } from '../service/callSession';

/** Attention entries: what the pop-up, the tray and the notifications tell the user about. */

export type AttentionKind = 'message' | 'calling' | 'friend-application' | 'group-application';
export type AttentionTargetType = 'conversation' | 'contact-panel';

export interface AttentionItem {
  /** One entry per key: a conversation id, or an application key. */
  conversationId: string;
  title: string;
  body: string;
  /** The message whose words `body` shows, so that its recall can take them out again. */
  messageId?: string;
  avatar: string;
  /** At least 1. */
  unread: number;
  /** Milliseconds since the epoch; newest first. */
  timestamp: number;
  kind: AttentionKind;
  targetType: AttentionTargetType;
  targetValue: string;
}

/** The desktop attention of a ringing call, as the attention centre sees it. */
export interface IncomingCallAttention {
  attentionId: string;
  title: string;
  subtitle: string;
  avatar: string;
  callType: CallMediaType;
  conversationType: CallConversationType;
  peerUserId?: string;
  groupId?: string;
}

/** The name and picture a conversation's row shows. */
export interface ConversationFace {
  title: string;
  avatar: string;
}

export interface AttentionUnreadSnapshot {
  conversationUnreadById: Record<string, number>;
  /**
   * The rows' names where they say more than the bare id: an entry made before its row came (a
   * new friend's first message, titled by the id) takes the row's name and picture.
   */
  conversationFaceById: Record<string, ConversationFace>;
  friendApplicationUnreadCount: number;
  groupApplicationUnreadCount: number;
}

export const MAX_POPUP_ITEMS = 4;

/** The whole part of an unread count, at least 1. */
export function unreadOf(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? Math.max(1, Math.floor(value)) : 1;
}

export function totalUnreadOf(items: readonly AttentionItem[]): number {
  return items.reduce((sum, item) => sum + unreadOf(item.unread), 0);
}

/** Newest first; entries of equal time keep their order. The first four stay. */
function newestFirst(items: AttentionItem[]): AttentionItem[] {
  return items
    .map((item, index) => ({ item, index }))
    .sort((a, b) => b.item.timestamp - a.item.timestamp || a.index - b.index)
    .map(({ item }) => item)
    .slice(0, MAX_POPUP_ITEMS);
}

/** New entries join the pending ones: a known key keeps its place and the larger count. */
export function mergePopupItems(pending: readonly AttentionItem[], incoming: readonly AttentionItem[]): AttentionItem[] {
  const merged = pending.map((item) => ({ ...item }));
  for (const item of incoming) {
    const index = merged.findIndex((entry) => entry.conversationId === item.conversationId);
    const unread = unreadOf(item.unread);
    if (index < 0) {
      merged.push({ ...item, unread });
      continue;
    }
    const { messageId: _oldBodyMessage, ...old } = merged[index]!;
    merged[index] = { ...old, ...item, unread: Math.max(unreadOf(old.unread), unread), timestamp: Math.max(old.timestamp, item.timestamp) };
  }
  return newestFirst(merged);
}

function countOf(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? Math.max(0, Math.floor(value)) : 0;
}

/** Pending entries against the current counts: a count of 0 removes an entry, any other sets it. */
export function reconcilePopupItems(pending: readonly AttentionItem[], snapshot: AttentionUnreadSnapshot): AttentionItem[] {
  const kept: AttentionItem[] = [];
  for (const item of pending) {
    if (item.kind === 'friend-application' || item.kind === 'group-application') {
      const count = countOf(item.kind === 'friend-application' ? snapshot.friendApplicationUnreadCount : snapshot.groupApplicationUnreadCount);
      if (count > 0) kept.push({ ...item, unread: Math.max(1, count) });
      continue;
    }
    const count = countOf(snapshot.conversationUnreadById[item.conversationId]);
    if (count <= 0) continue;
    const face = snapshot.conversationFaceById[item.conversationId];
    kept.push(face ? { ...item, title: face.title, avatar: face.avatar || item.avatar, unread: count } : { ...item, unread: count });
  }
  return newestFirst(kept);
}

/** The entries that show a message with its words as they read now (edited, or its recall notice). */
export function withMessageWords(items: readonly AttentionItem[], conversationId: string, messageId: string, words: string): AttentionItem[] {
  return items.map((item) => (messageId !== '' && item.conversationId === conversationId && item.messageId === messageId ? { ...item, body: words } : item));
}

export function sameItems(a: readonly AttentionItem[], b: readonly AttentionItem[]): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** Title and body of one system notification for a batch of entries. */
export function summarizeAttentionItems(items: readonly AttentionItem[]): { title: string; body: string } {
  if (items.length === 1) {
    const [only] = items as [AttentionItem];
    return { title: only.title || AppConfig.appTitlePrefix, body: only.body || '你收到一条新提醒' };
  }
  const total = totalUnreadOf(items);
  const all = (kind: AttentionKind) => items.length > 0 && items.every((item) => item.kind === kind);
  if (all('friend-application')) return { title: AppConfig.appTitlePrefix, body: total > 1 ? `你有 ${total} 条新的好友申请` : '你有一条新的好友申请' };
  if (all('group-application')) return { title: AppConfig.appTitlePrefix, body: total > 1 ? `你有 ${total} 条新的群申请` : '你有一条新的群申请' };
  return { title: AppConfig.appTitlePrefix, body: total > 1 ? `你有 ${total} 条新消息` : '你收到一条新消息' };
}
