import type { Clock } from './clock.js';
import { parseConversationId, storageKeyOf } from './conversation-ids.js';
import { CloudError, ERROR_CODES } from './errors.js';
import { viewMessage, type MessageView } from './message-views.js';
import type { Account, CloudSnapshot, ConversationState, ConversationType, ElementType, Group, MessageDraft, StoredMessage } from './records.js';

/** The at-all markers a mention list may carry: the SDK's own and the front end's fallback. */
export const AT_ALL_MARKERS: readonly string[] = ['__kImSDK_MesssageAtALL__', '@ALL'];
const AT_ME = 1;
const AT_ALL = 2;
const AT_ALL_AND_ME = 3;

/** What the message store needs of the cloud: its clock, its records, and the conversations and groups the messages belong to. */
export interface MessageStoreCore {
  readonly clock: Clock;
  readonly state: CloudSnapshot;
  readonly messagesByKey: Map<string, StoredMessage[]>;
  readonly messagesById: Map<string, StoredMessage>;
  account(userID: string): Account | undefined;
  group(groupID: string): Group | undefined;
  requireGroup(groupID: string): Group;
  conversationState(viewer: string, conversationID: string): ConversationState;
  messageFrom(from: string, draft: MessageDraft, placed: Pick<StoredMessage, 'sequence' | 'nick' | 'avatar' | 'nameCard'>): StoredMessage;
  membersOf(type: ConversationType, from: string, to: string): string[];
  storageKeyFor(viewer: string, conversationID: string): string;
}

/** The messages kept: their records, where they are filed, who may see or change them, and how a viewer sees them. */
export const messageStoreCalls = {
  /** A message the cloud writes itself, sent now. */
  cloudDraft(this: MessageStoreCore, ID: string, conversationType: ConversationType, to: string, type: ElementType, payload: Record<string, unknown>): MessageDraft {
    return { ID, conversationType, to, type, payload, cloudCustomData: '', needReadReceipt: false, atUserList: [], clientTime: Math.floor(this.clock.now() / 1000), random: 0, clientSequence: 0 };
  },

  transientMessage(this: MessageStoreCore, from: string, draft: MessageDraft): StoredMessage {
    return this.messageFrom(from, draft, { sequence: 0, nick: '', avatar: '', nameCard: '' });
  },

  /** The record of a draft from `from`; `placed` holds what depends on where and by whom it is kept. */
  messageFrom(this: MessageStoreCore, from: string, draft: MessageDraft, placed: Pick<StoredMessage, 'sequence' | 'nick' | 'avatar' | 'nameCard'>): StoredMessage {
    return {
      ID: draft.ID,
      conversationType: draft.conversationType,
      to: draft.to,
      from,
      type: draft.type,
      payload: structuredClone(draft.payload),
      sequence: placed.sequence,
      random: draft.random,
      clientSequence: draft.clientSequence,
      time: Math.floor(this.clock.now() / 1000),
      clientTime: draft.clientTime,
      nick: placed.nick,
      avatar: placed.avatar,
      nameCard: placed.nameCard,
      cloudCustomData: draft.cloudCustomData,
      needReadReceipt: draft.needReadReceipt,
      atUserList: [...draft.atUserList],
      isRevoked: false,
      revoker: '',
      revokeReason: '',
      isModified: false,
      version: 0,
      readBy: [],
      deletedFor: [],
    };
  },

  index(this: MessageStoreCore, message: StoredMessage): void {
    const key = storageKeyOf(message);
    const list = this.messagesByKey.get(key) ?? [];
    list.push(message);
    this.messagesByKey.set(key, list);
    this.messagesById.set(message.ID, message);
  },

  atTypeFor(this: MessageStoreCore, member: string, atUserList: string[]): number {
    const atMe = atUserList.includes(member);
    const atAll = atUserList.some((id) => AT_ALL_MARKERS.includes(id));
    if (atMe && atAll) return AT_ALL_AND_ME;
    if (atAll) return AT_ALL;
    return atMe ? AT_ME : 0;
  },

  membersOf(this: MessageStoreCore, type: ConversationType, from: string, to: string): string[] {
    if (type === 'GROUP') {
      const group = this.requireGroup(to);
      const members = group.members.map((member) => member.userID);
      if (from !== '@TIM#SYSTEM' && !members.includes(from)) {
        throw new CloudError(ERROR_CODES.noPermission, 'not a member of the group');
      }
      return members;
    }
    if (!this.account(to)) throw new CloudError(ERROR_CODES.invalidReceiver, 'the receiver does not exist');
    return from === to ? [from] : [from, to];
  },

  requireMayChange(this: MessageStoreCore, actor: string, message: StoredMessage): void {
    if (message.from === actor) return;
    if (message.conversationType === 'GROUP') {
      const role = this.group(message.to)?.members.find((member) => member.userID === actor)?.role;
      if (role === 'Owner' || role === 'Admin') return;
    }
    throw new CloudError(ERROR_CODES.noPermission, 'no permission to change this message');
  },

  requireMessage(this: MessageStoreCore, viewer: string, messageID: string): StoredMessage {
    const message = this.messagesById.get(messageID);
    if (!message || !this.membersOf(message.conversationType, message.from, message.to).includes(viewer)) {
      throw new CloudError(ERROR_CODES.messageNotFound, 'message not found');
    }
    return message;
  },

  visibleMessages(this: MessageStoreCore, viewer: string, conversationID: string): StoredMessage[] {
    const state = this.conversationState(viewer, conversationID);
    const key = this.storageKeyFor(viewer, conversationID);
    return (this.messagesByKey.get(key) ?? []).filter(
      (message) => message.sequence > state.clearedThroughSequence && !message.deletedFor.includes(viewer),
    );
  },

  currentSequence(this: MessageStoreCore, viewer: string, conversationID: string): number {
    return this.state.sequences[this.storageKeyFor(viewer, conversationID)] ?? 0;
  },

  storageKeyFor(this: MessageStoreCore, viewer: string, conversationID: string): string {
    const address = parseConversationId(conversationID);
    if (!address) throw new CloudError(ERROR_CODES.invalidParameter, 'invalid conversationID');
    return address.type === 'GROUP'
      ? `GROUP:${address.target}`
      : storageKeyOf({ conversationType: 'C2C', from: viewer, to: address.target });
  },

  view(this: MessageStoreCore, viewer: string, message: StoredMessage): MessageView {
    const members = message.conversationType === 'GROUP' ? (this.group(message.to)?.members.length ?? 1) : 2;
    return viewMessage(message, {
      viewer,
      possibleReaders: Math.max(0, members - 1),
      account: (userID) => this.account(userID),
    });
  },
};
