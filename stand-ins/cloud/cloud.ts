import type { Offered } from '../sdk/offered.js';
import { administrationCalls } from './administration.js';
import { CallRooms } from './call-rooms.js';
import { systemClock, type Clock } from './clock.js';
import { conversationIdOf, parseConversationId, storageKeyOf } from './conversation-ids.js';
import { ContactBook } from './contacts.js';
import { CloudError, ERROR_CODES } from './errors.js';
import { MemoryFileStore, type FileStore } from './files.js';
import { GroupDesk } from './groups.js';
import type { CloudEventName, CloudPeer } from './events.js';
import type { CloudHost } from './host.js';
import { Presence } from './presence.js';
import { CloudSearch } from './search.js';
import { messageCalls } from './message-calls.js';
import { viewMessage, type MessageView } from './message-views.js';
import { conversationCalls } from './conversation-settings.js';
import { viewConversation, type ConversationView } from './conversation-views.js';
import { signInCalls } from './sign-ins.js';
import { uploadCalls } from './uploads.js';
import {
  emptySnapshot,
  type Account,
  type CloudSnapshot,
  type ConversationState,
  type ConversationType,
  type ElementType,
  type Group,
  type MessageDraft,
  type StoredMessage,
} from './records.js';

export { HISTORY_PAGE_SIZE } from './message-calls.js';

/** The at-all markers a mention list may carry: the SDK's own and the front end's fallback. */
export const AT_ALL_MARKERS: readonly string[] = ['__kImSDK_MesssageAtALL__', '@ALL'];
const AT_ME = 1;
const AT_ALL = 2;
const AT_ALL_AND_ME = 3;

export interface CloudOptions {
  appId: number;
  clock?: Clock;
  files?: FileStore;
  /** Base of the addresses under which uploaded files are served. */
  fileUrlBase?: string;
  snapshot?: CloudSnapshot;
}

/** The chat cloud: accounts, groups, conversations and messages, and the fan-out of their events. */
export interface ChatCloud
  extends Offered<typeof administrationCalls>,
    Offered<typeof messageCalls>,
    Offered<typeof signInCalls>,
    Offered<typeof conversationCalls>,
    Offered<typeof uploadCalls> {}

// The families of calls live beside the class, each taking what it needs of the cloud as its `this`.
export class ChatCloud {
  readonly appId: number;
  readonly files: FileStore;
  readonly fileUrlBase: string;
  private readonly clock: Clock;
  readonly state: CloudSnapshot;
  private readonly messagesByKey = new Map<string, StoredMessage[]>();
  readonly messagesById = new Map<string, StoredMessage>();
  readonly peers = new Map<string, CloudPeer>();
  readonly changeListeners = new Set<() => void>();
  readonly contacts: ContactBook;
  readonly groups: GroupDesk;
  readonly presence: Presence;
  readonly search: CloudSearch;
  readonly callRooms: CallRooms;

  constructor(options: CloudOptions) {
    this.appId = options.appId;
    this.clock = options.clock ?? systemClock;
    this.files = options.files ?? new MemoryFileStore();
    this.fileUrlBase = (options.fileUrlBase ?? 'http://127.0.0.1/cloud/files').replace(/\/+$/, '');
    // Snapshots written before friends and group applications existed lack their lists.
    this.state = { ...emptySnapshot(), ...(options.snapshot ? structuredClone(options.snapshot) : {}) };
    for (const message of this.state.messages) this.index(message);
    const host = this.host();
    this.contacts = new ContactBook(host);
    this.groups = new GroupDesk(host);
    this.presence = new Presence(host);
    this.search = new CloudSearch(host);
    this.callRooms = new CallRooms(host, (from, conversationType, to, data, stored) => this.sendCallSignal(from, conversationType, to, data, stored));
  }

  private host(): CloudHost {
    return {
      state: this.state,
      nowSeconds: () => Math.floor(this.clock.now() / 1000),
      account: (userID) => this.account(userID),
      requireAccount: (userID) => this.requireAccount(userID),
      group: (groupID) => this.group(groupID),
      requireGroup: (groupID) => this.requireGroup(groupID),
      isOnline: (userID) => this.isOnline(userID),
      deliver: (userID, event) => this.peers.get(userID)?.deliver(event),
      changed: () => this.changed(),
      nextId: (prefix) => this.nextId(prefix),
      postGroupTip: (groupID, payload) => void this.postGroupTip(groupID, payload),
      openGroupConversation: (userID, groupID) => {
        this.conversationState(userID, conversationIdOf('GROUP', groupID)).hidden = false;
        this.publishConversations([userID]);
      },
      publishConversations: (userIDs) => this.publishConversations(userIDs),
      visibleMessagesOf: (viewer) =>
        this.state.conversations
          .filter((conversation) => conversation.ownerID === viewer)
          .map((conversation) => ({
            conversationID: conversation.conversationID,
            messages: this.visibleMessages(viewer, conversation.conversationID).map((message) => this.view(viewer, message)),
          })),
    };
  }

