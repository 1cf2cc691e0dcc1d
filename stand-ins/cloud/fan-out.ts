import type { ConversationView } from './conversation-views.js';
import type { CloudEventName, CloudPeer } from './events.js';
import type { MessageView } from './message-views.js';
import type { StoredMessage } from './records.js';

/** What telling the others needs of the cloud: the connected peers, its listeners, and the views it hands them. */
export interface FanOutCore {
  readonly peers: Map<string, CloudPeer>;
  readonly changeListeners: Set<() => void>;
  view(viewer: string, message: StoredMessage): MessageView;
  conversationList(viewer: string): ConversationView[];
  totalUnread(viewer: string): number;
  publishConversations(members: string[]): void;
  changed(): void;
}

/** What the connected sessions are told: read marks, messages, their conversation lists, and that the records changed. */
export const fanOutCalls = {
  markRead(this: FanOutCore, viewer: string, messages: StoredMessage[]): void {
    if (messages.length === 0) return;
    for (const message of messages) message.readBy.push(viewer);
    this.changed();
    const bySender = new Map<string, StoredMessage[]>();
    for (const message of messages) bySender.set(message.from, [...(bySender.get(message.from) ?? []), message]);
    for (const [sender, own] of bySender) {
      this.peers.get(sender)?.deliver({ name: 'messageReadByPeer', data: own.map((m) => this.view(sender, m)) });
      this.publishConversations([sender]);
    }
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
