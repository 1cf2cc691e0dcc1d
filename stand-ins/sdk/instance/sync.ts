import type { HandControls } from '../controls.js';
import type { EventKey } from '../constants.js';
import { conversationIdOf, lastSequenceOf } from './conversations.js';

/** What the first sync needs of the instance: its hand, its events, and what it holds of the conversation list. */
export interface SyncCore {
  readonly controls: HandControls;
  readonly lastSequences: Map<string, number>;
  totalUnread: number;
  ready: boolean;
  heldReady: (() => void) | null;
  localConversations: unknown[];
  conversationSyncCompleted: boolean;
  heldConversationSync: (() => void) | null;
  emit(key: EventKey, data: unknown, extra?: Record<string, unknown>): void;
  noteConversations(list: unknown[]): void;
  emitConversations(list: unknown[]): void;
  syncConversations(list: unknown[]): void;
}

/** After the sign-in: the ready event, then the conversation list in pages, as the hand paces them. */
export const syncCalls = {
  /** Emits the ready event now, when the hand withheld it. */
  releaseReady(this: SyncCore): void {
    const release = this.heldReady;
    this.heldReady = null;
    release?.();
  },

  /** Delivers the rest of the conversation sync, when the hand held it after its first page. */
  releaseConversationSync(this: SyncCore): void {
    const release = this.heldConversationSync;
    this.heldConversationSync = null;
    release?.();
  },

  noteConversations(this: SyncCore, list: unknown[]): void {
    this.localConversations = list;
    for (const conversation of list) this.lastSequences.set(conversationIdOf(conversation), lastSequenceOf(conversation));
  },

  emitConversations(this: SyncCore, list: unknown[]): void {
    this.noteConversations(list);
    this.emit('CONVERSATION_LIST_UPDATED', list, { isSyncCompleted: this.conversationSyncCompleted });
  },

  /** The first sync after sign-in, in pages of the hand's size, each handed on with the list so far. */
  syncConversations(this: SyncCore, list: unknown[]): void {
    const size = Math.max(1, this.controls.conversationSyncPageSize);
    const pages = Math.max(1, Math.ceil(list.length / size));
    let delivered = 0;
    const deliverPage = () => {
      delivered += 1;
      const done = delivered >= pages;
      this.conversationSyncCompleted = done;
      this.emitConversations(done ? list : list.slice(0, delivered * size));
      if (done) return;
      if (this.controls.holdConversationSync) this.heldConversationSync = deliverPage;
      else setTimeout(deliverPage, 0);
    };
    deliverPage();
  },

  scheduleReady(this: SyncCore, conversationList: unknown[]): void {
    const announce = () => {
      this.ready = true;
      this.emit('SDK_READY', undefined);
      this.syncConversations(conversationList);
      this.emit('TOTAL_UNREAD_MESSAGE_COUNT_UPDATED', this.totalUnread);
    };
    const delay = this.controls.readyDelayMs;
    if (delay === 'never') {
      this.heldReady = announce;
      return;
    }
    setTimeout(announce, delay);
  },
};
