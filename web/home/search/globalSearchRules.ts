import { groupIdOfConversation, type ChatMessage, type CloudGroupHit, type CloudMessageHit, type CloudUserHit } from '../../chat-service';
import type { ConversationListItem, FriendListItem, GroupListItem } from '../state/conversationRows';

export interface SearchLists {
  conversations: readonly ConversationListItem[];
  friends: readonly FriendListItem[];
  groups: readonly GroupListItem[];
}

/** One message hit as the list shows it; keyed by conversation and message id. */
export interface MessageSearchItem {
  conversationID: string;
  messageCount: number;
  message: ChatMessage;
}

export interface SearchConversationTarget {
  conversationId: string;
  kind: 'c2c' | 'group';
  title: string;
  avatar: string;
  userId?: string;
  members?: number;
}

export interface SearchMessageTarget extends SearchConversationTarget {
  keyword: string;
  message: ChatMessage;
}

export interface HighlightSegment {
  text: string;
  highlighted: boolean;
}

/** Whether the text holds the keyword, letter case ignored; the keyword is plain text, never a pattern. */
export function textMatches(text: string | undefined, keyword: string): boolean {
  const needle = keyword.trim().toLowerCase();
  return needle !== '' && (text ?? '').trim().toLowerCase().includes(needle);
}

/** The text cut at every occurrence of the keyword, letter case ignored, in text order. */
export function highlightSegments(text: string, keyword: string): HighlightSegment[] {
  const needle = keyword.trim().toLowerCase();
  if (text === '' || needle === '') return [{ text, highlighted: false }];
  const segments: HighlightSegment[] = [];
  let plainStart = 0;
  let index = 0;
  while (index <= text.length - needle.length) {
    if (text.slice(index, index + needle.length).toLowerCase() === needle) {
      if (index > plainStart) segments.push({ text: text.slice(plainStart, index), highlighted: false });
      segments.push({ text: text.slice(index, index + needle.length), highlighted: true });
      index += needle.length;
      plainStart = index;
    } else index += 1;
  }
  if (plainStart < text.length) segments.push({ text: text.slice(plainStart), highlighted: false });
  return segments;
}

const friendOf = (lists: SearchLists, userId: string) => lists.friends.find((row) => row.userId === userId);
const groupOf = (lists: SearchLists, groupId: string) => lists.groups.find((row) => row.groupId === groupId);

export function contactHitName(hit: Pick<CloudUserHit, 'userID' | 'nick'>, lists: SearchLists): string {
  const friend = friendOf(lists, hit.userID);
  return friend?.remark.trim() || friend?.name.trim() || hit.nick.trim() || '未设置昵称';
}

export function contactHitSignature(hit: CloudUserHit, lists: SearchLists): string {
  return friendOf(lists, hit.userID)?.signature.trim() || hit.selfSignature.trim();
}

/** Cloud users stay only when they are friends and the keyword is in their name, signature or nickname. */
export function keepFriendHit(hit: CloudUserHit, keyword: string, lists: SearchLists): boolean {
  if (!friendOf(lists, hit.userID)) return false;
  return [contactHitName(hit, lists), contactHitSignature(hit, lists), hit.nick].some((text) => textMatches(text, keyword));
}

export function groupHitName(hit: CloudGroupHit, lists: SearchLists): string {
  return groupOf(lists, hit.groupID)?.name.trim() || hit.name.trim();
}

/** Cloud groups stay only when the user belongs to them and the keyword is in their name or introduction. */
export function keepGroupHit(hit: CloudGroupHit, keyword: string, lists: SearchLists): boolean {
  if (!groupOf(lists, hit.groupID)) return false;
  return [groupHitName(hit, lists), hit.name, hit.introduction].some((text) => textMatches(text, keyword));
}

/** The list with each new record put in place of the listed one with its key, else last. */
export function mergeByKey<T>(listed: readonly T[], incoming: readonly T[], keyOf: (item: T) => string): T[] {
  const merged = [...listed];
  for (const item of incoming) {
    const at = merged.findIndex((old) => keyOf(old) === keyOf(item));
    if (at >= 0) merged[at] = item;
    else merged.push(item);
  }
  return merged;
}

export const messageItemKey = (item: MessageSearchItem) => `${item.conversationID}::${item.message.messageID}`;

export function messageItemsOf(hits: readonly CloudMessageHit[]): MessageSearchItem[] {
  return hits.flatMap((hit) => hit.messageList.map((message) => ({ conversationID: hit.conversationID, messageCount: hit.messageCount, message })));
}

/** Listed and new items combined by key (the later wins), those without a message id dropped, newest first. */
export function mergeMessageItems(listed: readonly MessageSearchItem[], incoming: readonly MessageSearchItem[]): { items: MessageSearchItem[]; added: string[] } {
  const byKey = new Map<string, MessageSearchItem>();
  for (const item of [...listed, ...incoming]) {
    const key = messageItemKey(item);
    if (!key.endsWith('::')) byKey.set(key, item);
  }
  const before = new Set(listed.map(messageItemKey));
  const items = [...byKey.values()].sort((a, b) => b.message.timestampMs - a.message.timestampMs);
  return { items, added: items.map(messageItemKey).filter((key) => !before.has(key)) };
}

export function searchConversationTitle(conversationId: string, lists: SearchLists): string {
  const row = lists.conversations.find((item) => item.id === conversationId);
  if (row?.title.trim()) return row.title.trim();
  if (conversationId.startsWith('C2C')) {
    const friend = friendOf(lists, conversationId.slice(3));
    return friend?.remark.trim() || friend?.name.trim() || '联系人';
  }
  if (conversationId.startsWith('GROUP')) return groupOf(lists, groupIdOfConversation({ id: conversationId, kind: 'group' }))?.name.trim() || '群聊';
  return '聊天记录';
}

const twoDigits = (value: number) => String(value).padStart(2, '0');

/** Month-day and hour:minute of a hit, empty without a time. */
export function hitTimeLabel(timestampMs: number): string {
  if (!Number.isFinite(timestampMs) || timestampMs <= 0) return '';
  const date = new Date(timestampMs);
  return `${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())} ${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}`;
}

export function hitCountLine(count: number, conversationMode: boolean): string {
  if (conversationMode) return `共找到 ${count} 条相关记录`;
  return count > 1 ? `${count} 条相关记录` : '1 条相关记录';
}

/** The snippet of a message hit: in groups the sender first, then the text, else its preview. */
export function messageHitSnippet(message: ChatMessage): string {
  const body = message.text.trim() || message.previewText.trim() || '[消息]';
  if (message.kind !== 'group') return body;
  const sender = message.nameCard.trim() || message.nick.trim();
  return sender === '' ? body : `${sender}: ${body}`;
}

export function hitInitial(name: string): string {
  const first = Array.from(name.trim())[0];
  return first ? first.toUpperCase() : '#';
}
