import { computed, ref } from 'vue';
import { viewOfPopupKind, type AppView } from '../boot/appView';
import type { PopupKind } from '../boot/popupKind';
import { viewOfPath, viewTitle } from '../boot/viewTitle';
import { formatWindowTitle } from '../config/appConfig';
import type { PlatformKind } from '../platform/platform';
import { closeCurrentWindow } from '../windows/popupWindows';

const FULL_WINDOW_VIEWS: readonly AppView[] = ['home', 'settings-popup', 'about-popup', 'profile-edit-popup', 'avatar-picker-popup', 'notify-popup'];

export interface AppViewsInputs {
  popupKind: PopupKind;
  platform: PlatformKind;
}

/** Which view the window shows and the window's title; in the browser build, the address that goes with it. */
export function useAppViews({ popupKind, platform }: AppViewsInputs) {
  const isBrowserBuild = platform === 'web';
  const isRegisterWindow = popupKind === 'register-popup';
  const isForgotWindow = popupKind === 'forgot-popup';
  const view = ref<AppView>(viewOfPopupKind(popupKind));
  const shellClass = computed(() => (FULL_WINDOW_VIEWS.includes(view.value) ? view.value : 'sign-in'));

  function applyViewTitle(): void {
    document.title = formatWindowTitle(viewTitle(view.value, platform, window.location.pathname));
  }

  /** The browser build keeps the address in step with the sign-in views. */
  function syncWebPath(next: AppView): void {
    if (!isBrowserBuild || isRegisterWindow || isForgotWindow) return;
    const path = next === 'register' ? '/register' : next === 'forgot-password' ? '/forgot-password' : '/';
    if (window.location.pathname !== path) window.history.pushState(null, '', path);
  }

  function showView(next: AppView): void {
    syncWebPath(next);
    view.value = next;
  }

  async function closeEntryPopup(): Promise<void> {
    if (isBrowserBuild) {
      window.history.replaceState(null, '', window.location.pathname);
      view.value = 'login';
      return;
    }
    await closeCurrentWindow().catch(() => undefined);
  }

  function handleBackLogin(): void {
    if (isRegisterWindow || isForgotWindow) void closeEntryPopup();
    else showView('login');
  }

  function handlePopState(): void {
    if (view.value === 'home') return;
    view.value = viewOfPath(window.location.pathname);
    applyViewTitle();
  }

  return { view, shellClass, isBrowserBuild, isRegisterWindow, applyViewTitle, showView, closeEntryPopup, handleBackLogin, handlePopState };
}

export type AppViews = ReturnType<typeof useAppViews>;
