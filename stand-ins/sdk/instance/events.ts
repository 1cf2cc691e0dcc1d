import type { CloudEvent, CloudEventName } from '../../cloud/events.js';
import type { EventKey } from '../constants.js';
import { isRecord, type Author, type SdkMessage } from '../messages.js';
import { vendorProfiles } from '../profile-record.js';

const CLOUD_TO_SDK_EVENT: Record<CloudEventName, EventKey> = {
  messageReceived: 'MESSAGE_RECEIVED',
  messageModified: 'MESSAGE_MODIFIED',
  messageRevoked: 'MESSAGE_REVOKED',
  messageReadByPeer: 'MESSAGE_READ_BY_PEER',
  messageReadReceipt: 'MESSAGE_READ_RECEIPT_RECEIVED',
  conversationListUpdated: 'CONVERSATION_LIST_UPDATED',
  totalUnreadUpdated: 'TOTAL_UNREAD_MESSAGE_COUNT_UPDATED',
  profileUpdated: 'PROFILE_UPDATED',
  kickedOut: 'KICKED_OUT',
  friendListUpdated: 'FRIEND_LIST_UPDATED',
  friendApplicationListUpdated: 'FRIEND_APPLICATION_LIST_UPDATED',
  blacklistUpdated: 'BLACKLIST_UPDATED',
  groupListUpdated: 'GROUP_LIST_UPDATED',
  groupAttributesUpdated: 'GROUP_ATTRIBUTES_UPDATED',
  userStatusUpdated: 'USER_STATUS_UPDATED',
};

const MESSAGE_EVENTS: readonly CloudEventName[] = ['messageReceived', 'messageModified', 'messageRevoked', 'messageReadByPeer'];
/** Kicks after which the session stays until the page signs out itself. */
const KICKS_KEEPING_THE_SESSION: ReadonlySet<unknown> = new Set(['userSigExpired', 'REST_API_Kick']);

/** What handing on the cloud's events needs of the instance. */
export interface ReceivingCore {
  readonly author: Author | null;
  readonly memory: Map<string, SdkMessage>;
  totalUnread: number;
  emit(key: EventKey, data: unknown, extra?: Record<string, unknown>): void;
  remember(records: unknown[]): SdkMessage[];
  emitConversations(list: unknown[]): void;
  signedOut(): void;
}

export function receive(core: ReceivingCore, event: CloudEvent): void {
  const key = CLOUD_TO_SDK_EVENT[event.name];
  if (event.name === 'kickedOut') {
    // The SDK signs itself out before it tells of the kick, except for the kicks that keep the session.
    const signsOut = core.author !== null && !KICKS_KEEPING_THE_SESSION.has(isRecord(event.data) ? event.data['type'] : undefined);
    core.signedOut();
    if (signsOut) core.emit('SDK_NOT_READY', undefined);
  }
  if (event.name === 'totalUnreadUpdated') core.totalUnread = Number(event.data) || 0;
  if (event.name === 'messageReadReceipt' && Array.isArray(event.data)) {
    // As the vendor does: the receipts by message id, and the read state kept on the messages it holds.
    const receipts = event.data.filter(isRecord);
    for (const receipt of receipts) {
      const message = core.memory.get(String(receipt['messageID']));
      if (!message) continue;
      message.readReceiptInfo =
        typeof receipt['groupID'] === 'string'
          ? { ...message.readReceiptInfo, readCount: Number(receipt['readCount']) || 0, unreadCount: Number(receipt['unreadCount']) || 0 }
          : { ...message.readReceiptInfo, isPeerRead: true };
    }
    if (receipts.length > 0) core.emit(key, receipts);
    return;
  }
  if (MESSAGE_EVENTS.includes(event.name) && Array.isArray(event.data)) {
    core.emit(key, core.remember(event.data));
    return;
  }
  if (event.name === 'conversationListUpdated') {
    core.emitConversations(Array.isArray(event.data) ? event.data : []);
    return;
  }
  core.emit(key, event.name === 'profileUpdated' ? vendorProfiles(event.data) : event.data);
}
