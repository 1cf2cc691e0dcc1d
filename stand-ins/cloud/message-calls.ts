import type { CallRooms } from './call-rooms.js';
import type { ContactBook } from './contacts.js';
import { conversationIdFor, parseConversationId, storageKeyOf } from './conversation-ids.js';
import { CloudError, ERROR_CODES } from './errors.js';
import type { CloudEventName, CloudPeer } from './events.js';
import type { ReadRoad } from './fan-out.js';
import type { GroupDesk } from './groups.js';
import type { MessageView } from './message-views.js';
import { ELEMENT_TYPES, type Account, type CloudSnapshot, type ConversationState, type ConversationType, type ElementType, type Group, type MessageDraft, type StoredMessage } from './records.js';

export const HISTORY_PAGE_SIZE = 20;

/** A member as a group tip's `operatorInfo` and `memberInfoList` carry it. */
function memberInfoOf(account: Account): { userID: string; nick: string; avatar: string } {
  return { userID: account.profile.userID, nick: account.profile.nick, avatar: account.profile.avatar };
}

/** What sending, reading and changing messages needs of the cloud. */
export interface MessageCore {
  readonly state: CloudSnapshot;
  readonly messagesById: Map<string, StoredMessage>;
  readonly contacts: ContactBook;
  readonly groups: GroupDesk;
  readonly callRooms: CallRooms;
  send(from: string, draft: MessageDraft, origin: CloudPeer | null): MessageView;
  sendOnlineOnly(from: string, draft: MessageDraft, origin: CloudPeer | null): MessageView;
  observeCallSignal(from: string, draft: MessageDraft): void;
  cloudDraft(ID: string, conversationType: ConversationType, to: string, type: ElementType, payload: Record<string, unknown>): MessageDraft;
  transientMessage(from: string, draft: MessageDraft): StoredMessage;
  messageFrom(from: string, draft: MessageDraft, placed: Pick<StoredMessage, 'sequence' | 'nick' | 'avatar' | 'nameCard'>): StoredMessage;
  markRead(viewer: string, messages: StoredMessage[], road?: ReadRoad): void;
  deliverToMembers(members: string[], name: CloudEventName, message: StoredMessage, origin: CloudPeer | null, extra?: Partial<MessageView>): void;
  publishConversations(members: string[]): void;
  changedFor(members: string[]): void;
  changed(): void;
  index(message: StoredMessage): void;
  atTypeFor(member: string, atUserList: string[]): number;
  membersOf(type: ConversationType, from: string, to: string): string[];
  requireMayChange(actor: string, message: StoredMessage): void;
  requireMessage(viewer: string, messageID: string): StoredMessage;
  visibleMessages(viewer: string, conversationID: string): StoredMessage[];
  conversationState(viewer: string, conversationID: string): ConversationState;
  view(viewer: string, message: StoredMessage): MessageView;
  requireAccount(userID: string): Account;
  group(groupID: string): Group | undefined;
  requireGroup(groupID: string): Group;
  nextId(prefix: string): string;
}

