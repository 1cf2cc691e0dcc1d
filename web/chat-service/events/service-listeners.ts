import type { ChatMessage } from '../messages/chat-message';
import type { FriendApplicationSnapshot, FriendEntry, GroupApplicationSnapshot, GroupEntry, UserProfile, UserStatus } from '../contacts/contact-records';
import type { ConversationItem } from '../conversations/conversations';
import type { GroupOngoingCall } from '../groups/group-records';

/** A single-slot callback: setting one replaces the last, null clears it. */
export type Callback<T> = ((value: T) => void) | null;
export type ConversationsChangedCallback = ((list: ConversationItem[], syncing: boolean) => void) | null;
export type GroupTipListener = (groupID: string, operationType: number) => void;
export type GroupListListener = (groups: GroupEntry[]) => void;
/** A group's running call as its attributes publish it now; null once none runs. */
export type GroupCallRoomListener = (groupID: string, call: GroupOngoingCall | null) => void;
export type SelfProfileListener = () => void;

/** Whom the service tells of the SDK's changes: the views' callbacks and listener sets. */
export interface ServiceListeners {
  /** A pushed list; `syncing` when the SDK's sync after sign-in has not brought the whole list yet. */
  conversationsChanged: ConversationsChangedCallback;
  conversationSyncCompleted: (() => void) | null;
  totalUnreadChanged: Callback<number>;
  profilesUpdated: Callback<UserProfile[]>;
  selfProfileUpdated: (() => void) | null;
  userStatusUpdated: Callback<UserStatus[]>;
  friendListUpdated: Callback<FriendEntry[]>;
  friendApplicationUpdated: Callback<FriendApplicationSnapshot>;
  groupListUpdated: Callback<GroupEntry[]>;
  groupApplicationUpdated: Callback<GroupApplicationSnapshot>;
  blacklistUpdated: Callback<{ userIDs: string[] }>;
  messageReceived: Callback<ChatMessage[]>;
  messageUpdated: Callback<ChatMessage[]>;
  readonly selfProfileUpdatedListeners: Set<SelfProfileListener>;
  readonly groupListUpdatedListeners: Set<GroupListListener>;
  readonly groupTipChangedListeners: Set<GroupTipListener>;
  readonly groupCallRoomListeners: Set<GroupCallRoomListener>;
}

export function noServiceListeners(): ServiceListeners {
  return {
    conversationsChanged: null,
    conversationSyncCompleted: null,
    totalUnreadChanged: null,
    profilesUpdated: null,
    selfProfileUpdated: null,
    userStatusUpdated: null,
    friendListUpdated: null,
    friendApplicationUpdated: null,
    groupListUpdated: null,
    groupApplicationUpdated: null,
    blacklistUpdated: null,
    messageReceived: null,
    messageUpdated: null,
    selfProfileUpdatedListeners: new Set(),
    groupListUpdatedListeners: new Set(),
    groupTipChangedListeners: new Set(),
    groupCallRoomListeners: new Set(),
  };
}
