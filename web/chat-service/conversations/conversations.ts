import { resolveCustomMessageDisplay } from '../messages/custom-display';
import { isTypingStatusPayload } from '../messages/custom-payloads';
import { isForgedGroupTip } from '../messages/group-tips';
import { mergeLastMessageSource, resolveMessagePayloadRecord } from '../messages/message-source';
import {
  asRecord,
  firstPresent,
  firstPresentOf,
  isPresent,
  isRecord,
  isTruthy,
  pickFirstString,
  toNumber,
  toTrimmedText,
  type SdkRecord,
} from '../pickers/pickers';
import { resolveLastMessagePreviewBody, type ConversationKind, type PreviewContext } from '../messages/previews';
import { learnRecallOperators, recallOperatorsToLearn } from '../history/recall-operators';
import { isMessageMarkedRevoked } from '../messages/revoke';
import { isSelfMessage, resolveLastMessageSenderId } from '../pickers/sender';
import { errorMessageOf, readyInstance, type ServiceCore } from '../sdk/service-core';
import { decodePayloadData } from '../pickers/text';
import { resolveC2CUserIdFromConversationId, resolveGroupIdFromConversationId } from './conversation-ids';

export interface ConversationAtInfo {
  type: 'at-me' | 'at-all' | 'at-all-at-me';
  sequence: number;
}

/** One row of the conversation list. */
export interface ConversationItem {
  id: string;
  kind: ConversationKind;
  userId?: string;
  title: string;
  preview: string;
  previewBody: string;
  unread: number;
  pinned: boolean;
  muted: boolean;
  avatar: string;
  members?: number;
  sortTimeMs: number;
  atMe: boolean;
  atAll: boolean;
  atInfoList: ConversationAtInfo[];
  atInfoSynced: boolean;
  lastMessageType: string;
  lastMessageStatus: string;
  lastMessageIsSelf: boolean;
  lastMessagePeerRead: boolean;
  lastMessageIsRevoked: boolean;
  lastMessageSenderId: string;
  lastMessageSenderNick: string;
  lastMessageSenderNameCard: string;
  lastMessageFriendRemark: string;
  lastMessageIsWeakSignal: boolean;
}

export interface ConversationPage {
  list: ConversationItem[];
  nextCursor: string;
  finished: boolean;
  /** The chat service failed to deliver the page: it is empty and finished, but the list may go on. */
  failed?: true;
  /** The SDK answered before its sync of the list ended: the page is what it holds so far and may lack conversations. */
  partial?: true;
}

const SYSTEM_IDS = new Set(['@tim#system', 'c2c@tim#system', 'c2c_@tim#system']);

export function isSystemConversation(record: SdkRecord, id: string): boolean {
  if (toTrimmedText(record['type']) === '@TIM#SYSTEM') return true;
  const userProfile = asRecord(record['userProfile']);
  if (toTrimmedText(firstPresent(record['userID'], record['userId'], userProfile['userID'])) === '@TIM#SYSTEM') return true;
  return SYSTEM_IDS.has(id.trim().toLowerCase());
}

function isMuted(record: SdkRecord): boolean {
  const remind = toTrimmedText(firstPresentOf(record, ['messageRemindType', 'message_remind_type']));
  if (remind !== '') return remind !== 'AcceptAndNotify';
  const recvOpt = toNumber(record['recvOpt']);
  return Number.isFinite(recvOpt) && recvOpt !== 0;
}

function resolveSortTime(record: SdkRecord, lastMessage: SdkRecord): number {
  for (const value of [lastMessage['lastTime'], lastMessage['lastTimeStamp'], lastMessage['time'], record['lastMessageTimestamp'], record['orderkey']]) {
    const number = toNumber(value);
    if (Number.isFinite(number) && number > 0) return Math.floor(number < 1_000_000_000_000 ? number * 1000 : number);
  }
  return Date.now();
}