/** Messages: sending, the history, read marks and receipts, revoking, changing and deleting, and group tips. */
export const messageCalls = {
  /** Stores and delivers a message of `from`; `origin` is the sending session, which gets no copy. */
  send(this: MessageCore, from: string, draft: MessageDraft, origin: CloudPeer | null): MessageView {
    const sender = this.requireAccount(from);
    if (!ELEMENT_TYPES.includes(draft.type)) throw new CloudError(ERROR_CODES.invalidParameter, 'unknown message type');
    // A send the SDK resent after a lost link, whose first copy got here: it is answered again, not kept twice.
    const earlier = this.messagesById.get(draft.ID);
    if (earlier && earlier.from === from && earlier.random === draft.random) return this.view(from, earlier);
    const members = this.membersOf(draft.conversationType, from, draft.to);
    const key = storageKeyOf({ conversationType: draft.conversationType, from, to: draft.to });
    const group = draft.conversationType === 'GROUP' ? this.group(draft.to) : undefined;
    if (group) this.groups.requireMaySpeak(group.groupID, from);
    if (draft.conversationType === 'C2C' && this.contacts.isBlocked(draft.to, from)) {
      throw new CloudError(ERROR_CODES.blockedByPeer, 'the peer has blocked you');
    }
    const message = this.messageFrom(from, draft, {
      sequence: (this.state.sequences[key] ?? 0) + 1,
      nick: sender.profile.nick,
      avatar: sender.profile.avatar,
      nameCard: group?.members.find((member) => member.userID === from)?.nameCard ?? '',
    });
    if (this.messagesById.has(message.ID)) throw new CloudError(ERROR_CODES.invalidParameter, 'message already sent');
    this.state.sequences[key] = message.sequence;
    this.state.messages.push(message);
    this.index(message);
    for (const member of members) {
      const state = this.conversationState(member, conversationIdFor(member, message));
      state.hidden = false;
      if (member === from) continue;
      state.unreadCount += 1;
      const atType = this.atTypeFor(member, message.atUserList);
      if (atType !== 0) state.atInfo.push({ messageSequence: message.sequence, atType });
    }
    this.changed();
    this.deliverToMembers(members, 'messageReceived', message, origin);
    this.publishConversations(members);
    this.observeCallSignal(from, draft);
    return this.view(from, message);
  },

  /** Delivers a message to the online members only, without storing it (the typing signal). */
  sendOnlineOnly(this: MessageCore, from: string, draft: MessageDraft, origin: CloudPeer | null): MessageView {
    const sender = this.requireAccount(from);
    const members = this.membersOf(draft.conversationType, from, draft.to);
    const message: StoredMessage = {
      ...this.transientMessage(from, draft),
      nick: sender.profile.nick,
      avatar: sender.profile.avatar,
    };
    this.deliverToMembers(members, 'messageReceived', message, origin);
    this.observeCallSignal(from, draft);
    return this.view(from, message);
  },

  history(this: MessageCore, viewer: string, conversationID: string, nextReqMessageID?: string): {
    messageList: MessageView[];
    nextReqMessageID: string;
    isCompleted: boolean;
  } {
    const visible = this.visibleMessages(viewer, conversationID);
    let end = visible.length;
    if (nextReqMessageID) {
      const cursor = visible.findIndex((message) => message.ID === nextReqMessageID);
      end = cursor < 0 ? 0 : cursor;
    }
    const start = Math.max(0, end - HISTORY_PAGE_SIZE);
    const page = visible.slice(start, end);
    return {
      messageList: page.map((message) => this.view(viewer, message)),
      nextReqMessageID: page[0]?.ID ?? '',
      isCompleted: start === 0,
    };
  },

  /** A read mark that finds nothing unread changes nothing, and so announces nothing. */
  markConversationRead(this: MessageCore, viewer: string, conversationID: string): void {
    const state = this.conversationState(viewer, conversationID);
    const hadUnread = state.unreadCount > 0 || state.atInfo.length > 0;
    state.unreadCount = 0;
    state.atInfo = [];
    let newlyRead: StoredMessage[] = [];
    if (parseConversationId(conversationID)?.type === 'C2C') {
      newlyRead = this.visibleMessages(viewer, conversationID).filter((message) => message.from !== viewer && !message.readBy.includes(viewer));
      this.markRead(viewer, newlyRead);
    }
    if (hadUnread || newlyRead.length > 0) this.changedFor([viewer]);
  },

  sendReadReceipts(this: MessageCore, viewer: string, messageIDs: string[]): void {
    const messages = messageIDs
      .map((id) => this.messagesById.get(id))
      .filter((message): message is StoredMessage => message !== undefined)
      .filter((message) => message.needReadReceipt && message.from !== viewer && !message.readBy.includes(viewer))
      .filter((message) => this.membersOf(message.conversationType, message.from, message.to).includes(viewer));
    this.markRead(viewer, messages, 'receipt');
  },

  revoke(this: MessageCore, actor: string, messageID: string, origin: CloudPeer | null): MessageView {
    const message = this.requireMessage(actor, messageID);
    this.requireMayChange(actor, message);
    message.isRevoked = true;
    message.revoker = actor;
    this.changed();
    const members = this.membersOf(message.conversationType, message.from, message.to);
    this.deliverToMembers(members, 'messageRevoked', message, origin, { isRevoked: true });
    this.publishConversations(members);
    return this.view(actor, message);
  },

  modify(this: MessageCore, 
    actor: string,
    messageID: string,
    changes: { version: number; payload?: Record<string, unknown>; cloudCustomData?: string },
    origin: CloudPeer | null,
  ): MessageView {
    const message = this.requireMessage(actor, messageID);
    this.requireMayChange(actor, message);
    // A change is made to the copy its sender held: one made meanwhile by someone else is not overwritten.
    if (changes.version !== (message.version ?? 0)) throw new CloudError(ERROR_CODES.modifyConflict, 'the message was changed meanwhile');
    if (changes.payload) {
      message.payload =
        message.type === 'TIMTextElem'
          ? { ...message.payload, text: String(changes.payload['text'] ?? message.payload['text'] ?? '') }
          : { ...message.payload, ...structuredClone(changes.payload) };
    }
    if (changes.cloudCustomData !== undefined) message.cloudCustomData = changes.cloudCustomData;
    message.isModified = true;
    message.version = (message.version ?? 0) + 1;
    this.changed();
    const members = this.membersOf(message.conversationType, message.from, message.to);
    this.deliverToMembers(members, 'messageModified', message, origin);
    this.publishConversations(members);
    return this.view(actor, message);
  },

  deleteMessages(this: MessageCore, viewer: string, messageIDs: string[]): MessageView[] {
    const deleted: MessageView[] = [];
    for (const id of messageIDs) {
      const message = this.messagesById.get(id);
      if (!message || !this.membersOf(message.conversationType, message.from, message.to).includes(viewer)) continue;
      if (!message.deletedFor.includes(viewer)) message.deletedFor.push(viewer);
      deleted.push({ ...this.view(viewer, message), isDeleted: true });
    }
    this.changedFor([viewer]);
    return deleted;
  },

  /** A group tip as the group system posts it, stored and delivered to every member. */
  postGroupTip(this: MessageCore, groupID: string, payload: Record<string, unknown>): MessageView {
    const group = this.requireGroup(groupID);
    const id = this.nextId('tip');
    const members = group.members.map((member) => member.userID);
    const key = `GROUP:${groupID}`;
    // A tip that names its operator comes from that member, as the vendor cloud writes it.
    const operator = typeof payload['operatorID'] === 'string' && payload['operatorID'] !== '' ? payload['operatorID'] : '@TIM#SYSTEM';
    // The vendor cloud names a member operator and the members a tip is about in the tip itself
    // (nickname and picture), so that every member's chat reads who without a profile of its own.
    const operatorInfo = operator === '@TIM#SYSTEM' ? {} : { operatorInfo: memberInfoOf(this.requireAccount(operator)) };
    const userIDs = Array.isArray(payload['userIDList']) ? payload['userIDList'].filter((userID): userID is string => typeof userID === 'string') : [];
    const memberInfo = userIDs.length > 0 ? { memberInfoList: userIDs.map((userID) => memberInfoOf(this.requireAccount(userID))) } : {};
    const message: StoredMessage = {
      ...this.transientMessage(operator, this.cloudDraft(id, 'GROUP', groupID, 'TIMGroupTipElem', { groupID, ...operatorInfo, ...memberInfo, ...payload })),
      sequence: (this.state.sequences[key] ?? 0) + 1,
    };
    this.state.sequences[key] = message.sequence;
    this.state.messages.push(message);
    this.index(message);
    this.changed();
    this.deliverToMembers(members, 'messageReceived', message, null);
    this.publishConversations(members);
    return this.view(members[0] ?? '', message);
  },
};
