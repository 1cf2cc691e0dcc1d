import { computed, shallowReactive, type ComputedRef } from 'vue';
import type { AudioAsset, ChatMessage, FavoriteItem, GroupProfile } from '../../chat-service';
import type { PlatformKind } from '../../shell/platform/platform';
import type { ConversationListItem, FriendListItem, GroupListItem } from './conversationRows';
import { wholeCountOf } from './wholeCount';

export type HomeTab = 'chats' | 'contacts' | 'emoji' | 'moments' | 'mini-programs' | 'favorites';
/** What the side bar may ask for: a tab, or in the browser build the in-page settings. */
export type SideNavTab = HomeTab | 'settings';
export type ContactPanel = 'new-friends' | 'group-applications' | 'blacklist';
export type SendShortcut = 'Enter' | 'Ctrl+Enter';
export type WindowCloseAction = 'minimize' | 'exit';
export type BootstrapStage = 'list' | 'messages';
export type VoiceComposerState = 'text' | 'voiceIdle' | 'voiceRecording' | 'voiceReady';
export type ForwardMode = 'card' | 'message' | 'messages' | 'favorite';
export type GlobalSearchMode = 'global' | 'conversation';
export type ProfilePlacement = 'left' | 'right' | 'top' | 'bottom';

/** Loaded messages of one conversation, oldest first, each message id once. */
export interface ConversationMessageCache {
  messages: ChatMessage[];
  nextCursor: string;
  finished: boolean;
  initialized: boolean;
  sdkSynced: boolean;
}

export interface MemberProfilePatch {
  nick: string;
  avatar: string;
}

export interface MiniProgramOpenRequest {
  item: unknown;
  token: number;
}

/** One choice of the forward dialog. */
export interface ForwardTarget {
  id: string;
  kind: 'c2c' | 'group';
  title: string;
  avatar: string;
  subtitle: string;
  userId?: string;
}

export interface UserProfilePaneData {
  userId: string;
  vektaId: string;
  name: string;
  avatar: string;
  signature: string;
  cover: string;
  isFriend: boolean;
  isBlocked: boolean;
  hasIncomingRequest: boolean;
  outgoingRequestPending: boolean;
  requestSearchBy: string;
  requestSearchValue: string;
  incomingRequestSearchBy: string;
  isPremiumId: boolean;
  premiumLevel: string;
  userLevel: number | null;
  vipLevel: number | null;
  age: number | null;
  gender: string;
  region: string;
}

export interface SearchJumpTarget {
  conversationId: string;
  message: { messageID: string };
}

export const MAX_PRELOAD_CONVERSATIONS = 5;
export const PRELOAD_CONCURRENCY = 2;
export const MIN_SAVED_WINDOW_WIDTH = 980;
export const MIN_SAVED_WINDOW_HEIGHT = 680;
export const DEFAULT_PROFILE_NAME = 'Velm User';
export const UNKNOWN_PROFILE_TEXT = '未知';

export function emptyMessageCache(cleared = false): ConversationMessageCache {
  return { messages: [], nextCursor: '', finished: true, initialized: cleared, sdkSynced: cleared };
}

/** The platform, fixed when the view is created. */
export interface HomePlatform {
  platformKind: PlatformKind;
  isWindows: boolean;
  isMacOS: boolean;
  isDesktop: boolean;
}

export function homePlatformOf(platformKind: PlatformKind): HomePlatform {
  return {
    platformKind,
    isWindows: platformKind === 'windows',
    isMacOS: platformKind === 'macos',
    isDesktop: platformKind !== 'web',
  };
}

