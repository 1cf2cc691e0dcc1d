import type { ChatMessage, ConversationAtInfo, ConversationItem, FriendEntry, GroupEntry } from '../../chat-service';
import { avatarInitial } from '../../shell/widgets/safeImageUrl';
import { wholeCountOf } from './wholeCount';

export type { ConversationAtInfo };

/**
 * One row of the chats list: the chat service's record with its time label and the peer's
 * online flag. A value: every change builds a new row.
 */
export interface ConversationListItem extends ConversationItem {
  /** Label of `sortTimeMs`, made when the row was built. */
  time: string;
  online: boolean;
}

export interface FriendListItem {
  id: string;
  userId: string;
  remark: string;
  nick: string;
  name: string;
  statusText: string;
  signature: string;
  online: boolean;
  avatar: string;
}

export interface GroupListItem {
  id: string;
  groupId: string;
  name: string;
  members: number;
  avatar: string;
}

export type FriendRemarkMap = ReadonlyMap<string, string>;

export const EMPTY_PREVIEW_TEXT = '[暂无消息]';
export const UNKNOWN_SENDER_NAME = '有人';
export const EMPTY_SIGNATURE_TEXT = '这家伙很懒,什么都没留下';
export const SYSTEM_SENDER_ID = '@TIM#SYSTEM';

const SYSTEM_ELEM_TYPES = new Set(['TIMGroupTipElem', 'TIMGroupSystemNoticeElem']);
const CUSTOM_ELEM_TYPE = 'TIMCustomElem';
const GROUP_CREATED_OR_DISMISSED = /(群聊|群组|社群).*(创建|解散)|创建群组|创建社群|解散群聊|解散群组|解散社群/;

/** The fields that describe the last message; a typing signal must not change them. */
const LAST_MESSAGE_FIELDS = [
  'preview',
  'previewBody',
  'unread',
  'sortTimeMs',
  'time',
  'lastMessageType',
  'lastMessageStatus',
  'lastMessageIsSelf',
  'lastMessagePeerRead',
  'lastMessageIsRevoked',
  'lastMessageSenderId',
  'lastMessageSenderNick',
  'lastMessageSenderNameCard',
  'lastMessageFriendRemark',
] as const satisfies readonly (keyof ConversationListItem)[];

/**
 * A system notice's preview carries no sender prefix. The text test is only believed for custom
 * content (where the group-created notice lives): a member's own text that mentions creating or
 * dismissing a group still shows who wrote it.
 */
export function isSystemTipPreview(lastMessageType: string, senderId: string, previewText: string): boolean {
  const type = lastMessageType.trim();
  if (SYSTEM_ELEM_TYPES.has(type)) return true;
  if (senderId.trim() === SYSTEM_SENDER_ID) return true;
  return type === CUSTOM_ELEM_TYPE && GROUP_CREATED_OR_DISMISSED.test(previewText.trim());
}

/** A conversation nobody has written in yet: its last-message record names neither a type nor a sender. */
function hasNoLastMessage(row: ConversationListItem): boolean {
  return row.lastMessageType.trim() === '' && row.lastMessageSenderId.trim() === '';
}

export function buildConversationPreview(row: ConversationListItem, remarks?: FriendRemarkMap): string {
  const body = row.previewBody.trim() || EMPTY_PREVIEW_TEXT;
  if (row.kind !== 'group' || row.lastMessageIsSelf || row.lastMessageIsRevoked || hasNoLastMessage(row)) return body;
  const sender = row.lastMessageSenderId.trim();
  if (isSystemTipPreview(row.lastMessageType, sender, body)) return body;
  const name =
    (sender !== '' ? (remarks?.get(sender) ?? '').trim() : '') ||
    row.lastMessageFriendRemark.trim() ||
    row.lastMessageSenderNameCard.trim() ||
    row.lastMessageSenderNick.trim() ||
    UNKNOWN_SENDER_NAME;
  return `${name}: ${body}`;
}

const twoDigits = (value: number) => String(value).padStart(2, '0');

export type ConversationTimeLabel = (timeMs: number) => string;

/**
 * Labels times against one "now": today's hour and minute, "昨天", else month and day. The day
 * boundaries are local midnights, worked out once for all the rows of a rebuild. The rows come
 * mostly in time order, so a label is kept with the span of times it stands for (its minute or
 * its day) and handed on to the next time inside that span; one date object serves every label.
 */
