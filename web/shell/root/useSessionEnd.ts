import { reactive } from 'vue';
import type { SessionServices } from '../boot/sessionServices';
import type { useLockScreen } from '../lock/useLockScreen';
import type { useConfirmRequest } from './useConfirmRequest';
import type { SignInReturn } from './useSignInReturn';

const DEFAULT_KICKED_REASON = '您的账号在别的地方登录，本机已下线';
const RETURN_AFTER_EXPIRED_MS = 450;
const RETURN_AFTER_KICKED_MS = 320;
const RETURN_AFTER_SIGN_OUT_MS = 300;

export interface SessionEndInputs {
  isBrowserBuild: boolean;
  services: Pick<SessionServices, 'auth' | 'chat' | 'clearAttentionBadges' | 'forgetContactSearches'>;
  confirmRequest: Pick<ReturnType<typeof useConfirmRequest>, 'askConfirm'>;
  lock: Pick<ReturnType<typeof useLockScreen>, 'handleLockLogout'>;
  returnToLogin: SignInReturn['returnToLogin'];
}

/** Every road from a session back to the sign-in view: signing out, an expired sign-in, and a sign-in elsewhere. */
export function useSessionEnd({ isBrowserBuild, services, confirmRequest, lock, returnToLogin }: SessionEndInputs) {
  const kicked = reactive({ visible: false, reason: DEFAULT_KICKED_REASON });
  let sessionEnding = false;
  let listening = false;

  /** The home view signed out itself; the sign-in view follows its configuration load. */
  async function handleHomeLogout(): Promise<void> {
    await returnToLogin(RETURN_AFTER_SIGN_OUT_MS);
  }

  async function handleLockLogout(): Promise<void> {
    await lock.handleLockLogout();
    await endSession(RETURN_AFTER_SIGN_OUT_MS);
  }

  /** `keepStoredSignIn`: only this page leaves; the stored sign-in and its server session stay. */
  async function endSession(minimumMs: number, keepStoredSignIn = false): Promise<void> {
    window.dispatchEvent(new Event('vk:session-invalidated'));
    services.forgetContactSearches();
    await services.clearAttentionBadges().catch(() => undefined);
    if (!keepStoredSignIn) await services.auth.logout().catch(() => undefined);
    await services.chat.logout().catch(() => undefined);
    await returnToLogin(minimumMs);
  }

  async function handleUnauthorized(): Promise<void> {
    if (sessionEnding) return;
    sessionEnding = true;
    try {
      if (isBrowserBuild) {
        const again = await confirmRequest.askConfirm({
          title: '登录已过期',
          message: '当前登录状态已失效，是否重新登录？',
          confirmText: '重新登录',
        });
        if (!again) return;
      }
      await endSession(RETURN_AFTER_EXPIRED_MS);
    } finally {
      sessionEnding = false;
    }
  }

  function handleImKicked(event: Event): void {
    const reason = (event as CustomEvent<{ reason?: unknown } | null>).detail?.reason;
    kicked.reason = (typeof reason === 'string' ? reason.trim() : '') || DEFAULT_KICKED_REASON;
    kicked.visible = true;
  }

  async function confirmKickedNotice(): Promise<void> {
    if (sessionEnding) return;
    kicked.visible = false;
    sessionEnding = true;
    try {
      // In a browser the sign-in that replaced this page's is most often another tab's, over the
      // very sign-in these tabs share: signing that out would end the tab in use.
      await endSession(RETURN_AFTER_KICKED_MS, isBrowserBuild);
    } finally {
      sessionEnding = false;
    }
  }

  function listenForSessionEnd(): void {
    window.addEventListener('vk:unauthorized', handleUnauthorized);
    window.addEventListener('vk:im-kicked', handleImKicked);
    listening = true;
  }

  function stopListeningForSessionEnd(): void {
    if (listening) {
      window.removeEventListener('vk:unauthorized', handleUnauthorized);
      window.removeEventListener('vk:im-kicked', handleImKicked);
    }
  }

  return { kicked, handleHomeLogout, handleLockLogout, confirmKickedNotice, listenForSessionEnd, stopListeningForSessionEnd };
}
