import type { ConversationView } from './conversation-views.js';
import type { CloudEventName, CloudPeer } from './events.js';
import type { MessageView } from './message-views.js';
import type { StoredMessage } from './records.js';
import type { Clock } from './clock.js';

/** How a read reaches the cloud: a read mark of the conversation, or a read receipt of messages. */
export type ReadRoad = 'readTime' | 'receipt';

/** What telling the others needs of the cloud: the connected peers, its listeners, and the views it hands them. */
export interface FanOutCore {
  readonly peers: Map<string, CloudPeer>;
  readonly changeListeners: Set<() => void>;
  readonly clock: Clock;
  view(viewer: string, message: StoredMessage): MessageView;
  conversationList(viewer: string): ConversationView[];
  totalUnread(viewer: string): number;
  publishConversations(members: string[]): void;
  changed(): void;
  receiptOf(sender: string, reader: string, message: StoredMessage): Record<string, unknown>;
}

/** What the connected sessions are told: read marks, messages, their conversation lists, and that the records changed. */
export const fanOutCalls = {
  /**
   * The sender hears of a read as the vendor's cloud tells it: a read mark of the conversation
   * moves the peer's read time, a read receipt names the messages it covers.
   */
  markRead(this: FanOutCore, viewer: string, messages: StoredMessage[], road: ReadRoad = 'readTime'): void {
    if (messages.length === 0) return;
    for (const message of messages) message.readBy.push(viewer);
    this.changed();
    const bySender = new Map<string, StoredMessage[]>();
    for (const message of messages) bySender.set(message.from, [...(bySender.get(message.from) ?? []), message]);
    for (const [sender, own] of bySender) {
      const data = road === 'receipt' ? own.map((m) => this.receiptOf(sender, viewer, m)) : own.map((m) => this.view(sender, m));
      this.peers.get(sender)?.deliver({ name: road === 'receipt' ? 'messageReadReceipt' : 'messageReadByPeer', data });
      this.publishConversations([sender]);
    }
  },

  /** A receipt as the vendor's SDK hands it on: by reader in a one-to-one chat, by counts in a group. */
  receiptOf(this: FanOutCore, sender: string, reader: string, message: StoredMessage): Record<string, unknown> {
    if (message.conversationType === 'GROUP') {
      const { readCount, unreadCount } = this.view(sender, message).readReceiptInfo;
      return { groupID: message.to, messageID: message.ID, readCount, unreadCount };
    }
    return { userID: reader, messageID: message.ID, isPeerRead: true, timestamp: Math.floor(this.clock.now() / 1000) };
  },

  deliverToMembers(
    this: FanOutCore,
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
  },

  publishConversations(this: FanOutCore, members: string[]): void {
    for (const member of members) {
      const peer = this.peers.get(member);
      if (!peer) continue;
      peer.deliver({ name: 'conversationListUpdated', data: this.conversationList(member) });
      peer.deliver({ name: 'totalUnreadUpdated', data: this.totalUnread(member) });
    }
  },

  changedFor(this: FanOutCore, members: string[]): void {
    this.changed();
    this.publishConversations(members);
  },

  changed(this: FanOutCore): void {
    for (const listener of this.changeListeners) listener();
  },
};
