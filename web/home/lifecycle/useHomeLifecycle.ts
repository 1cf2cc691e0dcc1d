import { watch } from 'vue';
import type { ImProfileUpdatePayload } from '../../shell/bridge-requests/imProfilePayload';
import { StorageKeys } from '../../shell/storage/storageKeys';
import type { HomeContext } from '../state/homeContext';
import type { HomeAreaHooks } from './homeHooks';
import type { TrayHoverPayload } from '../state/homeNeighbours';
import { clearForwardDialog, closeUserProfilePane, type ContactPanel } from '../state/homeState';
import type { HomeLists } from '../state/homeLists';
import type { HomeSettingsApi } from './useHomeSettings';
import type { MessageCacheApi } from '../messages/useMessageCache';
import type { MessageEventsApi } from '../messages/useMessageEvents';
import type { HomeTabsApi } from './useHomeTabs';
import { afterNextPaintTogether } from '../../shell/widgets/afterNextPaint';

const FOREGROUND_REFRESH_MS = 120;
const RESIZED_EVENT = 'velm://resized';
const CLOSE_REQUESTED_EVENT = 'velm://close-requested';

export type ShellUnlisten = () => void;

/** The desktop shell as the main window uses it; absent in the browser build. */
export interface HomeShell {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<ShellUnlisten>;
  serveProfileBridge(handler: (payload: ImProfileUpdatePayload) => Promise<void>): Promise<ShellUnlisten>;
}

