import { extractEventMessageList, type ChatMessage } from '../messages/chat-message';
import {
  normalizeBlacklistUserIds,
  normalizeFriendApplicationSnapshot,
  normalizeFriendList,
  normalizeGroupApplicationSnapshot,
  normalizeGroupList,
  normalizeProfileList,
  normalizeUserStatusList,
  resolveGroupIdFromPayload,
  type GroupEntry,
} from '../contacts/contact-records';
import type { ConversationItem } from '../conversations/conversations';
import type { DiagnosticBudget } from '../sdk/diagnostics';
import { parseGroupOngoingCallFromGroupAttributes, readGroupAttributes } from '../groups/group-records';
import { GROUP_TIP, resolveGroupTipOperationType } from '../messages/group-tips';
import { debugMessageModifiedPayload, debugMessageRevokedPayload, debugReceivedRevokeLikePayload } from '../messages/message-diagnostics';
import { mergeLastMessageSource, resolveMessagePayloadRecord } from '../messages/message-source';
import { asRecord, firstPresent, isPresent, isRecord, pickFirstString, toNumber, toTrimmedText } from '../pickers/pickers';
import { mergeGroupTipSource } from '../messages/previews';
import { learnRecallOperators, recallOperatorsToLearn } from '../history/recall-operators';
import { forgetSdkReady, noteSdkReady, type SdkReadinessContext } from '../sdk/sdk-readiness';
import type { ChatSdkInstance, SdkEvent } from '../sdk/sdk-types';
import { errorMessageOf, type ServiceCore } from '../sdk/service-core';
import type { ServiceListeners } from './service-listeners';
import { normalizeTotalUnreadFromEvent } from '../conversations/unread';
import { frameHandOffs, latestOnceAFrame, type LatestOnceAFrame } from './latest-once-a-frame';

export const KICKED_EVENT = 'vk:im-kicked';
export const KICKED_REASON = '您的账号在别的地方登录，本机已下线';
const REFUSED_SIGNATURE_CODES = new Set([70001, 70002]);
/** Tip operations that change a group's admins, profile or muting; group panes reload on them. */
const ANNOUNCED_TIP_TYPES: ReadonlySet<number> = new Set([
  GROUP_TIP.adminSet,
  GROUP_TIP.adminRemoved,
  GROUP_TIP.profileChanged,
  GROUP_TIP.memberProfileChanged,
  GROUP_TIP.memberMuted,
  GROUP_TIP.memberUnmuted,
]);

export interface ImKickedDetail {
  reason: string;
}

/** The service's face that the SDK's events read and change. */
export interface EventService extends ServiceCore {
  loggedIn: boolean;
  conversationListSynced: boolean;
  eventsBound: boolean;
  noteGroupOwners(records: unknown): void;
  normalizeReceivedMessages(payload: unknown): ChatMessage[];
  normalizePushedConversationList(conversations: unknown): ConversationItem[];
  getTotalUnreadCount(): Promise<number>;
  notifyGroupProfileUpdated(groupID: string): void;
}

/** What turning the SDK's events into the views' callbacks takes. */
export interface ServiceEventContext {
  readonly service: EventService;
  readonly listeners: ServiceListeners;
  readonly readiness: SdkReadinessContext;
  readonly diagnostics: DiagnosticBudget;
  dispatchEvent(event: Event): void;
}

export type SdkEventHandlers = readonly [string, (event: SdkEvent) => void][];