export function conversationTimeLabeler(nowMs: number = Date.now()): ConversationTimeLabel {
  const now = new Date(nowMs);
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  const tomorrow = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1).getTime();
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1).getTime();
  const date = new Date(nowMs);
  let spanStart = 0;
  let spanEnd = 0;
  let spanLabel = '';
  return (timeMs) => {
    const time = Number.isFinite(timeMs) && timeMs > 0 ? timeMs : nowMs;
    if (time >= spanStart && time < spanEnd) return spanLabel;
    if (time >= yesterday && time < today) {
      spanStart = yesterday;
      spanEnd = today;
      spanLabel = '昨天';
      return spanLabel;
    }
    date.setTime(time);
    if (time >= today && time < tomorrow) {
      spanStart = time - date.getSeconds() * 1000 - date.getMilliseconds();
      spanEnd = spanStart + 60_000;
      spanLabel = `${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}`;
      return spanLabel;
    }
    const day = date.getDate();
    spanLabel = `${twoDigits(date.getMonth() + 1)}-${twoDigits(day)}`;
    spanStart = date.setHours(0, 0, 0, 0);
    spanEnd = date.setDate(day + 1);
    return spanLabel;
  };
}

export function formatConversationTime(timeMs: number, nowMs: number = Date.now()): string {
  return conversationTimeLabeler(nowMs)(timeMs);
}

export function toConversationListItem(
  item: ConversationItem,
  label: ConversationTimeLabel = conversationTimeLabeler(),
  online = false,
): ConversationListItem {
  // Built as one literal, the optional fields added after it: spreading them in the middle of the
  // literal leaves the rows in a slow object shape that every later copy of a row pays for.
  const row: ConversationListItem = {
    id: item.id,
    kind: item.kind,
    title: item.title,
    preview: item.preview,
    previewBody: item.previewBody,
    time: label(item.sortTimeMs),
    unread: wholeCountOf(item.unread),
    pinned: item.pinned,
    muted: item.muted,
    online,
    avatar: item.avatar,
    sortTimeMs: item.sortTimeMs,
    atMe: item.atMe,
    atAll: item.atAll,
    atInfoList: item.atInfoList,
    atInfoSynced: item.atInfoSynced,
    lastMessageType: item.lastMessageType,
    lastMessageStatus: item.lastMessageStatus,
    lastMessageIsSelf: item.lastMessageIsSelf,
    lastMessagePeerRead: item.lastMessagePeerRead,
    lastMessageIsRevoked: item.lastMessageIsRevoked,
    lastMessageSenderId: item.lastMessageSenderId,
    lastMessageSenderNick: item.lastMessageSenderNick,
    lastMessageSenderNameCard: item.lastMessageSenderNameCard,
    lastMessageFriendRemark: item.lastMessageFriendRemark,
    lastMessageIsWeakSignal: item.lastMessageIsWeakSignal,
  };
  if (item.userId !== undefined) row.userId = item.userId;
  if (item.members !== undefined) row.members = item.members;
  row.preview = buildConversationPreview(row);
  return row;
}

