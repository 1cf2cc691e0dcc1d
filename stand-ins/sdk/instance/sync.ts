import type { CloudMethod } from '../../cloud/methods.js';
import type { HandControls } from '../controls.js';
import type { EventKey } from '../constants.js';
import type { Author } from '../messages.js';
import { conversationIdOf, lastSequenceOf } from './conversations.js';

/** What the first sync needs of the instance: its hand, its events, and what it holds of the conversation list. */
export interface SyncCore {
  readonly controls: HandControls;
  readonly lastSequences: Map<string, number>;
  readonly author: Author | null;
  totalUnread: number;
  ready: boolean;
  heldReady: (() => void) | null;
  localConversations: unknown[];
  conversationSyncCompleted: boolean;
  heldConversationSync: (() => void) | null;
  call(method: CloudMethod, params: unknown): Promise<unknown>;
  emit(key: EventKey, data: unknown, extra?: Record<string, unknown>): void;
  noteConversations(list: unknown[]): void;
  emitConversations(list: unknown[]): void;
  syncConversations(): Promise<void>;
}

interface SyncPage {
  conversationList: unknown[];
  nextCursor: string;
  completed: boolean;
}

/**
 * The held list with a page's conversations added. A conversation already held stays as it is: it
 * came from an earlier page or from a pushed list, which is newer than the sync's pages.
 */
function withPage(held: readonly unknown[], page: readonly unknown[]): unknown[] {
  const known = new Set(held.map(conversationIdOf));
  return [...held, ...page.filter((conversation) => !known.has(conversationIdOf(conversation)))];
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

  /**
   * The first sync after sign-in, as the vendor's: the cloud's pages one after the other, each
   * handed on at once with the list so far, the last one flagged as the end of the sync. A sync
   * the link broke off ends with the whole list, asked for at once.
   */
  async syncConversations(this: SyncCore): Promise<void> {
    const author = this.author;
    const size = this.controls.conversationSyncPageSize;
    const stillSignedIn = () => this.author !== null && this.author === author;
    let cursor = '';
    try {
      for (;;) {
        const params = Number.isFinite(size) ? { cursor, count: Math.max(1, Math.floor(size)) } : { cursor };
        const page = (await this.call('syncConversationPage', params)) as SyncPage;
        if (!stillSignedIn()) return;
        this.conversationSyncCompleted = page.completed;
        this.emitConversations(withPage(this.localConversations, page.conversationList));
        if (page.completed) return;
        cursor = page.nextCursor;
        if (this.controls.holdConversationSync) await new Promise<void>((release) => (this.heldConversationSync = release));
        if (!stillSignedIn()) return;
      }
    } catch {
      if (!stillSignedIn()) return;
      const listed = (await this.call('getConversationList', {}).catch(() => null)) as { conversationList: unknown[] } | null;
      if (!listed || !stillSignedIn()) return;
      this.conversationSyncCompleted = true;
      this.emitConversations(listed.conversationList);
    }
  },

  scheduleReady(this: SyncCore): void {
    const announce = () => {
      this.ready = true;
      this.emit('SDK_READY', undefined);
      void this.syncConversations();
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
