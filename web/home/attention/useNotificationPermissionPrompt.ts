import type { HomeContext } from '../state/homeContext';

export const MACOS_NOTIFICATION_PROMPT_DELAY_MS = 900;

/**
 * Asking for the notification permission once the main window is signed in: macOS asks a
 * moment after sign-in; the browser may only ask from a user gesture, so the first pointer
 * press asks while the page has not been answered yet. `cancel` disarms both at unmount, so a
 * page signed in again asks once.
 */
export function useNotificationPermissionPrompt(ctx: HomeContext, page: Pick<Window, 'addEventListener' | 'removeEventListener'>) {
  const { platform, neighbours } = ctx;
  let macTimer: ReturnType<typeof setTimeout> | null = null;
  let gestureListener: (() => void) | null = null;
  let cancelled = false;

  function disarmGesture(): void {
    if (gestureListener) page.removeEventListener('pointerdown', gestureListener);
    gestureListener = null;
  }

  function cancelMacTimer(): void {
    if (macTimer !== null) clearTimeout(macTimer);
    macTimer = null;
  }

  async function requestNotificationPermission(): Promise<void> {
    if (platform.isMacOS) {
      cancelMacTimer();
      macTimer = setTimeout(() => {
        macTimer = null;
        void neighbours.attention.requestNotificationPermissionWhenReady().catch(() => undefined);
      }, MACOS_NOTIFICATION_PROMPT_DELAY_MS);
      return;
    }
    if (platform.platformKind !== 'web' || gestureListener) return;
    const status = await neighbours.attention.getNotificationPermissionStatus();
    if (cancelled || gestureListener || status.state !== 'not_determined') return;
    const listener = () => {
      disarmGesture();
      void neighbours.attention.requestNotificationPermissionFromUserGesture().catch(() => undefined);
    };
    gestureListener = listener;
    page.addEventListener('pointerdown', listener);
  }

  function cancel(): void {
    cancelled = true;
    cancelMacTimer();
    disarmGesture();
  }

  return { requestNotificationPermission, cancel };
}