function initialValues(momentsEnabled: boolean) {
  return {
    // Navigation and in-page modals
    activeTab: 'chats' as HomeTab,
    showMomentsTab: momentsEnabled,
    activeContactPanel: 'new-friends' as ContactPanel,
    miniProgramOpenRequest: null as MiniProgramOpenRequest | null,
    webSettingsOpen: false,
    webAboutOpen: false,
    webProfileEditOpen: false,
    webAvatarPickerOpen: false,

    // Profile card and account
    profileName: DEFAULT_PROFILE_NAME,
    profileAvatar: '',
    profileUsername: '',
    profilePrettyId: '',
    profileGender: UNKNOWN_PROFILE_TEXT,
    profileLocation: UNKNOWN_PROFILE_TEXT,
    profileBirthday: UNKNOWN_PROFILE_TEXT,
    profileSignature: '',
    profileCover: '',
    canCreateGroup: false,

    // Settings mirrored from storage
    showReadStatus: true,
    showOnlineStatus: true,
    showSelfAvatar: true,
    friendAllowType: 1,
    momentsVisibleDays: 0,
    sendShortcut: 'Enter' as SendShortcut,
    showMenuText: true,
    memberProfilePatches: {} as Readonly<Record<string, MemberProfilePatch>>,

    // Window behaviour (Windows)
    escCloseEnabled: true,
    windowCloseAction: 'minimize' as WindowCloseAction,
    windowCloseNoPrompt: false,
    closePromptOpen: false,
    closePromptChoice: 'minimize' as WindowCloseAction,
    closePromptRemember: false,
    /** A notification area shows the tray icon; without one, "minimize" keeps the window in the task bar. */
    trayIconShown: true,

    // Lists and counters
    conversationRows: [] as readonly ConversationListItem[],
    friendRows: [] as readonly FriendListItem[],
    groupRows: [] as readonly GroupListItem[],
    blacklistUserIds: [] as readonly string[],
    conversationCursor: '',
    conversationListFinished: false,
    conversationListLoading: false,
    conversationListLoadingMore: false,
    totalUnreadCount: null as number | null,
    friendApplicationUnreadCount: 0,
    groupApplicationUnreadCount: 0,
    subscribedStatusUserIds: [] as readonly string[],

    // The entering overlay of the chats tab
    conversationBootstrapActive: true,
    conversationBootstrapStage: 'list' as BootstrapStage,
    conversationBootstrapTotal: 0,
    conversationBootstrapDone: 0,
    latestSyncScheduled: false,
    latestSyncRunning: false,
    latestSyncRequested: false,

    // The open conversation
    currentConversationId: '',
    openingConversationId: '',
    conversationCaches: new Map() as ReadonlyMap<string, ConversationMessageCache>,
    currentMessages: [] as readonly ChatMessage[],
    currentHistoryCursor: '',
    messageHistoryFinished: true,
    loadingMessages: false,
    loadingMoreMessages: false,
    loadMoreFailed: false,
    /** Bumped whenever a first-page load starts or settles, so that derived values see the in-flight count. */
    firstPageLoadsInFlight: 0,
    groupCallAllowed: false,
    allowAdminActions: false,
    openGroupProfile: null as GroupProfile | null,
    searchKeyword: '',
    focusedMessageId: '',
    searchJumpTarget: null as SearchJumpTarget | null,
    searchJumpLocating: false,

    // Composer and message actions
    draft: '',
    replyMessage: null as ChatMessage | null,
    editMessage: null as ChatMessage | null,
    voiceComposerState: 'text' as VoiceComposerState,
    voiceDurationSeconds: 0,
    preparedVoiceAsset: null as AudioAsset | null,
    locationPickerOpen: false,
    locationSending: false,
    multiSelectMode: false,
    selectedMessageIds: [] as readonly string[],
    forwardDialogOpen: false,
    forwardMode: 'card' as ForwardMode,
    forwardMessages: [] as readonly ChatMessage[],
    forwardFavorites: [] as readonly FavoriteItem[],
    forwardContactResults: [] as readonly ForwardTarget[],
    forwardSending: false,
    forwardContactSearching: false,

    // People, groups and dialogs
    isPeerTyping: false,
    groupSidebarOpen: false,
    userProfilePaneOpen: false,
    userProfilePaneLoading: false,
    userProfileActionLoading: false,
    userProfilePane: null as UserProfilePaneData | null,
    userProfileAnchorEl: null as HTMLElement | null,
    userProfilePreferredPlacement: 'right' as ProfilePlacement,
    /** Raised by every profile load and reset; answers of an older load are dropped. */
    profileLoadToken: 0,
    addFriendDialogOpen: false,
    addFriendSubmitting: false,
    addFriendWording: '',
    addFriendRemark: '',
    addFriendGroupDialogOpen: false,
    rejectFriendDialogOpen: false,
    rejectFriendSubmitting: false,
    rejectFriendReason: '',
    createGroupDialogOpen: false,
    createGroupSubmitting: false,
    remarkDialogOpen: false,
    remarkSaving: false,
    remarkDraft: '',
    confirmDialogOpen: false,
    confirmRunning: false,
    confirmTitle: '',
    confirmMessage: '',
    confirmButtonText: '',
    confirmAction: null as (() => Promise<void>) | null,
    pendingDeleteMessages: [] as readonly ChatMessage[],
    muteDialogOpen: false,
    muteSubmitting: false,
    muteTargetMessage: null as ChatMessage | null,
    globalSearchOpen: false,
    globalSearchMode: 'global' as GlobalSearchMode,
    globalSearchConversationId: '',
    globalSearchKeyword: '',
  };
}

export type HomeStateValues = ReturnType<typeof initialValues>;

/**
 * The main window's one set of reactive values. Only the top level is reactive: rows, lists,
 * caches and messages are values that a change replaces whole, so they are never proxied.
 */
export type HomeState = HomeStateValues;

export function createHomeState(options: { momentsEnabled: boolean }): HomeState {
  return shallowReactive(initialValues(options.momentsEnabled));
}

