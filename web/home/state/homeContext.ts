import type { ImService } from '../../chat-service';
import type { ContactRefreshRequest } from '../../contacts/services/contactRefresh';
import type { StorageKvStore } from '../../shell/storage/storageKv';
import type { ToastQueue } from '../../shell/widgets/toast';
import type { HomeNeighbours } from './homeNeighbours';
import type { HomeBookkeeping, HomeDerived, HomePlatform, HomeState } from './homeState';

/** The chat-service operations the main window's spine uses. */
export type HomeIm = Pick<
  ImService,
  | 'isLoggedIn'
  | 'conversationListSynced'
  | 'getConversationList'
  | 'getConversation'
  | 'getMessageList'
  | 'findMessage'
  | 'getTotalUnreadCount'
  | 'markConversationAsRead'
  | 'scheduleSendReadReceipts'
  | 'getGroupProfile'
  | 'getFriendList'
  | 'getFriendApplications'
  | 'getGroupList'
  | 'getGroupApplications'
  | 'getBlacklistUserIds'
  | 'getMyProfile'
  | 'updateMyProfile'
  | 'unsubscribeAllUserStatus'
  | 'addOnSelfProfileUpdatedListener'
  | 'removeOnSelfProfileUpdatedListener'
  | 'addOnGroupListUpdatedListener'
  | 'removeOnGroupListUpdatedListener'
  | 'setOnConversationsChangedCallback'
  | 'setOnConversationSyncCompletedCallback'
  | 'setOnProfilesUpdatedCallback'
  | 'setOnFriendListUpdatedCallback'
  | 'setOnFriendApplicationUpdatedCallback'
  | 'setOnGroupListUpdatedCallback'
  | 'setOnGroupApplicationUpdatedCallback'
  | 'setOnBlacklistUpdatedCallback'
  | 'setOnTotalUnreadChangedCallback'
  | 'setOnMessageReceivedCallback'
  | 'setOnMessageUpdatedCallback'
  | 'setOnUserStatusUpdatedCallback'
  | 'sendTypingStatusMessage'
  | 'revokeNoticeOf'
  | 'redialLostLink'
>;

export type { ContactRefreshRequest };

/** A refresh request as it arrives from an event: any field may be of any type. */
export interface ContactRefreshInput {
  scopes?: unknown;
  delayMs?: unknown;
  reason?: unknown;
  userIDs?: unknown;
}

export interface HomeRuntimeConfig {
  readonly isImTrial: boolean;
  readonly momentsEnabled: boolean;
  isOfficialAccount(userId: string | null | undefined): boolean;
}

/** Everything a composable of the main window works on: the state and the services. */
export interface HomeContext {
  state: HomeState;
  derived: HomeDerived;
  book: HomeBookkeeping;
  platform: HomePlatform;
  im: HomeIm;
  neighbours: HomeNeighbours;
  storage: Pick<StorageKvStore, 'get' | 'set' | 'remove'>;
  toast: Pick<ToastQueue, 'info' | 'error' | 'success' | 'warning'>;
  runtime: HomeRuntimeConfig;
  /** Resolves after the next render. */
  nextTick(): Promise<void>;
  /** Resolves at the next animation frame. */
  nextFrame(): Promise<void>;
  /** The rendered document, for element look-ups by attribute. */
  document(): Document | null;
  requestContactRefresh(request: ContactRefreshRequest): void;
  getUserInfo(): Promise<Record<string, unknown>>;
}
