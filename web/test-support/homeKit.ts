import { effectScope, reactive } from 'vue';
import type { NotificationPermissionStatus } from '../calls/attention/attentionCenter';
import { afterEach, beforeEach, vi } from 'vitest';
import type { ChatMessage, ConversationItem, ConversationPage, MessagePage } from '../chat-service';
import { resolveChatMessageRevokeNotice } from '../chat-service/messages/revoke-notice';
import { chatMessage as chatFixture } from '../chat/testing/chatMessageFixture';
import { createHomeController, type HomeControllerOptions } from '../home/lifecycle/homeController';
import type { HomeIm } from '../home/state/homeContext';
import { uninstalledAreaHooks, type InstalledAreaHooks } from '../home/lifecycle/homeHooks';
import { IDLE_CALL_SESSION, type HomeNeighbours } from '../home/state/homeNeighbours';
import { homePlatformOf } from '../home/state/homeState';
import type { HomeShell } from '../home/lifecycle/useHomeLifecycle';
import type { PlatformKind } from '../shell/platform/platform';
import { browserStorage } from './memoryStorage';
import { zeroMomentsSummary } from '../moments/feed/momentRecords';
import { createMomentsUnreadStore } from '../moments/feed/momentsUnreadStore';

/** A real unread store whose refresh and clear are watched. */
function momentsUnreadSpies() {
  const store = createMomentsUnreadStore(async () => zeroMomentsSummary());
  return { summary: store.summary, hasUnread: store.hasUnread, refresh: vi.fn(store.refresh), clear: vi.fn(store.clear), forgetSession: vi.fn(store.forgetSession) };
}

export function conversationItem(id: string, fields: Partial<ConversationItem> = {}): ConversationItem {
  const kind = id.startsWith('GROUP') ? 'group' : 'c2c';
  return {
    id,
    kind,
    ...(kind === 'c2c' ? { userId: id.slice(3) } : {}),
    title: id,
    preview: '',
    previewBody: 'hello',
    unread: 0,
    pinned: false,
    muted: false,
    avatar: '',
    sortTimeMs: 1_000,
    atMe: false,
    atAll: false,
    atInfoList: [],
    atInfoSynced: true,
    lastMessageType: 'TIMTextElem',
    lastMessageStatus: 'success',
    lastMessageIsSelf: false,
    lastMessagePeerRead: false,
    lastMessageIsRevoked: false,
    lastMessageSenderId: 'bob',
    lastMessageSenderNick: '',
    lastMessageSenderNameCard: '',
    lastMessageFriendRemark: '',
    lastMessageIsWeakSignal: false,
    ...fields,
  };
}

/** A received text message whose id, text and preview are `messageID`; `fields` override. */
export function chatMessage(messageID: string, fields: Partial<ChatMessage> = {}): ChatMessage {
  return chatFixture({ messageID, previewText: messageID, text: messageID, sequence: 0, timestampMs: 0, rawMessage: {}, ...fields });
}

export const okPage = (list: ChatMessage[], nextCursor = '', finished = true): MessagePage => ({ ok: true, list, nextCursor, finished });
export const FAILED_PAGE: MessagePage = { ok: false, list: [], nextCursor: '', finished: true };
export const conversationPage = (list: ConversationItem[], nextCursor = '', finished = true): ConversationPage => ({ list, nextCursor, finished });

type Callback = ((value: never) => void) | null;
export type FakeIm = { -readonly [K in keyof HomeIm]: any };

