import type { CloudMethod } from '../../cloud/methods.js';
import type { HandControls } from '../controls.js';
import { isRecord, type Author, type SdkMessage } from '../messages.js';
import { ok } from './relaying.js';

/** What the conversation calls need of the instance: the list it holds, how far its sync is, and its memory of messages. */
export interface ConversationCore {
  readonly author: Author | null;
  readonly controls: HandControls;
  readonly memory: Map<string, SdkMessage>;
  readonly relink: object | null;
  readonly localConversations: unknown[];
  readonly conversationSyncCompleted: boolean;
  readonly totalUnread: number;
  guard(method: string): Promise<void>;
  call(method: CloudMethod, params: unknown): Promise<unknown>;
  noteConversations(list: unknown[]): void;
}

export function conversationIdOf(conversation: unknown): string {
  return isRecord(conversation) ? String(conversation['conversationID'] ?? '') : '';
}

/** The last message sequence a conversation record names. */
export function lastSequenceOf(conversation: unknown): number {
  const last = isRecord(conversation) ? conversation['lastMessage'] : undefined;
  return isRecord(last) ? Number(last['lastSequence']) || 0 : 0;
}

/** The conversation list, a conversation's settings, and clearing or deleting conversations. */
export const conversationCalls = {
  /**
   * The SDK's own list: while its sync runs, and while the link is down, what it holds so far
   * (possibly part of the list), flagged as not synced; afterwards, and signed out, it asks the cloud.
   */
  async getConversationList(this: ConversationCore, options?: unknown): Promise<unknown> {
    await this.guard('getConversationList');
    if (!this.author || (this.conversationSyncCompleted && !this.relink)) {
      const answer = (await this.call('getConversationList', {})) as { conversationList: unknown[] };
      this.noteConversations(answer.conversationList);
    }
    const wanted = Array.isArray(options) ? new Set(options.map(String)) : null;
    const conversationList = wanted ? this.localConversations.filter((conversation) => wanted.has(conversationIdOf(conversation))) : this.localConversations;
    return ok({ conversationList, isSyncCompleted: this.conversationSyncCompleted });
  },

  async getConversationProfile(this: ConversationCore, conversationID: unknown): Promise<unknown> {
    await this.guard('getConversationProfile');
    const id = isRecord(conversationID) ? conversationID['conversationID'] : conversationID;
    return ok(await this.call('getConversationProfile', { conversationID: id }));
  },

  async pinConversation(this: ConversationCore, options: unknown): Promise<unknown> {
    await this.guard('pinConversation');
    return ok(await this.call('pinConversation', options));
  },

  async setMessageRemindType(this: ConversationCore, options: unknown): Promise<unknown> {
    await this.guard('setMessageRemindType');
    return ok(await this.call('setMessageRemindType', options));
  },

  async deleteConversation(this: ConversationCore, options: unknown): Promise<unknown> {
    await this.guard('deleteConversation');
    const ids = isRecord(options) && Array.isArray(options['conversationIDList']) ? options['conversationIDList'] : [options];
    for (const conversationID of ids) await this.call('deleteConversation', { conversationID });
    return ok({ conversationIDList: ids, conversationID: ids[0] });
  },

  async clearHistoryMessage(this: ConversationCore, conversationID: unknown): Promise<unknown> {
    await this.guard('clearHistoryMessage');
    await this.call('clearHistoryMessage', { conversationID });
    for (const [id, message] of this.memory) if (message.conversationID === conversationID) this.memory.delete(id);
    return ok({});
  },

  getTotalUnreadMessageCount(this: ConversationCore): unknown {
    const count = this.totalUnread;
    switch (this.controls.unreadForm) {
      case 'number':
        return count;
      case 'text':
        return String(count);
      case 'record':
        return { totalUnreadCount: count };
      case 'promise':
        return Promise.resolve(count);
    }
  },
};