const AT_ORDER: Record<ConversationAtInfo['type'], number> = { 'at-all-at-me': 0, 'at-me': 1, 'at-all': 2 };

export function resolveConversationAtInfoList(record: SdkRecord): ConversationAtInfo[] {
  const list = Array.isArray(record['groupAtInfoList']) ? record['groupAtInfoList'] : [];
  const entries: ConversationAtInfo[] = [];
  for (const element of list) {
    if (!isRecord(element)) continue;
    let types = Array.isArray(element['atTypeArray'])
      ? [...new Set(element['atTypeArray'].map((value) => toNumber(value)).filter((value) => Number.isFinite(value) && value > 0))]
      : [];
    if (types.length === 0) {
      const single = toNumber(element['atType']);
      if (Number.isFinite(single) && single > 0) types = [single];
    }
    const me = types.some((type) => type === 1 || type === 3);
    const all = types.some((type) => type === 2 || type === 3);
    const sequenceValue = toNumber(firstPresentOf(element, ['messageSequence', 'sequence', 'seq', '__sequence']));
    const sequence = Number.isFinite(sequenceValue) ? sequenceValue : 0;
    if (me && all) entries.push({ type: 'at-all-at-me', sequence });
    else if (me) entries.push({ type: 'at-me', sequence });
    else if (all) entries.push({ type: 'at-all', sequence });
  }
  return entries
    .map((entry, index) => ({ entry, index }))
    .sort((left, right) => {
      const a = left.entry;
      const b = right.entry;
      if (a.sequence > 0 && b.sequence > 0 && a.sequence !== b.sequence) return a.sequence - b.sequence;
      return AT_ORDER[a.type] - AT_ORDER[b.type] || left.index - right.index;
    })
    .map(({ entry }) => entry);
}

/** One SDK conversation as a list row; null without an id and for the system conversation. */
export function normalizeConversation(conversation: unknown, context: PreviewContext): ConversationItem | null {
  const record = asRecord(conversation);
  const userProfile = asRecord(record['userProfile']);
  const groupProfile = asRecord(record['groupProfile']);
  const rawLast = asRecord(record['lastMessage']);
  const last = mergeLastMessageSource(rawLast);

  const id = toTrimmedText(firstPresent(record['conversationID'], record['conversationId']));
  if (id === '' || isSystemConversation(record, id)) return null;
  const kind: ConversationKind =
    toTrimmedText(record['type']).toUpperCase().includes('GROUP') || id.toUpperCase().startsWith('GROUP') || id.toLowerCase().startsWith('group_')
      ? 'group'
      : 'c2c';
  const userId = toTrimmedText(firstPresent(userProfile['userID'], record['userID'], record['userId'])) || resolveC2CUserIdFromConversationId(id);

  const title =
    pickFirstString(last, ['friendRemark']) ||
    pickFirstString(record, ['remark']) ||
    pickFirstString(userProfile, ['nick', 'nickName']) ||
    pickFirstString(groupProfile, ['name', 'groupName']) ||
    pickFirstString(record, ['showName', 'conversationName']) ||
    userId ||
    (kind === 'group' ? '群聊' : '会话');
  // A last message names neither its conversation nor its group; its recall notice and its call
  // record need them.
  const lastInConversation = withConversationOf(id, rawLast);
  const preview = resolveLastMessagePreviewBody(lastInConversation, kind, context);
  const unreadValue = toNumber(record['unreadCount']);
  const avatar =
    pickFirstString(userProfile, ['avatar', 'avatarUrl', 'faceUrl']) || pickFirstString(groupProfile, ['avatar', 'faceUrl']) || title.charAt(0).toUpperCase();
  const members = toNumber(firstPresent(groupProfile['memberCount'], record['groupMemberCount']));
  const atInfoList = resolveConversationAtInfoList(record);
  const payload = resolveMessagePayloadRecord(last);
  const lastData = decodePayloadData(firstPresent(payload['data'], payload['extension'], last['data']));
  const senderId = resolveLastMessageSenderId(last);
  const receipt = asRecord(last['readReceiptInfo']);

  const item: ConversationItem = {
    id,
    kind,
    title,
    preview,
    previewBody: preview,
    unread: Number.isFinite(unreadValue) && unreadValue > 0 ? unreadValue : 0,
    pinned: record['isPinned'] === true,
    muted: isMuted(record),
    avatar,
    sortTimeMs: resolveSortTime(record, rawLast),
    atMe: atInfoList.some((entry) => entry.type === 'at-me' || entry.type === 'at-all-at-me'),
    atAll: atInfoList.some((entry) => entry.type === 'at-all' || entry.type === 'at-all-at-me'),
    atInfoList,
    atInfoSynced: Array.isArray(record['groupAtInfoList']),
    lastMessageType: isForgedGroupTip(last, payload) ? '' : toTrimmedText(last['type']),
    lastMessageStatus: toTrimmedText(last['status']),
    lastMessageIsSelf: isOwnLastMessage(lastInConversation, last, payload, context, senderId),
    lastMessagePeerRead: isTruthy(firstPresent(last['isPeerRead'], receipt['isPeerRead'])),
    lastMessageIsRevoked: isMessageMarkedRevoked(last),
    lastMessageSenderId: senderId,
    lastMessageSenderNick: pickFirstString(last, ['nick', 'nickName', 'senderNick']),
    lastMessageSenderNameCard: pickFirstString(last, ['nameCard', 'senderNameCard']),
    lastMessageFriendRemark: toTrimmedText(firstPresent(last['friendRemark'], record['remark'])),
    lastMessageIsWeakSignal: toTrimmedText(last['type']) === 'TIMCustomElem' && isTypingStatusPayload(lastData),
  };
  if (userId !== '') item.userId = userId;
  if (Number.isFinite(members) && members > 0) item.members = members;
  return item;
}

