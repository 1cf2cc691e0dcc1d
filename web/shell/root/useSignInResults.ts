import { emitTo, invoke } from '../bridge';
import { desktopShellEvents, type ShellUnlisten } from '../bridge-requests/shellEvents';
import { ensureImLoggedIn } from '../bridge-requests/ensureImLoggedIn';
import type { useLockScreen } from '../lock/useLockScreen';
import type { PlatformKind } from '../platform/platform';
import { StorageKv } from '../storage/storageKv';
import { toast } from '../widgets/toast';
import { handOffRegistration, listenForRegisterHandoff } from './registerHandoff';
import type { AppViews } from './useAppViews';
import type { Splash } from './useSplash';

export interface SignInResultsInputs {
  platform: PlatformKind;
  views: Pick<AppViews, 'view' | 'isBrowserBuild' | 'isRegisterWindow' | 'showView' | 'closeEntryPopup'>;
  splash: Pick<Splash, 'visible'>;
  lock: Pick<ReturnType<typeof useLockScreen>, 'loadIdentityFromCache'>;
}

/** Where a finished sign-in or registration takes the window, a registration handed over from its own window included. */
export function useSignInResults({ platform, views, splash, lock }: SignInResultsInputs) {
  const { view, isBrowserBuild, isRegisterWindow, showView, closeEntryPopup } = views;
  let stopRegisterHandoff: ShellUnlisten | null = null;

  function handleLoginSuccess(): void {
    if (platform === 'macos') void invoke('set_main_window_close_behavior', { behavior: 'hide' }).catch(() => undefined);
    showView('home');
    lock.loadIdentityFromCache();
  }

  async function handleRegisterSuccess(message: string): Promise<void> {
    if (!isRegisterWindow) {
      showView('home');
      return;
    }
    // The main window takes the new account to its home view; this window has done its part.
    if (!isBrowserBuild) await handOffRegistration(emitTo, message).catch(() => undefined);
    await closeEntryPopup();
  }

  async function listenForRegisterHandoffs(): Promise<void> {
    stopRegisterHandoff = await listenForRegisterHandoff({
      events: desktopShellEvents,
      refreshStorage: () => StorageKv.refresh(),
      signInChat: ensureImLoggedIn,
      awaitingSignIn: () => view.value === 'login' && !splash.visible.value,
      signedIn: (text) => {
        handleLoginSuccess();
        toast.success(text);
      },
      failed: (text) => toast.error(text),
    }).catch(() => null);
  }

  function stopListeningForRegisterHandoffs(): void {
    void stopRegisterHandoff?.();
  }

  return { handleLoginSuccess, handleRegisterSuccess, listenForRegisterHandoffs, stopListeningForRegisterHandoffs };
}
