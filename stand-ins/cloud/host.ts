import type { CloudEvent } from './events.js';
import type { MessageView } from './message-views.js';
import type { Account, CloudSnapshot, Group } from './records.js';

/** What the cloud's departments (contacts, groups, presence, search) use of the cloud itself. */
export interface CloudHost {
  readonly state: CloudSnapshot;
  nowSeconds(): number;
  account(userID: string): Account | undefined;
  requireAccount(userID: string): Account;
  group(groupID: string): Group | undefined;
  requireGroup(groupID: string): Group;
  isOnline(userID: string): boolean;
  deliver(userID: string, event: CloudEvent): void;
  changed(): void;
  nextId(prefix: string): string;
  postGroupTip(groupID: string, payload: Record<string, unknown>): void;
  /** Gives a new member the group's conversation and refreshes the lists of those named. */
  openGroupConversation(userID: string, groupID: string): void;
  publishConversations(userIDs: string[]): void;
  /** Every message the viewer can see, by conversation. */
  visibleMessagesOf(viewer: string): { conversationID: string; messages: MessageView[] }[];
}