export function normalizeConversationList(conversations: unknown, context: PreviewContext): ConversationItem[] {
  if (!Array.isArray(conversations)) return [];
  const items: ConversationItem[] = [];
  for (const conversation of conversations) {
    const item = normalizeConversation(conversation, context);
    if (item) items.push(item);
  }
  return items;
}

/** What a list's normaliser keeps of a conversation: its record as last read, and the row it gave. */
interface KnownConversation {
  readonly source: string;
  readonly item: ConversationItem | null;
}

/**
 * Normalises the lists the SDK pushes, which hold every conversation again for each change: a
 * record alike to the one last read under its id answers the row it gave then, so a new
 * message costs the normalising of its own conversation's row only. `readerKey` names what the
 * rows read beyond their records (who reads, what is known of groups' roles); when it changes,
 * every row is read again. A pushed list is the SDK's whole list, and what it lacks is
 * forgotten; a page of the list (`whole` false) leaves what is known of the others. `onRead`
 * hears each record that is read anew.
 */
export function pushedConversationNormaliser() {
  let known = new Map<string, KnownConversation>();
  let knownReader = '';

  return function normalizePushed(conversations: unknown, context: PreviewContext, readerKey: string, whole = true, onRead?: (record: unknown) => void): ConversationItem[] {
    if (!Array.isArray(conversations)) return [];
    const previous = readerKey === knownReader ? known : new Map<string, KnownConversation>();
    const next = whole ? new Map<string, KnownConversation>() : previous;
    const items: ConversationItem[] = [];
    for (const conversation of conversations) {
      const record = asRecord(conversation);
      const id = toTrimmedText(firstPresent(record['conversationID'], record['conversationId']));
      const source = JSON.stringify(record);
      const before = previous.get(id);
      let item: ConversationItem | null;
      if (before !== undefined && before.source === source) item = before.item;
      else {
        onRead?.(conversation);
        item = normalizeConversation(conversation, context);
      }
      if (id !== '') next.set(id, { source, item });
      if (item) items.push(item);
    }
    known = next;
    knownReader = readerKey;
    return items;
  };
}