/** The fixed handlers of one service, by the SDK's event keys; the same functions come off on retiring. */
export function createEventHandlers(context: ServiceEventContext): SdkEventHandlers {
  const { service, listeners } = context;
  const handOffs = frameHandOffs();
  const listPushes = latestOnceAFrame<PushedList>((push) => handOnPushedList(context, push), handOffs);
  const unreadTotals = latestOnceAFrame<PushedTotal>((push) => handOnTotalUnread(context, push), handOffs);
  const sync: SyncPushes = { firstHandedOn: false };
  return [
    ['SDK_READY', () => noteSdkReady(context.readiness)],
    ['SDK_NOT_READY', () => onSdkNotReady(context, [listPushes, unreadTotals], sync)],
    ['CONVERSATION_LIST_UPDATED', (event) => onConversationListUpdated(context, listPushes, sync, event)],
    ['TOTAL_UNREAD_MESSAGE_COUNT_UPDATED', (event) => unreadTotals.push({ epoch: service.sessionEpoch, event })],
    ['PROFILE_UPDATED', (event) => onProfileUpdated(context, event)],
    ['USER_STATUS_UPDATED', (event) => onUserStatusUpdated(context, event)],
    ['FRIEND_LIST_UPDATED', (event) => listeners.friendListUpdated?.(normalizeFriendList(event))],
    ['FRIEND_APPLICATION_LIST_UPDATED', (event) => listeners.friendApplicationUpdated?.(normalizeFriendApplicationSnapshot(event))],
    ['GROUP_LIST_UPDATED', (event) => onGroupListUpdated(context, event)],
    ['GROUP_ATTRIBUTES_UPDATED', (event) => onGroupAttributesUpdated(context, event)],
    ['GROUP_APPLICATION_LIST_UPDATED', (event) => listeners.groupApplicationUpdated?.(normalizeGroupApplicationSnapshot(event))],
    ['BLACKLIST_UPDATED', (event) => listeners.blacklistUpdated?.({ userIDs: normalizeBlacklistUserIds(event) })],
    ['MESSAGE_RECEIVED', (event) => onMessageReceived(context, event)],
    ['MESSAGE_MODIFIED', (event) => onMessageModified(context, event)],
    ['MESSAGE_REVOKED', (event) => onMessageRevoked(context, event)],
    ['MESSAGE_READ_BY_PEER', (event) => listeners.messageUpdated?.(service.normalizeReceivedMessages(event))],
    ['MESSAGE_READ_RECEIPT_RECEIVED', (event) => onReadReceiptReceived(context, event)],
    ['KICKED_OUT', () => onKicked(context)],
    ['ERROR', (event) => onTimError(context, event)],
  ];
}

export function bindEvents(service: EventService, handlers: SdkEventHandlers): void {
  const sdk = service.sdkModule;
  const tim = service.tim;
  if (service.eventsBound || !sdk || !tim) return;
  try {
    for (const [key, handler] of handlers) {
      const name = sdk.EVENT[key];
      if (typeof name !== 'string' || name === '') continue;
      if (!tim.on) throw new Error('the chat SDK offers no on()');
      tim.on(name, handler);
    }
    service.warn('[imService] bound message mutation events', {
      messageReceived: sdk.EVENT['MESSAGE_RECEIVED'],
      messageModified: sdk.EVENT['MESSAGE_MODIFIED'],
      messageRevoked: sdk.EVENT['MESSAGE_REVOKED'],
    });
    service.eventsBound = true;
  } catch (error) {
    service.warn('[imService] binding SDK events failed', { error: errorMessageOf(error) });
  }
}

export function unbindEvents(service: EventService, handlers: SdkEventHandlers, tim: ChatSdkInstance): void {
  for (const [key, handler] of handlers) {
    const name = service.sdkModule?.EVENT[key];
    if (typeof name === 'string' && name !== '') tim.off?.(name, handler);
  }
}

/**
 * A peer's read receipt comes as message ids with the read state, which the SDK has already put on
 * the messages it holds: those messages go to the views as updates, as a read-by-peer does.
 */
function onReadReceiptReceived({ service, listeners }: ServiceEventContext, event: SdkEvent): void {
  const findMessage = service.tim?.findMessage as ((messageID: string) => unknown) | undefined;
  if (!findMessage || !Array.isArray(event?.data)) return;
  const messages = event.data
    .map((receipt) => asRecord(receipt)['messageID'])
    .filter((id): id is string => typeof id === 'string' && id !== '')
    .map((id) => findMessage.call(service.tim, id))
    .filter((message) => message !== null && message !== undefined);
  if (messages.length > 0) listeners.messageUpdated?.(service.normalizeReceivedMessages(messages));
}