/** Plain bookkeeping of the view; never rendered. */
export interface HomeBookkeeping {
  historyLoadGeneration: number;
  jumpGeneration: number;
  groupRoleGeneration: number;
  totalUnreadGeneration: number;
  firstPageLoads: Map<string, Promise<import('../../chat-service').MessagePage>>;
  conversationBootstrapPreloadStarted: boolean;
  /** The chat service answered the list before its sync ended; its sync-completed report has not come yet. */
  conversationListSyncPending: boolean;
  seenFriendApplicationKeys: Set<string>;
  friendApplicationsLoaded: boolean;
  seenGroupApplicationKeys: Set<string>;
  groupApplicationsLoaded: boolean;
  friendListSeen: boolean;
  friendsToReport: Set<string>;
  locallyAcceptedFriendIds: Set<string>;
}

export function createHomeBookkeeping(): HomeBookkeeping {
  return {
    historyLoadGeneration: 0,
    jumpGeneration: 0,
    groupRoleGeneration: 0,
    totalUnreadGeneration: 0,
    firstPageLoads: new Map(),
    conversationBootstrapPreloadStarted: false,
    conversationListSyncPending: false,
    seenFriendApplicationKeys: new Set(),
    friendApplicationsLoaded: false,
    seenGroupApplicationKeys: new Set(),
    groupApplicationsLoaded: false,
    friendListSeen: false,
    friendsToReport: new Set(),
    locallyAcceptedFriendIds: new Set(),
  };
}

export interface HomeDerived {
  currentConversation: ComputedRef<ConversationListItem | null>;
  /** The open conversation is being opened and is not yet a row: the workspace shows it opening. */
  openingConversation: ComputedRef<boolean>;
  displayedTotalUnread: ComputedRef<number>;
  syncingConversationList: ComputedRef<boolean>;
  syncingLatestMessages: ComputedRef<boolean>;
  contactsBadge: ComputedRef<number>;
  conversationBootstrapVisible: ComputedRef<boolean>;
  conversationBootstrapText: ComputedRef<string>;
  conversationBootstrapProgress: ComputedRef<number>;
}

export function createHomeDerived(state: HomeState): HomeDerived {
  const currentConversation = computed(() => {
    const id = state.currentConversationId;
    return id === '' ? null : (state.conversationRows.find((row) => row.id === id) ?? null);
  });
  return {
    currentConversation,
    openingConversation: computed(() => state.currentConversationId !== '' && state.currentConversationId === state.openingConversationId && currentConversation.value === null),
    displayedTotalUnread: computed(() => wholeCountOf(state.totalUnreadCount)),
    syncingConversationList: computed(() => state.conversationListLoading || state.conversationListLoadingMore),
    syncingLatestMessages: computed(
      () =>
        (state.currentConversationId !== '' && state.currentConversationId === state.openingConversationId) ||
        state.loadingMessages ||
        state.firstPageLoadsInFlight > 0 ||
        state.latestSyncScheduled ||
        state.latestSyncRunning ||
        state.latestSyncRequested,
    ),
    contactsBadge: computed(() => wholeCountOf(state.friendApplicationUnreadCount) + wholeCountOf(state.groupApplicationUnreadCount)),
    conversationBootstrapVisible: computed(() => state.activeTab === 'chats' && state.conversationBootstrapActive),
    conversationBootstrapText: computed(() => (state.conversationBootstrapStage === 'messages' ? '正在同步最近消息...' : '正在加载会话列表...')),
    conversationBootstrapProgress: computed(() => {
      if (state.conversationBootstrapStage !== 'messages' || state.conversationBootstrapTotal <= 0) return 0;
      return Math.min(state.conversationBootstrapDone, state.conversationBootstrapTotal) / state.conversationBootstrapTotal;
    }),
  };
}

/** The forward dialog closed, back in its idle mode with nothing to forward and no search results. */
export function clearForwardDialog(state: HomeState): void {
  state.forwardDialogOpen = false;
  state.forwardMode = 'card';
  state.forwardMessages = [];
  state.forwardFavorites = [];
  state.forwardContactResults = [];
  state.forwardContactSearching = false;
}

/** The user profile pane closed with its dialogs; a look-up still running may no longer write it. */
export function closeUserProfilePane(state: HomeState): void {
  state.profileLoadToken += 1;
  state.userProfilePaneOpen = false;
  state.addFriendDialogOpen = false;
  state.rejectFriendDialogOpen = false;
  state.userProfilePaneLoading = false;
  state.userProfileActionLoading = false;
  state.addFriendSubmitting = false;
  state.rejectFriendSubmitting = false;
  state.rejectFriendReason = '';
  state.userProfilePane = null;
  state.userProfileAnchorEl = null;
  state.userProfilePreferredPlacement = 'right';
}

/** The trimmed non-empty ids, each at its first occurrence. */
export function uniqueIds(ids: readonly unknown[]): string[] {
  const seen = new Set<string>();
  for (const id of ids) {
    const text = typeof id === 'string' ? id.trim() : typeof id === 'number' ? String(id) : '';
    if (text !== '') seen.add(text);
  }
  return [...seen];
}