function compareRows(a: ConversationListItem, b: ConversationListItem): number {
  if (a.pinned !== b.pinned) return a.pinned ? -1 : 1;
  if (a.sortTimeMs !== b.sortTimeMs) return b.sortTimeMs - a.sortTimeMs;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

export function sortConversationItems(rows: readonly ConversationListItem[]): ConversationListItem[] {
  return [...rows].sort(compareRows);
}

/**
 * The row keeps its @ markers when the chat service's record holds no @ list, or an empty one:
 * the cloud clears its list once the conversation is read, but a mention stays flagged until the
 * user jumps to it or its message has been on screen.
 */
export function shouldKeepAtInfo(old: ConversationListItem, rebuilt: ConversationListItem): boolean {
  return !rebuilt.atInfoSynced || (old.atInfoList.length > 0 && rebuilt.atInfoList.length === 0);
}

function withAtInfoOf(row: ConversationListItem, source: ConversationListItem): ConversationListItem {
  return { ...row, atMe: source.atMe, atAll: source.atAll, atInfoList: source.atInfoList, atInfoSynced: source.atInfoSynced };
}

function withLastMessageOf(row: ConversationListItem, source: ConversationListItem): ConversationListItem {
  const kept: Partial<Record<(typeof LAST_MESSAGE_FIELDS)[number], unknown>> = {};
  for (const field of LAST_MESSAGE_FIELDS) kept[field] = source[field];
  return { ...row, ...(kept as Partial<ConversationListItem>), lastMessageIsWeakSignal: true };
}

function rebuildFromOld(old: ConversationListItem, rebuilt: ConversationListItem): ConversationListItem {
  let row = shouldKeepAtInfo(old, rebuilt) ? withAtInfoOf(rebuilt, old) : rebuilt;
  if (rebuilt.lastMessageIsWeakSignal) row = withLastMessageOf(row, old);
  return row;
}

export function mergeConversationItems(current: readonly ConversationListItem[], items: readonly ConversationItem[]): ConversationListItem[] {
  if (items.length === 0) return [...current];
  const label = conversationTimeLabeler();
  const byId = new Map(current.map((row) => [row.id, row] as const));
  for (const item of items) {
    const rebuilt = toConversationListItem(item, label);
    const old = byId.get(rebuilt.id);
    if (!old) {
      byId.set(rebuilt.id, rebuilt);
      continue;
    }
    const merged = rebuildFromOld(old, { ...old, ...rebuilt, online: old.online });
    byId.set(merged.id, { ...merged, preview: buildConversationPreview(merged) });
  }
  return [...byId.values()].sort(compareRows);
}

export function replaceConversationItems(current: readonly ConversationListItem[], items: readonly ConversationItem[]): ConversationListItem[] {
  const label = conversationTimeLabeler();
  const oldById = new Map(current.map((row) => [row.id, row] as const));
  const onlineUsers = new Set(current.filter((row) => row.kind === 'c2c' && row.online && row.userId).map((row) => row.userId as string));
  const next = new Map<string, ConversationListItem>();
  for (const item of items) {
    const old = oldById.get(item.id);
    const online = old ? old.online : item.userId !== undefined && onlineUsers.has(item.userId);
    const rebuilt = toConversationListItem(item, label, online);
    let row = rebuilt;
    if (old) row = rebuildFromOld(old, rebuilt);
    else if (rebuilt.lastMessageIsWeakSignal) row = { ...rebuilt, preview: '', previewBody: '', unread: 0 };
    if (row !== rebuilt) row = { ...row, online, preview: buildConversationPreview(row) };
    next.set(row.id, row);
  }
  return [...next.values()].sort(compareRows);
}

export function consumeConversationAtInfo(rows: readonly ConversationListItem[], conversationId: string, info: ConversationAtInfo): ConversationListItem[] {
  return rows.map((row) => {
    if (row.id !== conversationId || row.kind !== 'group') return row;
    const index = row.atInfoList.findIndex((entry) => entry.type === info.type && Number(entry.sequence) === Number(info.sequence));
    const atInfoList = index < 0 ? row.atInfoList : row.atInfoList.filter((_, position) => position !== index);
    return {
      ...row,
      atInfoList,
      atMe: atInfoList.some((entry) => entry.type === 'at-me' || entry.type === 'at-all-at-me'),
      atAll: atInfoList.some((entry) => entry.type === 'at-all' || entry.type === 'at-all-at-me'),
      atInfoSynced: true,
    };
  });
}

function letterAvatar(avatar: string, name: string): string {
  const trimmed = avatar.trim();
  return trimmed !== '' ? trimmed : avatarInitial(name, '#');
}

export function toFriendListItem(entry: FriendEntry, previous?: FriendListItem): FriendListItem {
  const name = entry.remark || entry.nick || entry.userID;
  const signature = entry.signature.trim() || EMPTY_SIGNATURE_TEXT;
  return {
    id: `friend-${entry.userID}`,
    userId: entry.userID,
    remark: entry.remark,
    nick: entry.nick,
    name,
    statusText: signature,
    signature,
    online: previous?.online ?? false,
    avatar: letterAvatar(entry.avatar, name),
  };
}

export function toGroupListItem(entry: GroupEntry): GroupListItem {
  const name = entry.name.trim() || entry.groupID;
  const members = Number.isFinite(entry.memberCount) && entry.memberCount > 0 ? Math.floor(entry.memberCount) : 0;
  return { id: `group-${entry.groupID}`, groupId: entry.groupID, name, members, avatar: letterAvatar(entry.avatar, name) };
}

export function buildFriendRemarkMap(friends: readonly (FriendEntry | FriendListItem)[]): Map<string, string> {
  const remarks = new Map<string, string>();
  for (const friend of friends) {
    const userId = 'userID' in friend ? friend.userID : friend.userId;
    const remark = friend.remark.trim();
    if (userId && remark !== '') remarks.set(userId, remark);
  }
  return remarks;
}

export type CachedLastMessageFields = Pick<
  ConversationListItem,
  | 'previewBody'
  | 'lastMessageType'
  | 'lastMessageIsSelf'
  | 'lastMessageIsRevoked'
  | 'lastMessageSenderId'
  | 'lastMessageSenderNick'
  | 'lastMessageSenderNameCard'
  | 'lastMessageFriendRemark'
>;

export function previewFromCachedMessages(
  _row: ConversationListItem,
  remarks: FriendRemarkMap,
  messages: readonly ChatMessage[],
): CachedLastMessageFields | null {
  for (let index = messages.length - 1; index >= 0; index -= 1) {
    const message = messages[index] as ChatMessage;
    const text = message.previewText.trim() || message.text.trim();
    if (text === '') continue;
    const sender = message.from.trim();
    return {
      previewBody: text,
      lastMessageType: message.type,
      lastMessageIsSelf: message.isSelf,
      lastMessageIsRevoked: message.isRevoked,
      lastMessageSenderId: sender,
      lastMessageSenderNick: message.nick,
      lastMessageSenderNameCard: message.nameCard,
      lastMessageFriendRemark: remarks.get(sender) ?? '',
    };
  }
  return null;
}

/** Friend rows by user id, for decorating many rows at once. */
export function indexFriendRows(friends: readonly FriendListItem[]): Map<string, FriendListItem> {
  return new Map(friends.map((friend) => [friend.userId, friend] as const));
}

function sameAtInfo(a: readonly ConversationAtInfo[], b: readonly ConversationAtInfo[]): boolean {
  return a.length === b.length && a.every((entry, index) => entry.type === b[index]?.type && entry.sequence === b[index]?.sequence);
}

/** Whether two rows show the same: each field alike, the @ entries by value. */
function sameRow(a: ConversationListItem, b: ConversationListItem): boolean {
  const keys = Object.keys(b) as (keyof ConversationListItem)[];
  if (keys.length !== Object.keys(a).length) return false;
  return keys.every((key) => (key === 'atInfoList' ? sameAtInfo(a.atInfoList, b.atInfoList) : a[key] === b[key]));
}

/**
 * The rows as `next` has them, where each row that shows what its copy in `previous` showed is
 * that copy, and `previous` itself when no row changed and none moved: the chat service hands
 * over its whole list again for each change, and rows rebuilt alike would each render again.
 */
export function keepUnchangedRows(previous: readonly ConversationListItem[], next: readonly ConversationListItem[]): ConversationListItem[] {
  const previousById = new Map(previous.map((row) => [row.id, row] as const));
  let moved = previous.length !== next.length;
  const rows = next.map((row, index) => {
    const before = previousById.get(row.id);
    const kept = before !== undefined && sameRow(before, row) ? before : row;
    if (kept !== previous[index]) moved = true;
    return kept;
  });
  return moved ? rows : (previous as ConversationListItem[]);
}

/**
 * Friend names and avatars on one-to-one rows, the cached last message where the chat service
 * gave no summary, and the preview with remarks. Answers the same row when nothing changed.
 */
export function decorateConversationRow(
  row: ConversationListItem,
  remarks: FriendRemarkMap,
  friends: ReadonlyMap<string, FriendListItem>,
  messages: readonly ChatMessage[],
): ConversationListItem {
  let next = row;
  if (row.kind === 'c2c' && row.userId) {
    const remark = remarks.get(row.userId);
    const friend = friends.get(row.userId);
    if (remark || friend) {
      next = {
        ...next,
        title: (friend?.name || remark || next.title) as string,
        avatar: friend?.avatar || next.avatar,
      };
    }
  }
  if (next.previewBody.trim() === '' && messages.length > 0) {
    const fields = previewFromCachedMessages(next, remarks, messages);
    if (fields) next = { ...next, ...fields };
  }
  const preview = buildConversationPreview(next, remarks);
  if (preview !== next.preview) next = { ...next, preview };
  return next === row || !sameRow(row, next) ? next : row;
}