function onSdkNotReady({ service, readiness }: ServiceEventContext, waiting: readonly { drop(): void }[], sync: SyncPushes): void {
  for (const pushes of waiting) pushes.drop();
  sync.firstHandedOn = false;
  service.loggedIn = false;
  service.conversationListSynced = false;
  forgetSdkReady(readiness);
}

/** The SDK's whole conversation list as one push gave it, and the session it came in. */
interface PushedList {
  readonly epoch: number;
  readonly list: unknown[];
  readonly syncing: boolean;
}

/** Whether a session's sync has handed on a list yet. */
interface SyncPushes {
  firstHandedOn: boolean;
}

/**
 * Each push carries the SDK's whole list, and a text into the open conversation brings two (its
 * arrival, then the conversation marked read), so under a burst of texts the views get only the
 * latest push of each frame. The first push of a session's sync goes at once, as the list it
 * brings is the first the user sees; the push that ends the sync too, with its report.
 */
function onConversationListUpdated(context: ServiceEventContext, listPushes: LatestOnceAFrame<PushedList>, sync: SyncPushes, event: SdkEvent): void {
  const { service, listeners } = context;
  const data = event?.data;
  const record = asRecord(data);
  const list = Array.isArray(data) ? data : Array.isArray(record['conversationList']) ? record['conversationList'] : Array.isArray(record['list']) ? record['list'] : [];
  service.noteGroupOwners(list);
  const synced = isPresent(event?.['isSyncCompleted']) ? event['isSyncCompleted'] : record['isSyncCompleted'];
  const push = { epoch: service.sessionEpoch, list, syncing: synced === false };
  const endsSync = synced === true;
  if (!endsSync && !(synced === false && !sync.firstHandedOn)) {
    listPushes.push(push);
    return;
  }
  listPushes.drop();
  sync.firstHandedOn = true;
  handOnPushedList(context, push);
  if (!endsSync) return;
  service.conversationListSynced = true;
  listeners.conversationSyncCompleted?.();
}

/**
 * A push of a session since ended is nobody's list now. The session, not the instance, tells: the
 * vendor's `create` answers the retired object again, so a push waiting for its frame across a
 * sign-out and a quick sign-in would otherwise reach the next account's views.
 */
function isCurrentSession(service: EventService, epoch: number): boolean {
  return epoch === service.sessionEpoch && service.eventsBound;
}

function handOnPushedList({ service, listeners }: ServiceEventContext, { epoch, list, syncing }: PushedList): void {
  if (!isCurrentSession(service, epoch)) return;
  listeners.conversationsChanged?.(service.normalizePushedConversationList(list), syncing);
}

/** A total-unread event and the session it came in. */
interface PushedTotal {
  readonly epoch: number;
  readonly event: SdkEvent;
}

/**
 * The total moves up with each text into the open conversation and back down with its read mark,
 * and the tray and the title follow it; so the views get only the latest total of each frame.
 */
function handOnTotalUnread({ service, listeners }: ServiceEventContext, { epoch, event }: PushedTotal): void {
  if (!isCurrentSession(service, epoch)) return;
  const count = normalizeTotalUnreadFromEvent(event);
  if (count !== null) {
    listeners.totalUnreadChanged?.(count);
    return;
  }
  void service.getTotalUnreadCount().then((total) => {
    if (isCurrentSession(service, epoch)) listeners.totalUnreadChanged?.(total);
  });
}

function onProfileUpdated({ service, listeners }: ServiceEventContext, event: SdkEvent): void {
  const profiles = normalizeProfileList(event);
  if (profiles.length > 0) listeners.profilesUpdated?.(profiles);
  if (profiles.length === 0 || profiles.some((profile) => profile.userID === service.loginUserId)) {
    listeners.selfProfileUpdated?.();
    for (const listener of [...listeners.selfProfileUpdatedListeners]) listener();
  }
}

function onUserStatusUpdated({ listeners }: ServiceEventContext, event: SdkEvent): void {
  const statuses = normalizeUserStatusList(event);
  if (statuses.length > 0) listeners.userStatusUpdated?.(statuses);
}