export function emptyConversationPage(): ConversationPage {
  return { list: [], nextCursor: '', finished: true };
}

/** A page of the SDK's answer to `getConversationList`, its records read by `normalizeList`. */
export function readConversationPage(answer: unknown, normalizeList: (list: unknown[]) => ConversationItem[]): ConversationPage {
  const data = asRecord(asRecord(answer)['data']);
  const list = Array.isArray(data['conversationList']) ? data['conversationList'] : Array.isArray(data['list']) ? data['list'] : [];
  const nextCursor = toTrimmedText(firstPresent(data['nextReqMessageID'], data['nextSeq'], data['nextCursor']));
  const flag = firstPresent(data['isFinished'], data['finished']);
  const page: ConversationPage = {
    list: normalizeList(list),
    nextCursor,
    finished: typeof flag === 'boolean' ? flag : nextCursor === '',
  };
  if (data['isSyncCompleted'] === false) page.partial = true;
  return page;
}

function withConversationOf(conversationID: string, lastMessage: SdkRecord): SdkRecord {
  const named = pickFirstString(lastMessage, ['conversationID', 'conversationId']) !== '' || conversationID === '' ? lastMessage : { ...lastMessage, conversationID };
  return withGroupOf(conversationID, named);
}

/** A call record belongs to its caller, as its row in the history does; any other message to its sender. */
function isOwnLastMessage(message: SdkRecord, source: SdkRecord, payload: SdkRecord, context: PreviewContext, senderId: string): boolean {
  if (toTrimmedText(source['type']) === 'TIMCustomElem') {
    const display = resolveCustomMessageDisplay(payload, message, source, context);
    if (display.callingOwnerId !== '') return display.callingIsOutgoing;
  }
  return isSelfMessage(source, context, senderId);
}

function withGroupOf(conversationID: string, lastMessage: SdkRecord): SdkRecord {
  const groupID = resolveGroupIdFromConversationId(conversationID);
  return groupID === '' || pickFirstString(lastMessage, ['groupID', 'groupId']) !== '' ? lastMessage : { ...lastMessage, groupID };
}

/** The last messages of conversation records, each naming its group. */
export function lastMessagesOf(conversations: unknown): SdkRecord[] {
  if (!Array.isArray(conversations)) return [];
  return conversations.filter(isRecord).map((record) => withGroupOf(toTrimmedText(record['conversationID']), asRecord(record['lastMessage'])));
}

export interface ConversationListOptions {
  cursor?: string;
  count?: number;
}

export interface MutableConversationRef {
  conversationId: string;
  kind: 'c2c' | 'group';
  userId?: string | null;
}

/** What the conversation operations take: the service's face. */
export interface ConversationOperationsContext {
  readonly service: ServiceCore & {
    normalizeConversation(conversation: unknown): ConversationItem | null;
    /** Records of a page of the list, read as pushed lists are: those alike to the last read answer the rows they gave. */
    normalizeListedConversations(conversations: unknown[]): ConversationItem[];
  };
}

export async function getConversationList({ service }: ConversationOperationsContext, options: ConversationListOptions = {}): Promise<ConversationPage> {
  const tim = await readyInstance(service);
  if (!tim?.getConversationList) return emptyConversationPage();
  const cursor = toTrimmedText(options.cursor);
  const count = typeof options.count === 'number' && Number.isFinite(options.count) ? options.count : 40;
  try {
    const answer = await tim.getConversationList(cursor !== '' ? { nextReqMessageID: cursor, count } : { count });
    const list = asRecord(asRecord(answer)['data'])['conversationList'];
    service.noteGroupOwners(list);
    await learnRecallOperators(service, recallOperatorsToLearn(service, lastMessagesOf(list)));
    return readConversationPage(answer, (records) => service.normalizeListedConversations(records));
  } catch {
    return { ...emptyConversationPage(), failed: true };
  }
}

