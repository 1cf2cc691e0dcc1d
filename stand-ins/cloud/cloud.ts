import type { Offered } from '../sdk/offered.js';
import { administrationCalls } from './administration.js';
import { CallRooms } from './call-rooms.js';
import { systemClock, type Clock } from './clock.js';
import { conversationIdOf } from './conversation-ids.js';
import { ContactBook } from './contacts.js';
import { CloudError, ERROR_CODES } from './errors.js';
import { MemoryFileStore, type FileStore } from './files.js';
import { GroupDesk } from './groups.js';
import { indexedFind } from './indexed-find.js';
import type { CloudPeer } from './events.js';
import type { CloudHost } from './host.js';
import { Presence } from './presence.js';
import { CloudSearch } from './search.js';
import { messageCalls } from './message-calls.js';
import { messageStoreCalls } from './message-store.js';
import { conversationCalls } from './conversation-settings.js';
import { conversationStateCalls } from './conversation-state.js';
import { fanOutCalls } from './fan-out.js';
import { signInCalls } from './sign-ins.js';
import { uploadCalls } from './uploads.js';
import {
  emptySnapshot,
  type Account,
  type CloudSnapshot,
  type ConversationType,
  type Group,
  type MessageDraft,
  type StoredMessage,
} from './records.js';

export { HISTORY_PAGE_SIZE } from './message-calls.js';

export { AT_ALL_MARKERS } from './message-store.js';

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
    Offered<typeof uploadCalls>,
    Offered<typeof messageStoreCalls>,
    Offered<typeof conversationStateCalls>,
    Offered<typeof fanOutCalls> {}

// The families of calls live beside the class, each taking what it needs of the cloud as its `this`.
const accountById = indexedFind((account: Account) => account.profile.userID);
const groupById = indexedFind((group: Group) => group.groupID);

export class ChatCloud {
  readonly appId: number;
  readonly files: FileStore;
  readonly fileUrlBase: string;
  readonly clock: Clock;
  readonly state: CloudSnapshot;
  readonly messagesByKey = new Map<string, StoredMessage[]>();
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

  account(userID: string): Account | undefined {
    return accountById(this.state.accounts, userID);
  }

  requireAccount(userID: string): Account {
    const account = this.account(userID);
    if (!account) throw new CloudError(ERROR_CODES.invalidReceiver, `no account ${userID}`);
    return account;
  }

  group(groupID: string): Group | undefined {
    return groupById(this.state.groups, groupID);
  }

  requireGroup(groupID: string): Group {
    const group = this.group(groupID);
    if (!group) throw new CloudError(ERROR_CODES.groupNotFound, 'group does not exist');
    return group;
  }
}

Object.assign(ChatCloud.prototype, administrationCalls, messageCalls, signInCalls, conversationCalls, uploadCalls, messageStoreCalls, conversationStateCalls, fanOutCalls);
