import type { HomeContext } from './homeContext';

export const MACOS_NOTIFICATION_PROMPT_DELAY_MS = 900;

/**
 * Asking for the notification permission once the main window is signed in: macOS asks a
 * moment after sign-in; the browser may only ask from a user gesture, so the first pointer
 * press asks while the page has not been answered yet.
 */
export function useNotificationPermissionPrompt(ctx: HomeContext, page: Pick<Window, 'addEventListener'>) {
  const { platform, neighbours } = ctx;

  async function requestNotificationPermission(): Promise<void> {
    if (platform.isMacOS) {
      setTimeout(() => void neighbours.attention.requestNotificationPermissionWhenReady().catch(() => undefined), MACOS_NOTIFICATION_PROMPT_DELAY_MS);
      return;
    }
    if (platform.platformKind !== 'web') return;
    const status = await neighbours.attention.getNotificationPermissionStatus();
    if (status.state !== 'not_determined') return;
    page.addEventListener('pointerdown', () => void neighbours.attention.requestNotificationPermissionFromUserGesture().catch(() => undefined), { once: true });
  }

  return { requestNotificationPermission };
}