export async function getConversation({ service }: ConversationOperationsContext, conversationID: string): Promise<ConversationItem | null> {
  const id = toTrimmedText(conversationID);
  if (id === '') return null;
  const tim = await readyInstance(service);
  if (!tim?.getConversationProfile) return null;
  try {
    let answer: unknown;
    try {
      answer = await tim.getConversationProfile(id);
    } catch {
      answer = await tim.getConversationProfile({ conversationID: id });
    }
    const outer = asRecord(answer);
    const record = isPresent(outer['data']) ? asRecord(outer['data']) : outer;
    const conversation = isRecord(record['conversation']) ? record['conversation'] : isRecord(record['data']) ? record['data'] : record;
    return service.normalizeConversation(conversation);
  } catch (error) {
    service.warn('[imService] getConversationProfile failed', { conversationID: id, error: errorMessageOf(error) });
    return null;
  }
}

export async function pinConversation(service: ServiceCore, conversationID: string, pinned: boolean): Promise<void> {
  const id = toTrimmedText(conversationID);
  if (id === '') return;
  const tim = await readyInstance(service);
  if (!tim?.pinConversation) return;
  try {
    await tim.pinConversation({ conversationID: id, isPinned: pinned });
  } catch (error) {
    service.warn('[imService] pinConversation failed', { conversationId: id, pinned, error: errorMessageOf(error) });
  }
}

export async function setConversationMuted(service: ServiceCore, conversation: MutableConversationRef, muted: boolean): Promise<void> {
  const id = toTrimmedText(conversation.conversationId);
  if (id === '') return;
  if (!service.initialized && !(await service.init())) throw new Error('IM初始化失败');
  const types = service.sdkModule?.TYPES ?? {};
  const remindType = toTrimmedText(muted ? types['MSG_REMIND_ACPT_NOT_NOTE'] : types['MSG_REMIND_ACPT_AND_NOTE']) || (muted ? 'AcceptNotNotify' : 'AcceptAndNotify');
  const tim = service.tim;
  if (!tim?.setMessageRemindType) throw new Error('当前IM SDK不支持设置会话免打扰');
  try {
    if (conversation.kind === 'group') {
      const groupID = resolveGroupIdFromConversationId(id);
      if (groupID === '') throw new Error('missing group id');
      await tim.setMessageRemindType({ groupID, messageRemindType: remindType });
    } else {
      const userID = toTrimmedText(isPresent(conversation.userId) ? conversation.userId : resolveC2CUserIdFromConversationId(id));
      if (userID === '') throw new Error('missing user id');
      await tim.setMessageRemindType({ userIDList: [userID], messageRemindType: remindType });
    }
  } catch (error) {
    service.warn('[imService] setConversationMuted failed', { conversationId: id, muted, error: errorMessageOf(error) });
    throw new Error(muted ? '设置免打扰失败' : '取消免打扰失败');
  }
}

export function deleteConversation(service: ServiceCore, conversationID: string): Promise<void> {
  return conversationCall(service, 'deleteConversation', conversationID);
}

export function clearHistoryMessage(service: ServiceCore, conversationID: string): Promise<void> {
  return conversationCall(service, 'clearHistoryMessage', conversationID);
}

async function conversationCall(service: ServiceCore, method: 'deleteConversation' | 'clearHistoryMessage', conversationID: string): Promise<void> {
  const id = toTrimmedText(conversationID);
  if (id === '') return;
  const tim = await readyInstance(service);
  const call = tim?.[method];
  if (!tim || !call) return;
  try {
    await call.call(tim, id);
  } catch (error) {
    service.warn(`[imService] ${method} failed`, { conversationId: id, error: errorMessageOf(error) });
  }
}