  /** Call signals keep the running calls: a group's room, a one-to-one call's two sides. */
  observeCallSignal(from: string, draft: MessageDraft): void {
    if (draft.type === 'TIMCustomElem') this.callRooms.observe(from, draft.conversationType, draft.to, draft.payload['data']);
  }

  /** A call signal in the name of a member whose connection ended; it fails quietly once nobody is left to hear it. */
  private sendCallSignal(from: string, conversationType: ConversationType, to: string, data: string, stored: boolean): void {
    const draft = this.cloudDraft(this.nextId('call'), conversationType, to, 'TIMCustomElem', { data, description: '', extension: '' });
    try {
      if (stored) this.send(from, draft, null);
      else this.sendOnlineOnly(from, draft, null);
    } catch {
      // The receiver is gone, blocked the sender or the sender left the group: no call to end.
    }
  }

  nextId(prefix: string): string {
    this.state.counter += 1;
    return `${prefix}-${this.clock.now().toString(36)}-${this.state.counter}`;
  }

  // ----- internals -----

  /** A message the cloud writes itself, sent now. */
  cloudDraft(ID: string, conversationType: ConversationType, to: string, type: ElementType, payload: Record<string, unknown>): MessageDraft {
    return { ID, conversationType, to, type, payload, cloudCustomData: '', needReadReceipt: false, atUserList: [], clientTime: Math.floor(this.clock.now() / 1000), random: 0, clientSequence: 0 };
  }

  transientMessage(from: string, draft: MessageDraft): StoredMessage {
    return this.messageFrom(from, draft, { sequence: 0, nick: '', avatar: '', nameCard: '' });
  }