/** A chat service whose every read answers empty until a test says otherwise; callbacks are kept. */
export function fakeIm(overrides: Partial<Record<keyof HomeIm, unknown>> = {}) {
  const callbacks: Record<string, Callback> = {};
  const listeners: Record<string, Set<unknown>> = { self: new Set(), groups: new Set() };
  const setter = (name: string) => vi.fn((callback: Callback) => void (callbacks[name] = callback));
  const im = {
    isLoggedIn: true,
    conversationListSynced: false,
    getConversationList: vi.fn(async () => conversationPage([])),
    getConversation: vi.fn(async () => null),
    getMessageList: vi.fn(async () => okPage([])),
    findMessage: vi.fn(async () => null),
    getTotalUnreadCount: vi.fn(async () => 0),
    markConversationAsRead: vi.fn(async () => undefined),
    scheduleSendReadReceipts: vi.fn(),
    getGroupProfile: vi.fn(async () => null),
    getFriendList: vi.fn(async () => []),
    getFriendApplications: vi.fn(async () => []),
    getGroupList: vi.fn(async () => []),
    getGroupApplications: vi.fn(async () => []),
    getBlacklistUserIds: vi.fn(async () => []),
    getMyProfile: vi.fn(async () => null),
    updateMyProfile: vi.fn(async () => undefined),
    unsubscribeAllUserStatus: vi.fn(async () => undefined),
    sendTypingStatusMessage: vi.fn(async () => undefined),
    redialLostLink: vi.fn(),
    revokeNoticeOf: vi.fn((message: ChatMessage, kind: 'c2c' | 'group') => resolveChatMessageRevokeNotice(message, kind, { loginUserId: '' })),
    addOnSelfProfileUpdatedListener: vi.fn((listener: unknown) => void listeners['self']!.add(listener)),
    removeOnSelfProfileUpdatedListener: vi.fn((listener: unknown) => void listeners['self']!.delete(listener)),
    addOnGroupListUpdatedListener: vi.fn((listener: unknown) => void listeners['groups']!.add(listener)),
    removeOnGroupListUpdatedListener: vi.fn((listener: unknown) => void listeners['groups']!.delete(listener)),
    setOnConversationsChangedCallback: setter('conversationsChanged'),
    setOnConversationSyncCompletedCallback: setter('syncCompleted'),
    setOnProfilesUpdatedCallback: setter('profiles'),
    setOnFriendListUpdatedCallback: setter('friends'),
    setOnFriendApplicationUpdatedCallback: setter('friendApplications'),
    setOnGroupListUpdatedCallback: setter('groups'),
    setOnGroupApplicationUpdatedCallback: setter('groupApplications'),
    setOnBlacklistUpdatedCallback: setter('blacklist'),
    setOnTotalUnreadChangedCallback: setter('totalUnread'),
    setOnMessageReceivedCallback: setter('messageReceived'),
    setOnMessageUpdatedCallback: setter('messageUpdated'),
    setOnUserStatusUpdatedCallback: setter('userStatus'),
    ...overrides,
  };
  // Tests reach the mocks through `im`; the controller sees the chat-service interface.
  return { im: im as unknown as FakeIm, callbacks, listeners };
}

const UNSUPPORTED_NOTIFICATIONS: NotificationPermissionStatus = { platform: 'web', supported: false, enabled: false, state: 'unsupported', canRequest: false, canOpenSettings: false };

export function fakeNeighbours() {
  const frontListeners = new Set<() => void>();
  const attention = {
    canUseSystemAttention: false,
    initMainWindowTracking: vi.fn(async () => undefined),
    refreshForegroundFromDom: vi.fn(),
    notify: vi.fn(),
    syncTopBarUnread: vi.fn(),
    syncDockBadge: vi.fn(),
    reconcileWindowsAttention: vi.fn(),
    replaceMessageWords: vi.fn(),
    dismissMessageAttention: vi.fn(),
    handleTrayHover: vi.fn(),
    setPopupHovered: vi.fn(),
    setIncomingCallWindowEnabled: vi.fn(),
    markMainWindowHidden: vi.fn(),
    onCameToFront: vi.fn((listener: () => void) => {
      frontListeners.add(listener);
      return () => void frontListeners.delete(listener);
    }),
    /** Brings the window back in front as the attention centre tells it. */
    comeToFront() {
      attention.canUseSystemAttention = false;
      for (const listener of [...frontListeners]) listener();
    },
    syncIncomingCallAttention: vi.fn(),
    clearWindowsAttention: vi.fn(),
    getNotificationPermissionStatus: vi.fn(async (): Promise<NotificationPermissionStatus> => ({ ...UNSUPPORTED_NOTIFICATIONS })),
    requestNotificationPermissionFromUserGesture: vi.fn(async (): Promise<NotificationPermissionStatus> => ({ ...UNSUPPORTED_NOTIFICATIONS })),
    requestNotificationPermissionWhenReady: vi.fn(async () => false),
    dispose: vi.fn(),
  };
  const session = reactive({ ...IDLE_CALL_SESSION });
  const calls: HomeNeighbours['calls'] = {
    session,
    syncLogin: vi.fn(async () => undefined),
    syncPreferredDevices: vi.fn(async () => undefined),
    handleIncomingGroupCancelSignal: vi.fn(() => false),
    onOwnRecordSent: vi.fn(() => () => undefined),
    destroy: vi.fn(async () => undefined),
    startC2CCall: vi.fn(async () => undefined),
    startGroupCall: vi.fn(async () => undefined),
    inviteUsersToCurrentGroupCall: vi.fn(async () => undefined),
    acceptIncomingCall: vi.fn(async () => undefined),
    joinExistingGroupCall: vi.fn(async () => undefined),
    rejectIncomingCall: vi.fn(async () => undefined),
    hangupCurrentCall: vi.fn(async () => undefined),
    toggleMicrophone: vi.fn(async () => undefined),
    toggleCamera: vi.fn(async () => undefined),
    syncVideoRenderTargets: vi.fn(async () => undefined),
    hasAvailableLocalDevice: vi.fn(async () => true),
    listAvailableDeviceCatalog: vi.fn(async () => ({ microphones: [], cameras: [], defaultMicrophoneId: '', defaultCameraId: '', refreshedAt: 0 })),
  };
  return {
    attention,
    calls,
    sound: { onLoginCompleted: vi.fn(async () => undefined), play: vi.fn(), applyExternalSettingsUpdate: vi.fn(), syncCurrentSettingsToServer: vi.fn(async () => undefined) },
    moments: momentsUnreadSpies(),
    friendApi: { syncAccepted: vi.fn(async () => undefined) },
    friendOpQueue: {
      flush: vi.fn(async () => undefined),
      runOrEnqueueDelete: vi.fn(async (_userId: string): Promise<void> => undefined),
      runOrEnqueueBlock: vi.fn(async (_userId: string): Promise<void> => undefined),
      runOrEnqueueUnblock: vi.fn(async (_userId: string): Promise<void> => undefined),
      runOrEnqueueRemark: vi.fn(async (_userId: string, _remark: string): Promise<void> => undefined),
    },
    conversationMute: { setMuted: vi.fn(async (_target: unknown, _muted: boolean) => undefined), shouldSuppressTransientAttention: vi.fn(() => false) },
  } satisfies HomeNeighbours;
}

