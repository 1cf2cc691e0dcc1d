import { computed } from 'vue';
import type { HomeContext } from '../state/homeContext';
import type { ContactPanel, HomeTab } from '../state/homeState';

/** The tabs that have a pane of their own; any other value shows the placeholder pane. */
export const PANE_TABS: readonly HomeTab[] = ['chats', 'contacts', 'emoji', 'moments', 'mini-programs', 'favorites'];

const CROP_DIALOG_SELECTOR = '.crop-mask';

/** Tab switching, the moments mark and the browser build's in-page modals. */
export function useHomeTabs(ctx: HomeContext) {
  const { state, platform, neighbours } = ctx;
  const browserBuild = platform.platformKind === 'web';

  const momentsUnread = computed(() => state.showMomentsTab && neighbours.moments.hasUnread.value);

  /** A failed summary request keeps the previous mark. */
  async function refreshMomentsUnread(): Promise<void> {
    if (!state.showMomentsTab) {
      neighbours.moments.clear();
      return;
    }
    await neighbours.moments.refresh().catch(() => undefined);
  }

  function switchTab(tab: string): void {
    if (tab === 'settings' && browserBuild) {
      void refreshMomentsUnread();
      openWebSettings();
      return;
    }
    if (tab === 'moments' && !state.showMomentsTab) return;
    state.activeTab = tab as HomeTab;
    void refreshMomentsUnread();
    if (tab === 'contacts') ctx.requestContactRefresh({ scopes: ['applications', 'friends', 'blocks', 'groups'], delayMs: 80, reason: 'open-contacts' });
  }

  function openContactPanel(panel: ContactPanel): void {
    state.activeTab = 'contacts';
    state.activeContactPanel = panel;
  }

  function openWebSettings(): void {
    if (browserBuild) state.webSettingsOpen = true;
  }
  function openWebAbout(): void {
    if (browserBuild) state.webAboutOpen = true;
  }
  function openWebProfileEdit(): void {
    if (!browserBuild) return;
    state.webAvatarPickerOpen = false;
    state.webProfileEditOpen = true;
  }
  function openWebAvatarPicker(): void {
    if (!browserBuild) return;
    state.webProfileEditOpen = false;
    state.webAvatarPickerOpen = true;
  }
  function closeWebSettings(): void {
    state.webSettingsOpen = false;
  }
  function closeWebAbout(): void {
    state.webAboutOpen = false;
  }
  function closeWebProfileModals(): void {
    state.webProfileEditOpen = false;
    state.webAvatarPickerOpen = false;
  }

  /** Browser build: one Escape closes the topmost in-page modal. The crop dialog keeps its own. */
  function handleWebEscape(event: KeyboardEvent): void {
    if (!browserBuild || event.key !== 'Escape' || event.isComposing) return;
    if (ctx.document()?.querySelector(CROP_DIALOG_SELECTOR)) return;
    if (state.webProfileEditOpen || state.webAvatarPickerOpen) {
      event.preventDefault();
      closeWebProfileModals();
    } else if (state.webSettingsOpen) {
      event.preventDefault();
      closeWebSettings();
    } else if (state.webAboutOpen) {
      event.preventDefault();
      closeWebAbout();
    }
  }

  return {
    momentsUnread,
    refreshMomentsUnread,
    switchTab,
    openContactPanel,
    openWebSettings,
    openWebAbout,
    openWebProfileEdit,
    openWebAvatarPicker,
    closeWebSettings,
    closeWebAbout,
    closeWebProfileModals,
    handleWebEscape,
  };
}

export type HomeTabsApi = ReturnType<typeof useHomeTabs>;