  /** The record of a draft from `from`; `placed` holds what depends on where and by whom it is kept. */
  messageFrom(from: string, draft: MessageDraft, placed: Pick<StoredMessage, 'sequence' | 'nick' | 'avatar' | 'nameCard'>): StoredMessage {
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
      readBy: [],
      deletedFor: [],
    };
  }

  markRead(viewer: string, messages: StoredMessage[]): void {
    if (messages.length === 0) return;
    for (const message of messages) message.readBy.push(viewer);
    this.changed();
    const bySender = new Map<string, StoredMessage[]>();
    for (const message of messages) bySender.set(message.from, [...(bySender.get(message.from) ?? []), message]);
    for (const [sender, own] of bySender) {
      this.peers.get(sender)?.deliver({ name: 'messageReadByPeer', data: own.map((m) => this.view(sender, m)) });
      this.publishConversations([sender]);
    }
  }

  deliverToMembers(
    members: string[],
    name: CloudEventName,
    message: StoredMessage,
    origin: CloudPeer | null,
    extra: Partial<MessageView> = {},
  ): void {
    for (const member of members) {
      const peer = this.peers.get(member);
      if (!peer || peer === origin || message.deletedFor.includes(member)) continue;
      peer.deliver({ name, data: [{ ...this.view(member, message), ...extra }] });
    }
  }

  publishConversations(members: string[]): void {
    for (const member of members) {
      const peer = this.peers.get(member);
      if (!peer) continue;
      peer.deliver({ name: 'conversationListUpdated', data: this.conversationList(member) });
      peer.deliver({ name: 'totalUnreadUpdated', data: this.totalUnread(member) });
    }
  }

  changedFor(members: string[]): void {
    this.changed();
    this.publishConversations(members);
  }

  changed(): void {
    for (const listener of this.changeListeners) listener();
  }

  index(message: StoredMessage): void {
    const key = storageKeyOf(message);
    const list = this.messagesByKey.get(key) ?? [];
    list.push(message);
    this.messagesByKey.set(key, list);
    this.messagesById.set(message.ID, message);
  }

  atTypeFor(member: string, atUserList: string[]): number {
    const atMe = atUserList.includes(member);
    const atAll = atUserList.some((id) => AT_ALL_MARKERS.includes(id));
    if (atMe && atAll) return AT_ALL_AND_ME;
    if (atAll) return AT_ALL;
    return atMe ? AT_ME : 0;
  }

  membersOf(type: ConversationType, from: string, to: string): string[] {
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
  }

  requireMayChange(actor: string, message: StoredMessage): void {
    if (message.from === actor) return;
    if (message.conversationType === 'GROUP') {
      const role = this.group(message.to)?.members.find((member) => member.userID === actor)?.role;
      if (role === 'Owner' || role === 'Admin') return;
    }
    throw new CloudError(ERROR_CODES.noPermission, 'no permission to change this message');
  }

  requireMessage(viewer: string, messageID: string): StoredMessage {
    const message = this.messagesById.get(messageID);
    if (!message || !this.membersOf(message.conversationType, message.from, message.to).includes(viewer)) {
      throw new CloudError(ERROR_CODES.messageNotFound, 'message not found');
    }
    return message;
  }

  visibleMessages(viewer: string, conversationID: string): StoredMessage[] {
    const state = this.conversationState(viewer, conversationID);
    const key = this.storageKeyFor(viewer, conversationID);
    return (this.messagesByKey.get(key) ?? []).filter(
      (message) => message.sequence > state.clearedThroughSequence && !message.deletedFor.includes(viewer),
    );
  }

  currentSequence(viewer: string, conversationID: string): number {
    return this.state.sequences[this.storageKeyFor(viewer, conversationID)] ?? 0;
  }

  private storageKeyFor(viewer: string, conversationID: string): string {
    const address = parseConversationId(conversationID);
    if (!address) throw new CloudError(ERROR_CODES.invalidParameter, 'invalid conversationID');
    return address.type === 'GROUP'
      ? `GROUP:${address.target}`
      : storageKeyOf({ conversationType: 'C2C', from: viewer, to: address.target });
  }

  conversationState(viewer: string, conversationID: string): ConversationState {
    const address = parseConversationId(conversationID);
    if (!address) throw new CloudError(ERROR_CODES.invalidParameter, 'invalid conversationID');
    if (address.type === 'GROUP') {
      const group = this.requireGroup(address.target);
      if (!group.members.some((member) => member.userID === viewer)) {
        throw new CloudError(ERROR_CODES.noPermission, 'not a member of the group');
      }
    }
    let state = this.state.conversations.find((c) => c.ownerID === viewer && c.conversationID === conversationID);
    if (!state) {
      state = {
        ownerID: viewer,
        conversationID,
        unreadCount: 0,
        isPinned: false,
        messageRemindType: 'AcceptAndNotify',
        hidden: address.type === 'C2C',
        clearedThroughSequence: 0,
        atInfo: [],
      };
      this.state.conversations.push(state);
    }
    return state;
  }

  viewConversation(state: ConversationState): ConversationView {
    const visible = this.visibleMessages(state.ownerID, state.conversationID);
    const last = visible[visible.length - 1];
    const address = parseConversationId(state.conversationID);
    return viewConversation(state, {
      lastMessage: last ? this.view(state.ownerID, last) : null,
      peer: address?.type === 'C2C' ? this.account(address.target)?.profile : undefined,
      group: address?.type === 'GROUP' ? this.group(address.target) : undefined,
    });
  }

  view(viewer: string, message: StoredMessage): MessageView {
    const members = message.conversationType === 'GROUP' ? (this.group(message.to)?.members.length ?? 1) : 2;
    return viewMessage(message, {
      viewer,
      possibleReaders: Math.max(0, members - 1),
      account: (userID) => this.account(userID),
    });
  }

  account(userID: string): Account | undefined {
    return this.state.accounts.find((account) => account.profile.userID === userID);
  }

  requireAccount(userID: string): Account {
    const account = this.account(userID);
    if (!account) throw new CloudError(ERROR_CODES.invalidReceiver, `no account ${userID}`);
    return account;
  }

  group(groupID: string): Group | undefined {
    return this.state.groups.find((group) => group.groupID === groupID);
  }

  requireGroup(groupID: string): Group {
    const group = this.group(groupID);
    if (!group) throw new CloudError(ERROR_CODES.groupNotFound, 'group does not exist');
    return group;
  }
}

Object.assign(ChatCloud.prototype, administrationCalls, messageCalls, signInCalls, conversationCalls, uploadCalls);