/** A desktop shell that records invokes and listeners and can deliver events to them. */
export function fakeShell() {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const invokes: [string, Record<string, unknown> | undefined][] = [];
  let bridgeHandler: ((payload: Record<string, unknown>) => Promise<void>) | null = null;
  const shell: HomeShell = {
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
      invokes.push([command, args]);
      return command === 'plugin:window|scale_factor' ? 2 : null;
    }),
    listen: vi.fn(async (event: string, handler: (payload: unknown) => void) => {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => void set.delete(handler);
    }),
    serveProfileBridge: vi.fn(async (handler) => {
      bridgeHandler = handler as typeof bridgeHandler;
      return () => void (bridgeHandler = null);
    }),
  };
  return {
    shell,
    invokes,
    listening: (event: string) => (listeners.get(event)?.size ?? 0) > 0,
    deliver: (event: string, payload: unknown) => {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    bridge: () => bridgeHandler,
  };
}

export interface HomeKitOptions {
  platform?: PlatformKind;
  im?: ReturnType<typeof fakeIm>;
  withShell?: boolean;
  isImTrial?: boolean;
  storage?: Record<string, string>;
  overrides?: Partial<HomeControllerOptions>;
  /** The areas a test builds; the others answer as quietly as a release build without them. */
  areaHooks?: Partial<InstalledAreaHooks>;
  /** Leaves the area hooks as a view that forgot to install them would. */
  withoutAreaHooks?: boolean;
}

/** The kits made by the current test of a file that runs on `homeKitsOnFakeTimers`. */
let madeKits: { dispose(): void }[] | null = null;

/** A controller over fakes, inside an effect scope so that its watchers can be stopped. */
export function homeKit(options: HomeKitOptions = {}) {
  const platform = options.platform ?? 'web';
  const chat = options.im ?? fakeIm();
  const neighbours = fakeNeighbours();
  const shell = fakeShell();
  const storage = browserStorage();
  for (const [key, value] of Object.entries(options.storage ?? {})) storage.set(key, value);
  const toast = { info: vi.fn(), error: vi.fn(), success: vi.fn(), warning: vi.fn() };
  const contactRefreshes: unknown[] = [];
  const logged: string[] = [];
  const scope = effectScope();
  const controller = scope.run(() => {
    const home = createHomeController({
      platform: homePlatformOf(platform),
      im: chat.im as HomeIm,
      neighbours,
      storage,
      toast,
      runtime: { isImTrial: options.isImTrial ?? false, momentsEnabled: true, isOfficialAccount: () => false },
      shell: options.withShell === false || platform === 'web' ? null : shell.shell,
      page: window,
      requestContactRefresh: (request) => void contactRefreshes.push(request),
      getUserInfo: async () => ({}),
      log: (message) => void logged.push(message),
      ...options.overrides,
    });
    if (!options.withoutAreaHooks) home.installAreaHooks({ ...uninstalledAreaHooks(false), ...options.areaHooks });
    home.lifecycle.installWatchers(() => undefined);
    return home;
  })!;
  const kit = {
    ...controller,
    chat,
    neighbours,
    shell,
    storage,
    toast,
    contactRefreshes,
    logged,
    dispose() {
      controller.lifecycle.unmount();
      scope.stop();
    },
  };
  madeKits?.push(kit);
  return kit;
}

/** Each test of the file runs on fake timers, and every kit it made is unmounted after it. */
export function homeKitsOnFakeTimers(): void {
  beforeEach(() => {
    madeKits = [];
    vi.useFakeTimers();
  });
  afterEach(() => {
    for (const kit of madeKits?.splice(0) ?? []) kit.dispose();
    madeKits = null;
    vi.useRealTimers();
  });
}
