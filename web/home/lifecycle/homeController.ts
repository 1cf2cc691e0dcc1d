import { nextTick } from 'vue';
import { isBlockingOverlayOpen } from '../../shell/child-windows/blockingOverlay';
import type { HomeContext, HomeIm, HomeRuntimeConfig, ContactRefreshRequest } from '../state/homeContext';
import { uninstalledAreaHooks, type HomeAreaHooks, type InstalledAreaHooks } from './homeHooks';
import type { HomeNeighbours } from '../state/homeNeighbours';
import { createHomeBookkeeping, createHomeDerived, createHomeState, type HomePlatform } from '../state/homeState';
import type { HomeLists } from '../state/homeLists';
import { useContactLists } from '../contactPanes/useContactLists';
import { useConversationList } from '../list/useConversationList';
import { useHomeLifecycle, type HomeLifecycleParts, type HomeShell } from './useHomeLifecycle';
import { useHomeSettings } from './useHomeSettings';
import { useMessageCache } from '../messages/useMessageCache';
import { useHomeTabs } from './useHomeTabs';
import { useWindowClose } from './useWindowClose';
import { applyCachedMessageModifications, useMessageEvents } from '../messages/useMessageEvents';
import { useNotificationPermissionPrompt } from '../attention/useNotificationPermissionPrompt';
import { useReceivedAttention } from '../attention/useReceivedAttention';

export interface HomeControllerOptions {
  platform: HomePlatform;
  im: HomeIm;
  neighbours: HomeNeighbours;
  storage: HomeContext['storage'];
  toast: HomeContext['toast'];
  runtime: HomeRuntimeConfig;
  shell: HomeShell | null;
  page: HomeLifecycleParts['page'];
  requestContactRefresh(request: ContactRefreshRequest): void;
  getUserInfo(): Promise<Record<string, unknown>>;
  log?(message: string, error: unknown): void;
}

/**
 * The main window's state and every composable working on it, wired together. The view holds
 * one controller; tests build one with fakes.
 */
export function createHomeController(options: HomeControllerOptions) {
  const state = createHomeState({ momentsEnabled: options.runtime.momentsEnabled });
  const ctx: HomeContext = {
    state,
    derived: createHomeDerived(state),
    book: createHomeBookkeeping(),
    platform: options.platform,
    im: options.im,
    neighbours: options.neighbours,
    storage: options.storage,
    toast: options.toast,
    runtime: options.runtime,
    nextTick: () => nextTick(),
    nextFrame: () => new Promise((resolve) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => resolve()) : setTimeout(resolve, 16))),
    document: () => (typeof document === 'undefined' ? null : document),
    requestContactRefresh: options.requestContactRefresh,
    getUserInfo: options.getUserInfo,
  };

  // The composables call each other only through these late-bound hooks.
  let hooks: HomeAreaHooks;
  const attention = useReceivedAttention(ctx);
  const cache = useMessageCache(ctx, {
    refreshConversationRow: (id) => lists.refreshConversationRow(id),
    scheduleConversationRefresh: (delayMs) => lists.scheduleConversationRefresh(delayMs),
  });
  const conversations = useConversationList(ctx, cache, {
    renewOnlineStatus: () => hooks.renewOnlineStatus(),
    clearTypingHint: () => events.clearTypingHint(),
  });
  const contacts = useContactLists(ctx, conversations, {
    renewOnlineStatus: () => hooks.renewOnlineStatus(),
    announceFriendApplications: (applications) => attention.deliverAttention(attention.buildFriendApplicationAttention(applications)),
    announceGroupApplications: (applications) => attention.deliverAttention(attention.buildGroupApplicationAttention(applications)),
    patchProfiles: (profiles) => settings.patchProfiles(profiles),
  });
  const lists: HomeLists = { ...conversations, ...contacts };
  const settings = useHomeSettings(ctx, lists, { renewOnlineStatus: () => hooks.renewOnlineStatus() });
  const events = useMessageEvents(ctx, cache, lists, {
    buildReceivedAttention: (messages) => hooks.buildReceivedAttention(messages),
    applyMessageModifications: (messages) => hooks.applyMessageModifications(messages),
  });

  // Areas beside the spine that keep session memory of their own empty it here.
  const sessionResets: (() => void)[] = [];
  function onSessionReset(reset: () => void): void {
    sessionResets.push(reset);
  }

  function resetSessionState(): void {
    for (const reset of sessionResets) reset();
    void options.neighbours.calls.destroy().catch(() => undefined);
    options.neighbours.moments.forgetSession();
    settings.forgetSession();
    conversations.cancelConversationRefresh();
    contacts.cancelContactRefreshes();
    events.clearTypingHint();
    conversations.resetConversationListState();
    contacts.resetContactListState();
    cache.resetCacheState();
    state.activeTab = 'chats';
    state.activeContactPanel = 'new-friends';
    state.canCreateGroup = false;
    state.createGroupDialogOpen = false;
    state.createGroupSubmitting = false;
  }

  const tabs = useHomeTabs(ctx);
  const windowClose = useWindowClose(ctx, {
    invoke: options.shell ? (command, args) => options.shell!.invoke(command, args) : null,
    isBlockingOverlayOpen: () => isBlockingOverlayOpen(ctx.document()),
    page: options.page,
  });

  const notificationPrompt = useNotificationPermissionPrompt(ctx, options.page);
  hooks = {
    ...uninstalledAreaHooks(import.meta.env.DEV),
    buildReceivedAttention: attention.buildReceivedAttention,
    applyMessageModifications: applyCachedMessageModifications(ctx, cache, lists),
    handleCloseRequest: windowClose.handleCloseRequest,
    resetSessionState,
    installEscapeClose: windowClose.installEscapeClose,
    requestNotificationPermission: notificationPrompt.requestNotificationPermission,
    cancelNotificationPermissionPrompt: notificationPrompt.cancel,
    handleBrowserKeydown: tabs.handleWebEscape,
  };

  const lifecycle = useHomeLifecycle({
    ctx,
    cache,
    lists,
    settings,
    events,
    tabs,
    hooks,
    shell: options.shell,
    page: options.page,
    log: options.log ?? ((message, error) => console.warn(message, error)),
  });

  /** The view hands every area hook over at once, before it mounts. */
  function installAreaHooks(installed: InstalledAreaHooks): void {
    Object.assign(hooks, installed);
  }

  return { state, ctx, cache, lists, settings, events, attention, hooks, lifecycle, tabs, windowClose, resetSessionState, onSessionReset, installAreaHooks };
}

export type HomeController = ReturnType<typeof createHomeController>;