export interface HomeLifecycleParts {
  ctx: HomeContext;
  cache: MessageCacheApi;
  lists: HomeLists;
  settings: HomeSettingsApi;
  events: MessageEventsApi;
  tabs: Pick<HomeTabsApi, 'switchTab' | 'refreshMomentsUnread'>;
  hooks: HomeAreaHooks;
  shell: HomeShell | null;
  /** The page's window and document, where the page listeners go. */
  page: Pick<Window, 'addEventListener' | 'removeEventListener'> & { document: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'> };
  log(message: string, error: unknown): void;
}

const asRecord = (value: unknown): Record<string, unknown> => (typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {});

function detailOf(event: Event): unknown {
  return (event as CustomEvent).detail;
}

/** What mount registered that unmount takes down again, and whether unmount came first. */
interface HomeLifetime {
  disposed: boolean;
  shellUnlisteners: ShellUnlisten[];
  removeEscapeClose: (() => void) | null;
}

/** Back in the foreground: the conversations, the moments badge and, on the contacts tab, the contact lists. */
function foregroundRefresh(
  ctx: Pick<HomeContext, 'state' | 'neighbours' | 'requestContactRefresh'>,
  lists: Pick<HomeLists, 'scheduleConversationRefresh'>,
  tabs: Pick<HomeTabsApi, 'refreshMomentsUnread'>,
  events: Pick<MessageEventsApi, 'readOpenConversationWhenWatched'>,
  page: HomeLifecycleParts['page'],
) {
  const { state, neighbours } = ctx;

  function refreshOnForeground(): void {
    neighbours.attention.refreshForegroundFromDom();
    events.readOpenConversationWhenWatched();
    if (page.document.visibilityState !== 'visible') return;
    lists.scheduleConversationRefresh(FOREGROUND_REFRESH_MS);
    void tabs.refreshMomentsUnread();
    if (state.activeTab === 'contacts') {
      ctx.requestContactRefresh({ scopes: ['applications', 'friends', 'blocks', 'groups'], delayMs: 120, reason: 'contacts-visible' });
    }
  }

  return refreshOnForeground;
}

/** What other windows ask the main window to open: a mini program, a notified conversation or contact panel. */
function externalOpenings(
  { state, neighbours }: Pick<HomeContext, 'state' | 'neighbours'>,
  cache: Pick<MessageCacheApi, 'openConversation'>,
  lists: Pick<HomeLists, 'scheduleConversationRefresh'>,
  tabs: Pick<HomeTabsApi, 'switchTab'>,
) {
  function openMiniProgram(detail: unknown): void {
    const item = asRecord(detail)['item'];
    if (item === undefined || item === null) return;
    state.miniProgramOpenRequest = { item, token: Date.now() };
    tabs.switchTab('mini-programs');
  }

  function openFromNotifyPopup(payload: unknown): void {
    const record = asRecord(payload);
    const conversationId = typeof record['conversationId'] === 'string' ? record['conversationId'].trim() : '';
    if (record['targetType'] === 'contact-panel') {
      const panel = record['targetValue'];
      state.activeTab = 'contacts';
      state.activeContactPanel = panel === 'group-applications' || panel === 'blacklist' ? (panel as ContactPanel) : 'new-friends';
      neighbours.attention.dismissMessageAttention(conversationId);
      return;
    }
    if (conversationId === '') return;
    state.activeTab = 'chats';
    if (!state.conversationRows.some((row) => row.id === conversationId)) {
      state.currentConversationId = conversationId;
      lists.scheduleConversationRefresh(80);
    }
    void cache.openConversation(conversationId);
    neighbours.attention.dismissMessageAttention(conversationId);
    // The pop-up has raised the main window.
    neighbours.attention.refreshForegroundFromDom();
  }

  return { openMiniProgram, openFromNotifyPopup };
}

/** The Windows close and Escape behaviour chosen in the settings window. */
function applyWindowBehavior({ state, storage }: Pick<HomeContext, 'state' | 'storage'>, payload: unknown): void {
  const record = asRecord(payload);
  state.escCloseEnabled = record['escCloseEnabled'] !== false;
  storage.set(StorageKeys.escCloseEnabled, state.escCloseEnabled ? '1' : '0');
  state.windowCloseAction = record['closeAction'] === 'exit' ? 'exit' : 'minimize';
  state.windowCloseNoPrompt = Boolean(record['noPrompt']);
  storage.set(StorageKeys.windowCloseAction, state.windowCloseAction);
  storage.set(StorageKeys.windowCloseNoPrompt, state.windowCloseNoPrompt ? '1' : '0');
}

/** Chat service events that reach the lists and ask for a contact refresh; a changed group list re-reads the open group's role. */
function chatEventRelays(
  ctx: Pick<HomeContext, 'state' | 'requestContactRefresh'>,
  lists: Pick<HomeLists, 'applyUpdatedProfiles' | 'loadFriendApplications' | 'loadGroupApplications' | 'scheduleGroupsRefresh' | 'handleBlacklistUpdated'>,
  cache: Pick<MessageCacheApi, 'refreshGroupRole'>,
) {
  const { state } = ctx;

  function handleProfilesUpdated(profiles: Parameters<HomeLists['applyUpdatedProfiles']>[0]): void {
    lists.applyUpdatedProfiles(profiles);
    ctx.requestContactRefresh({ scopes: ['applications', 'groups', 'blocks'], delayMs: 220, reason: 'profile-updated' });
  }

  function handleFriendApplicationUpdated(): void {
    void lists.loadFriendApplications({ notifyNew: true });
    ctx.requestContactRefresh({ scopes: ['applications'], delayMs: 80, reason: 'friend-application-updated' });
  }

  function handleGroupApplicationUpdated(): void {
    void lists.loadGroupApplications({ notifyNew: true });
    lists.scheduleGroupsRefresh(240);
    ctx.requestContactRefresh({ scopes: ['groups'], delayMs: 80, reason: 'group-application-updated' });
  }

  function handleBlacklistUpdated(update: { userIDs: string[] }): void {
    lists.handleBlacklistUpdated(update);
    ctx.requestContactRefresh({ scopes: ['blocks'], delayMs: 80, reason: 'blacklist-updated' });
  }

  function handleOpenGroupListChanged(): void {
    const id = state.currentConversationId;
    if (id.toUpperCase().startsWith('GROUP')) void cache.refreshGroupRole(id);
  }

  return { handleProfilesUpdated, handleFriendApplicationUpdated, handleGroupApplicationUpdated, handleBlacklistUpdated, handleOpenGroupListChanged };
}

function syncCallLogin({ state, neighbours }: Pick<HomeContext, 'state' | 'neighbours'>): void {
  void neighbours.calls.syncLogin({ nickName: state.profileName, avatar: state.profileAvatar }).catch((error: unknown) => console.warn('[vekta-k][call] sync login skipped', error));
}

/** The page's own events and the settings announcements other windows send through it. */
function pageListeners(
  { platform }: Pick<HomeContext, 'platform'>,
  page: HomeLifecycleParts['page'],
  settings: HomeSettingsApi,
  hooks: HomeAreaHooks,
  handlers: { refreshOnForeground(): void; openMiniProgram(detail: unknown): void },
) {
  const { refreshOnForeground, openMiniProgram } = handlers;
  const pageListeners: [target: 'window' | 'document', name: string, handler: (event: Event) => void][] = [];
  let foregroundListening = false;

  function addPageListener(target: 'window' | 'document', name: string, handler: (event: Event) => void): void {
    (target === 'window' ? page : page.document).addEventListener(name, handler);
    pageListeners.push([target, name, handler]);
  }

  const withDetail = (apply: (detail: unknown) => void) => (event: Event) => {
    const detail = detailOf(event);
    if (detail !== undefined && detail !== null) apply(detail);
  };

  function registerPageListeners(): void {
    addPageListener('window', 'blur', () => hooks.stopVoiceRecording());
    addPageListener('document', 'visibilitychange', () => {
      if (page.document.visibilityState === 'hidden') hooks.stopVoiceRecording();
    });
    addPageListener('window', 'vk:privacy-settings-updated', withDetail(settings.applyPrivacySettingsUpdate));
    addPageListener('window', 'vk:shortcut-settings-updated', (event) => settings.applyShortcutUpdate(detailOf(event)));
    addPageListener('window', 'vk:ui-settings-updated', withDetail(settings.applyUiSettingsUpdate));
    addPageListener('window', 'vk:notification-sound-settings-updated', (event) => settings.handleSoundSettingsUpdate(detailOf(event)));
    addPageListener('window', 'vk:open-mini-program', (event) => openMiniProgram(detailOf(event)));
    addPageListener('window', 'vk:desktop-incoming-call-window-updated', (event) => settings.handleIncomingCallWindowUpdate(detailOf(event)));
    addPageListener('window', 'vk:call-device-settings-updated', (event) => settings.handleCallDeviceSettingsUpdate(detailOf(event)));
    addPageListener('window', 'vk:audio-recording-device-settings-updated', (event) => settings.handleRecordingDeviceSettingsUpdate(detailOf(event)));
    addPageListener('window', 'vk:call-device-catalog-refresh-requested', () => void hooks.reloadCallDeviceCatalog().catch(() => undefined));
    addPageListener('window', 'vk:audio-recording-device-catalog-refresh-requested', () => void hooks.reloadRecordingDeviceCatalog().catch(() => undefined));
    addPageListener('window', 'vk:user-profile-updated', (event) => settings.applyUserProfileUpdate(asRecord(detailOf(event))['userInfo']));
    addPageListener('window', 'vk:contact-refresh-requested', (event) => settings.handleContactRefreshRequest(detailOf(event)));
    addPageListener('window', 'vk:session-invalidated', () => hooks.resetSessionState());
    if (platform.platformKind === 'web') addPageListener('window', 'keydown', (event) => hooks.handleBrowserKeydown(event as KeyboardEvent));
    if (!foregroundListening) {
      foregroundListening = true;
      addPageListener('document', 'visibilitychange', refreshOnForeground);
      addPageListener('window', 'focus', refreshOnForeground);
      addPageListener('window', 'blur', refreshOnForeground);
    }
  }

  function removePageListeners(): void {
    for (const [target, name, handler] of pageListeners.splice(0)) (target === 'window' ? page : page.document).removeEventListener(name, handler);
    foregroundListening = false;
  }

  return { registerPageListeners, removePageListeners };
}

/** The chat service's callbacks into the lists, the settings and the message events. */
function chatCallbacks(
  { im }: Pick<HomeContext, 'im'>,
  settings: Pick<HomeSettingsApi, 'loadProfileFromChat'>,
  lists: HomeLists,
  events: Pick<MessageEventsApi, 'handleMessagesReceived' | 'handleMessagesUpdated'>,
  relays: ReturnType<typeof chatEventRelays>,
) {
  const { handleOpenGroupListChanged, handleProfilesUpdated, handleFriendApplicationUpdated, handleGroupApplicationUpdated, handleBlacklistUpdated } = relays;

  function registerChatCallbacks(): void {
    im.addOnSelfProfileUpdatedListener(settings.loadProfileFromChat);
    im.addOnGroupListUpdatedListener(handleOpenGroupListChanged);
    im.setOnConversationsChangedCallback(lists.handleConversationsChanged);
    im.setOnConversationSyncCompletedCallback(lists.handleConversationSyncCompleted);
    im.setOnProfilesUpdatedCallback(handleProfilesUpdated);
    im.setOnFriendListUpdatedCallback(lists.handleFriendListUpdated);
    im.setOnFriendApplicationUpdatedCallback(handleFriendApplicationUpdated);
    im.setOnGroupListUpdatedCallback(lists.handleGroupListUpdated);
    im.setOnGroupApplicationUpdatedCallback(handleGroupApplicationUpdated);
    im.setOnBlacklistUpdatedCallback(handleBlacklistUpdated);
    im.setOnTotalUnreadChangedCallback(lists.setTotalUnreadCount);
    im.setOnMessageReceivedCallback(events.handleMessagesReceived);
    im.setOnMessageUpdatedCallback(events.handleMessagesUpdated);
  }

  function clearChatCallbacks(): void {
    im.setOnConversationsChangedCallback(null);
    im.setOnConversationSyncCompletedCallback(null);
    im.setOnProfilesUpdatedCallback(null);
    im.setOnFriendListUpdatedCallback(null);
    im.setOnFriendApplicationUpdatedCallback(null);
    im.setOnGroupListUpdatedCallback(null);
    im.setOnGroupApplicationUpdatedCallback(null);
    im.setOnBlacklistUpdatedCallback(null);
    im.setOnTotalUnreadChangedCallback(null);
    im.setOnMessageReceivedCallback(null);
    im.setOnMessageUpdatedCallback(null);
    im.setOnUserStatusUpdatedCallback(null);
    im.removeOnSelfProfileUpdatedListener(settings.loadProfileFromChat);
    im.removeOnGroupListUpdatedListener(handleOpenGroupListChanged);
  }

  return { registerChatCallbacks, clearChatCallbacks };
}

/** The desktop shell's events: other windows' settings, the notify pop-up and tray, the window's size and close. */
function shellListeners(
  { platform, neighbours }: Pick<HomeContext, 'platform' | 'neighbours'>,
  cache: Pick<MessageCacheApi, 'readMainWindowSize' | 'saveMainWindowSize'>,
  settings: HomeSettingsApi,
  hooks: HomeAreaHooks,
  handlers: { applyWindowBehavior(payload: unknown): void; openFromNotifyPopup(payload: unknown): void },
  lifetime: HomeLifetime,
) {
  const { applyWindowBehavior, openFromNotifyPopup } = handlers;
  const { shellUnlisteners } = lifetime;

  async function registerShellListeners(desktopShell: HomeShell): Promise<void> {
    const on = async (name: string, handler: (payload: Record<string, unknown>) => void) => {
      const unlisten = await desktopShell.listen(name, (payload) => handler(asRecord(payload)));
      if (lifetime.disposed) unlisten();
      else shellUnlisteners.push(unlisten);
    };
    await on('vk:privacy-settings-updated', settings.applyPrivacySettingsUpdate);
    await on('vk:shortcut-settings-updated', settings.applyShortcutUpdate);
    await on('vk:ui-settings-updated', settings.applyUiSettingsUpdate);
    await on('vk:notification-sound-settings-updated', settings.handleSoundSettingsUpdate);
    await on('vk:desktop-incoming-call-window-updated', settings.handleIncomingCallWindowUpdate);
    await on('vk:call-device-settings-updated', settings.handleCallDeviceSettingsUpdate);
    await on('vk:audio-recording-device-settings-updated', settings.handleRecordingDeviceSettingsUpdate);
    await on('vk:call-device-catalog-refresh-requested', () => void hooks.reloadCallDeviceCatalog().catch(() => undefined));
    await on('vk:audio-recording-device-catalog-refresh-requested', () => void hooks.reloadRecordingDeviceCatalog().catch(() => undefined));
    await on('vk:user-profile-updated', (payload) => settings.applyUserProfileUpdate(payload['userInfo']));
    await on('vk:contact-refresh-requested', settings.handleContactRefreshRequest);
    if (platform.isWindows) await on('vk:window-behavior-updated', applyWindowBehavior);
    await on('vk:dismiss-notify-popup', () => neighbours.attention.dismissMessageAttention());
    await on('vk:tray-hover-state', (payload) => neighbours.attention.handleTrayHover(payload as unknown as TrayHoverPayload));
    await on('vk:notify-popup-hover', (payload) => neighbours.attention.setPopupHovered(payload['hovered'] === true));
    await on('vk:open-notify-conversation', openFromNotifyPopup);
  }

  async function restoreWindow(desktopShell: HomeShell): Promise<void> {
    const stored = cache.readMainWindowSize();
    if (stored) {
      await desktopShell.invoke('plugin:window|set_size', { width: stored.width, height: stored.height });
      await desktopShell.invoke('plugin:window|center');
    }
    const resized = await desktopShell.listen(RESIZED_EVENT, (payload) => {
      const size = asRecord(payload);
      void desktopShell
        .invoke('plugin:window|scale_factor')
        .then((factor) => {
          const scale = typeof factor === 'number' && factor > 0 ? factor : 1;
          cache.saveMainWindowSize({ width: Number(size['width']) / scale, height: Number(size['height']) / scale });
        })
        .catch(() => undefined);
    });
    shellUnlisteners.push(resized);
    const closing = await desktopShell.listen(CLOSE_REQUESTED_EVENT, () => void hooks.handleCloseRequest().catch(() => undefined));
    shellUnlisteners.push(closing);
  }

  return { registerShellListeners, restoreWindow };
}

/**
 * Each loading step stands on its own: one that throws is logged and the sequence goes on, so
 * the shell listeners, the profile bridge and the close handling are always registered.
 */
function mountSteps(log: HomeLifecycleParts['log'], lifetime: HomeLifetime) {
  async function step(name: string, run: () => unknown): Promise<void> {
    if (lifetime.disposed) return;
    try {
      await run();
    } catch (error) {
      log(`[vekta-k][home] mount step "${name}" failed`, error);
    }
  }

  const started = (name: string, run: () => Promise<unknown>) => void run().catch((error: unknown) => log(`[vekta-k][home] ${name} failed`, error));

  return { step, started };
}

/** What mount registers besides the loading steps, and the unmount it hands over to when unmounted meanwhile. */
interface MountRegistrations {
  registerPageListeners(): void;
  registerChatCallbacks(): void;
  syncCallLogin(): void;
  registerShellListeners(shell: HomeShell): Promise<void>;
  restoreWindow(shell: HomeShell): Promise<void>;
  unmount(): void;
}

/** The loading sequence of the main window, then its shell listeners, profile bridge and window handling. */
async function mountSequence(
  { state, book, im, neighbours, platform, runtime }: Pick<HomeContext, 'state' | 'book' | 'im' | 'neighbours' | 'platform' | 'runtime'>,
  { settings, lists, tabs, hooks, shell, events, log }: Pick<HomeLifecycleParts, 'settings' | 'lists' | 'tabs' | 'hooks' | 'shell' | 'events' | 'log'>,
  lifetime: HomeLifetime,
  registrations: MountRegistrations,
): Promise<void> {
  const { registerPageListeners, registerChatCallbacks, syncCallLogin, registerShellListeners, restoreWindow, unmount } = registrations;
  const { step, started } = mountSteps(log, lifetime);

  state.showMomentsTab = runtime.momentsEnabled;
  if (!state.showMomentsTab && state.activeTab === 'moments') state.activeTab = 'chats';
  if (platform.isMacOS && shell) await shell.invoke('set_main_window_close_behavior', { behavior: 'hide' }).catch(() => undefined);
  await step('settings', () => {
    settings.readPrivacySettings();
    settings.readSendShortcut();
    settings.loadUiSettings();
    settings.resetProfileCard();
    settings.readCanCreateGroup();
  });
  if (platform.isDesktop) await step('update check', () => hooks.requestSilentUpdateCheck());
  let permissionResetDone = false;
  if (platform.isWindows) await step('media permission reset', async () => (permissionResetDone = await hooks.applyPendingMediaPermissionReset()));
  started('moments unread summary', () => tabs.refreshMomentsUnread());
  if (lifetime.disposed) return;
  // Restored from the tray or the task bar, the window comes to the front only once the shell
  // says it is shown again, after the page's own focus event: what came into the open
  // conversation meanwhile is read then, and a link lost while it was hidden is dialled now.
  lifetime.shellUnlisteners.push(
    neighbours.attention.onCameToFront(() => {
      events.readOpenConversationWhenWatched();
      im.redialLostLink();
    }),
  );
  // The shell answers the window's focus only once the page's thread is free, which it is not
  // while the home view first draws: the list and the chat's callbacks go on meanwhile, with the
  // page's own word for the foreground until the shell's comes.
  started('window tracking', async () => {
    await neighbours.attention.initMainWindowTracking();
    if (!lifetime.disposed) neighbours.attention.refreshForegroundFromDom();
  });
  registerPageListeners();
  registerChatCallbacks();
  lifetime.shellUnlisteners.push(neighbours.calls.onOwnRecordSent(events.handleOwnCallRecord));
  syncCallLogin();
  im.setOnUserStatusUpdatedCallback((statuses) => {
    if (state.showOnlineStatus) hooks.handleUserStatusUpdated(statuses);
  });
  started('sound settings', () => neighbours.sound.onLoginCompleted());

  state.conversationBootstrapActive = true;
  state.conversationBootstrapStage = 'list';
  state.conversationBootstrapTotal = 0;
  state.conversationBootstrapDone = 0;
  book.conversationBootstrapPreloadStarted = false;
  await step('first conversation page', () => lists.loadFirstConversationPage());
  lists.catchUpConversationSync();
  if (platform.isMacOS) await step('location prompt', () => hooks.scheduleLocationPrompt());
  if (state.conversationRows.length > 0) await step('message preload', () => lists.preloadFirstConversations());
  await step('friend operation queue', () => neighbours.friendOpQueue.flush());
  await step('friends', () => lists.loadFriends());
  started('user info', () => settings.refreshUserInfo());
  await step('friend applications', () => lists.loadFriendApplications());
  await step('groups', () => lists.loadGroups());
  await step('group applications', () => lists.loadGroupApplications());
  await step('blacklist', () => lists.loadBlacklist());
  await step('notification permission', () => hooks.requestNotificationPermission());
  // On the desktop the device reads first ask for the microphone and camera, and that prompt waits
  // for the user; the shell listeners below (pop-up clicks, other windows' settings) must not.
  if (!permissionResetDone) {
    started('device catalogs', async () => {
      await step('call devices', () => hooks.reloadCallDeviceCatalog());
      await step('recording devices', () => hooks.reloadRecordingDeviceCatalog());
    });
  }
  started('chat profile', () => settings.loadProfileFromChat());
  started('online status', () => hooks.renewOnlineStatus());
  if (!shell || lifetime.disposed) return;
  try {
    if (platform.isMacOS) await shell.invoke('set_main_window_close_behavior', { behavior: 'hide' }).catch(() => undefined);
    const stopServing = await shell.serveProfileBridge(settings.imProfileBridgeHandler);
    if (lifetime.disposed) stopServing();
    else lifetime.shellUnlisteners.push(stopServing);
    await registerShellListeners(shell);
  } catch (error) {
    log('[vekta-k][home] shell listeners incomplete', error);
  }
  if (lifetime.disposed) return;
  if (platform.isWindows) lifetime.removeEscapeClose = hooks.installEscapeClose();
  try {
    await restoreWindow(shell);
  } catch (error) {
    log('[vekta-k][home] window size and close handling unavailable', error);
  }
  if (lifetime.disposed) unmount();
}

/** Everything mount registered comes down again, and the calls and subscriptions end. */
function unmountSequence(
  { state, im, neighbours }: Pick<HomeContext, 'state' | 'im' | 'neighbours'>,
  { cache, lists, events, hooks }: Pick<HomeLifecycleParts, 'cache' | 'lists' | 'events' | 'hooks'>,
  lifetime: HomeLifetime,
  removals: { removePageListeners(): void; clearChatCallbacks(): void },
): void {
  const { removePageListeners, clearChatCallbacks } = removals;

  lifetime.disposed = true;
  void neighbours.calls.destroy().catch(() => undefined);
  hooks.disposeAreas();
  removePageListeners();
  lists.cancelConversationRefresh();
  events.clearTypingHint();
  clearChatCallbacks();
  lists.cancelContactRefreshes();
  hooks.cancelNotificationPermissionPrompt();
  if (state.subscribedStatusUserIds.length > 0) {
    void im.unsubscribeAllUserStatus().catch(() => undefined);
    state.subscribedStatusUserIds = [];
  }
  hooks.dropOnlineStatusSubscriptions();
  for (const unlisten of lifetime.shellUnlisteners.splice(0)) unlisten();
  neighbours.attention.dispose();
  lifetime.removeEscapeClose?.();
  lifetime.removeEscapeClose = null;
  cache.cancelWindowSizeSave();
}

/** What belongs to the conversation that was open: composer, selection, dialogs, profile pane. */
function resetConversationScopedState(state: HomeContext['state']): void {
  state.replyMessage = null;
  state.editMessage = null;
  state.draft = '';
  state.muteDialogOpen = false;
  state.muteSubmitting = false;
  state.muteTargetMessage = null;
  state.multiSelectMode = false;
  state.selectedMessageIds = [];
  state.remarkDialogOpen = false;
  clearForwardDialog(state);
  state.confirmDialogOpen = false;
  state.confirmAction = null;
  closeUserProfilePane(state);
}

/** The open conversation, the own name and avatar, and the online-status setting, watched. */
function homeWatchers(
  ctx: Pick<HomeContext, 'state' | 'book' | 'im' | 'derived' | 'runtime' | 'storage'>,
  cache: Pick<MessageCacheApi, 'resetSearchJump' | 'invalidateGroupRole' | 'clearOpenMessages' | 'showCachedMessages' | 'syncLoadingFlags' | 'refreshGroupRole' | 'getMessageCache' | 'openConversation'>,
  events: Pick<MessageEventsApi, 'clearTypingHint'>,
  settings: Pick<HomeSettingsApi, 'propagateSelfProfile'>,
  hooks: Pick<HomeAreaHooks, 'renewOnlineStatus' | 'dropOnlineStatusSubscriptions'>,
  syncCallLogin: () => void,
) {
  const { state, im } = ctx;

  function installWatchers(onConversationChange: (id: string) => void): void {
    watch(
      () => state.currentConversationId,
      (id) => {
        events.clearTypingHint();
        resetConversationScopedState(state);
        onConversationChange(id);
        const target = state.searchJumpTarget;
        if (!target || target.conversationId !== id) cache.resetSearchJump(true);
        cache.invalidateGroupRole();
        state.groupCallAllowed = false;
        state.allowAdminActions = false;
        state.groupSidebarOpen = id.toUpperCase().startsWith('GROUP');
        if (id.trim() === '') {
          ctx.book.historyLoadGeneration += 1;
          cache.clearOpenMessages();
        } else {
          cache.showCachedMessages(id);
          cache.syncLoadingFlags();
        }
      },
    );
    watch(
      () => [state.profileName, state.profileAvatar] as const,
      () => {
        if (!im.isLoggedIn) return;
        settings.propagateSelfProfile();
        syncCallLogin();
      },
    );
    watch(
      () => ctx.derived.currentConversation.value?.id ?? '',
      (id) => {
        if (id === '' || id !== state.currentConversationId) return;
        // The rights come once the open has painted: its first frame shows none of them.
        void afterNextPaintTogether().then(() => {
          if (id === state.currentConversationId) void cache.refreshGroupRole(id);
        });
        const entry = cache.getMessageCache(id);
        if ((!entry.initialized || !entry.sdkSynced) && !state.loadingMessages) void cache.openConversation(id);
      },
    );
    watch(
      () => state.showOnlineStatus,
      (on) => {
        if (on && ctx.runtime.isImTrial) {
          state.showOnlineStatus = false;
          ctx.storage.set(StorageKeys.privacyShowOnlineStatus, '0');
          return;
        }
        if (on) void hooks.renewOnlineStatus().catch(() => undefined);
        else hooks.dropOnlineStatusSubscriptions();
      },
    );
  }

  return installWatchers;
}

/** Mount, unmount and the wiring of every callback, page event and shell event of the main window. */
export function useHomeLifecycle(parts: HomeLifecycleParts) {
  const { ctx, cache, lists, settings, events, tabs, hooks, page } = parts;
  const lifetime: HomeLifetime = { disposed: false, shellUnlisteners: [], removeEscapeClose: null };
  const refreshOnForeground = foregroundRefresh(ctx, lists, tabs, events, page);
  const { openMiniProgram, openFromNotifyPopup } = externalOpenings(ctx, cache, lists, tabs);
  const applyBehavior = (payload: unknown) => applyWindowBehavior(ctx, payload);
  const syncLogin = () => syncCallLogin(ctx);
  const { registerPageListeners, removePageListeners } = pageListeners(ctx, page, settings, hooks, { refreshOnForeground, openMiniProgram });
  const { registerChatCallbacks, clearChatCallbacks } = chatCallbacks(ctx, settings, lists, events, chatEventRelays(ctx, lists, cache));
  const { registerShellListeners, restoreWindow } = shellListeners(ctx, cache, settings, hooks, { applyWindowBehavior: applyBehavior, openFromNotifyPopup }, lifetime);

  function unmount(): void {
    unmountSequence(ctx, parts, lifetime, { removePageListeners, clearChatCallbacks });
  }

  const mount = () => mountSequence(ctx, parts, lifetime, { registerPageListeners, registerChatCallbacks, syncCallLogin: syncLogin, registerShellListeners, restoreWindow, unmount });
  const installWatchers = homeWatchers(ctx, cache, events, settings, hooks, syncLogin);

  return { mount, unmount, installWatchers, refreshOnForeground, openFromNotifyPopup, applyWindowBehavior: applyBehavior, openMiniProgram };
}
