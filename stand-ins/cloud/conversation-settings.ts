import type { ConversationView } from './conversation-views.js';
import type { CloudSnapshot, ConversationState, RemindType } from './records.js';

/** What a user's conversation list and settings need of the cloud. */
export interface ConversationCore {
  readonly state: CloudSnapshot;
  conversationState(viewer: string, conversationID: string): ConversationState;
  viewConversation(state: ConversationState): ConversationView;
  currentSequence(viewer: string, conversationID: string): number;
  changedFor(members: string[]): void;
}

/** A user's conversation list, its pins and reminders, and deleting or clearing conversations. */
export const conversationCalls = {
  /** The viewer's listed conversations, and those of `alsoShown` that are not listed yet. */
  conversationList(this: ConversationCore, viewer: string, alsoShown: ReadonlySet<string> = new Set()): ConversationView[] {
    return this.state.conversations
      .filter((state) => state.ownerID === viewer && (!state.hidden || alsoShown.has(state.conversationID)))
      .map((state) => this.viewConversation(state))
      .sort((a, b) => Number(b.isPinned) - Number(a.isPinned) || b.lastMessage.lastTime - a.lastMessage.lastTime);
  },

  conversationProfile(this: ConversationCore, viewer: string, conversationID: string): ConversationView {
    return this.viewConversation(this.conversationState(viewer, conversationID));
  },

  /** Whether the viewer's list leaves the conversation out (no message yet, or deleted). */
  isConversationUnlisted(this: ConversationCore, viewer: string, conversationID: string): boolean {
    return this.conversationState(viewer, conversationID).hidden;
  },

  pin(this: ConversationCore, viewer: string, conversationID: string, isPinned: boolean): void {
    const state = this.conversationState(viewer, conversationID);
    state.isPinned = isPinned;
    state.hidden = false;
    this.changedFor([viewer]);
  },

  setRemindType(this: ConversationCore, viewer: string, conversationID: string, remindType: RemindType): void {
    this.conversationState(viewer, conversationID).messageRemindType = remindType;
    this.changedFor([viewer]);
  },

  deleteConversation(this: ConversationCore, viewer: string, conversationID: string): void {
    const state = this.conversationState(viewer, conversationID);
    state.hidden = true;
    state.unreadCount = 0;
    state.atInfo = [];
    state.clearedThroughSequence = this.currentSequence(viewer, conversationID);
    this.changedFor([viewer]);
  },

  clearHistory(this: ConversationCore, viewer: string, conversationID: string): void {
    const state = this.conversationState(viewer, conversationID);
    state.clearedThroughSequence = this.currentSequence(viewer, conversationID);
    state.unreadCount = 0;
    state.atInfo = [];
    this.changedFor([viewer]);
  },

  totalUnread(this: ConversationCore, viewer: string): number {
    return this.state.conversations
      .filter((state) => state.ownerID === viewer && !state.hidden)
      .reduce((sum, state) => sum + state.unreadCount, 0);
  },
};