function onGroupListUpdated({ service, listeners }: ServiceEventContext, event: SdkEvent): void {
  service.noteGroupOwners(event?.data);
  const groups = normalizeGroupList(event);
  listeners.groupListUpdated?.(groups);
  for (const listener of [...listeners.groupListUpdatedListeners]) listener(groups);
}

function onGroupAttributesUpdated({ service, listeners }: ServiceEventContext, event: SdkEvent): void {
  const groupID = resolveGroupIdFromPayload(event);
  if (groupID === '') return;
  service.notifyGroupProfileUpdated(groupID);
  const call = parseGroupOngoingCallFromGroupAttributes(readGroupAttributes(event));
  for (const listener of [...listeners.groupCallRoomListeners]) listener(groupID, call);
}

function onMessageReceived(context: ServiceEventContext, event: SdkEvent): void {
  const messages = context.service.normalizeReceivedMessages(event);
  debugReceivedRevokeLikePayload(context.diagnostics, event, messages);
  emitGroupTipChangedFromPayload(context.listeners, event);
  context.listeners.messageReceived?.(messages);
}

function onMessageModified(context: ServiceEventContext, event: SdkEvent): void {
  const messages = context.service.normalizeReceivedMessages(event);
  debugMessageModifiedPayload(context.diagnostics, event, messages);
  emitGroupTipChangedFromPayload(context.listeners, event);
  context.listeners.messageUpdated?.(messages);
}

function onMessageRevoked({ service, listeners, diagnostics }: ServiceEventContext, event: SdkEvent): void {
  const emit = () => {
    const messages = service.normalizeReceivedMessages(event);
    debugMessageRevokedPayload(diagnostics, event, messages);
    listeners.messageUpdated?.(messages);
  };
  const operators = recallOperatorsToLearn(service, extractEventMessageList(event));
  if (operators.length === 0) {
    emit();
    return;
  }
  const epoch = service.sessionEpoch;
  void learnRecallOperators(service, operators).then(() => {
    if (isCurrentSession(service, epoch)) emit();
  });
}

function onKicked({ service, dispatchEvent }: ServiceEventContext): void {
  service.loggedIn = false;
  dispatchEvent(new CustomEvent<ImKickedDetail>(KICKED_EVENT, { detail: { reason: KICKED_REASON } }));
}

function onTimError(context: ServiceEventContext, event: SdkEvent): void {
  const code = toNumber(asRecord(event?.data)['code']);
  if (REFUSED_SIGNATURE_CODES.has(code)) onKicked(context);
}

function emitGroupTipChangedFromPayload(listeners: ServiceListeners, event: SdkEvent): void {
  if (listeners.groupTipChangedListeners.size === 0) return;
  for (const element of extractEventMessageList(event)) {
    if (!isRecord(element)) continue;
    const merged = mergeLastMessageSource(element);
    const type = toTrimmedText(firstPresent(merged['type'], element['type']));
    if (type !== 'TIMGroupTipElem') continue;
    const tipSource = mergeGroupTipSource(element, resolveMessagePayloadRecord(merged));
    const operationType = resolveGroupTipOperationType(tipSource);
    if (!ANNOUNCED_TIP_TYPES.has(operationType)) continue;
    const keys = ['groupID', 'groupId'];
    const groupID = pickFirstString(tipSource, keys) || pickFirstString(merged, keys) || pickFirstString(element, keys);
    if (groupID === '') continue;
    for (const listener of [...listeners.groupTipChangedListeners]) listener(groupID, operationType);
  }
}

export function notifyGroupProfileUpdated(listeners: ServiceListeners, groupID: string): void {
  const id = toTrimmedText(groupID);
  if (id === '') return;
  for (const listener of [...listeners.groupTipChangedListeners]) listener(id, 0);
  const entry: GroupEntry = { groupID: id, name: '', avatar: '', memberCount: 0, groupType: '' };
  for (const listener of [...listeners.groupListUpdatedListeners]) listener([entry]);
}
