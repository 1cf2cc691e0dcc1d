import { LineSelector, type LineSelectorService } from '../api/lineSelector';
import { ImRuntimeConfig, type ImRuntimeConfigStore } from '../config/imRuntimeConfig';
import { detectPlatform } from '../platform/platform';
import { StorageKv, type StorageKvStore } from '../storage/storageKv';
import { StorageKeys } from '../storage/storageKeys';
import { sessionServices, type SessionServices } from './sessionServices';

export type StartupView = 'home' | 'login';
export type HintCallback = (hint: string) => void;
export type RetryQuestion = () => Promise<boolean>;

export const BOOTSTRAP_TRIES = 3;
export const BOOTSTRAP_RETRY_DELAY_MS = 350;

export interface StartupDeps {
  storage: Pick<StorageKvStore, 'get' | 'set'>;
  lines: Pick<LineSelectorService, 'available' | 'initForStartup'>;
  imConfig: Pick<ImRuntimeConfigStore, 'init'>;
  services: SessionServices;
  delay: (ms: number) => Promise<void>;
}

const SESSION_PRESENCE_KEYS = [
  StorageKeys.accessToken,
  StorageKeys.refreshToken,
  StorageKeys.userSig,
  StorageKeys.imUserId,
  StorageKeys.activeUserId,
] as const;

export function createStartup(deps: StartupDeps) {
  const read = (key: string) => (deps.storage.get(key) ?? '').trim();

  async function ensureApiLine(hint?: HintCallback, askRetry?: RetryQuestion): Promise<boolean> {
    if (deps.lines.available) return true;
    hint?.('正在探测可用线路...');
    await deps.lines.initForStartup();
    if (deps.lines.available) return true;
    for (;;) {
      if (!askRetry || !(await askRetry())) return false;
      hint?.('正在重试网络线路...');
      await deps.lines.initForStartup();
      if (deps.lines.available) return true;
    }
  }

  async function loadImBootstrapConfig(hint?: HintCallback): Promise<boolean> {
    for (let attempt = 0; attempt < BOOTSTRAP_TRIES; attempt += 1) {
      hint?.('正在加载基础配置...');
      if (await deps.imConfig.init()) return true;
      await deps.delay(BOOTSTRAP_RETRY_DELAY_MS);
    }
    return false;
  }

  function hasStoredSession(): boolean {
    return SESSION_PRESENCE_KEYS.some((key) => read(key) !== '');
  }

  async function clearSessionAndLogout(): Promise<void> {
    deps.services.forgetContactSearches();
    if (!hasStoredSession()) return;
    await deps.services.auth.logout().catch(() => undefined);
    await deps.services.chat.logout().catch(() => undefined);
    await deps.services.destroyCalls().catch(() => undefined);
  }

  async function refreshUserInfo(hint?: HintCallback): Promise<Record<string, unknown>> {
    hint?.('正在验证登录状态...');
    const info = await deps.services.auth.getUserInfoWithAutoRefresh();
    deps.storage.set(StorageKeys.userInfoCache, JSON.stringify(info));
    const userId = deps.services.auth.resolveUserIdFromUserInfo(info);
    if (userId) deps.storage.set(StorageKeys.activeUserId, userId);
    return info;
  }

  async function signInToChat(imUserId: string, userSig: string, hint?: HintCallback): Promise<boolean> {
    if (!(await deps.services.chat.init())) return false;
    hint?.('正在连接聊天服务...');
    return deps.services.chat.login(imUserId, userSig);
  }

  function desktopMayResume(): boolean {
    const grant = read(StorageKeys.lastGrantType);
    const autoUser = read(StorageKeys.autoLoginUserId);
    return (
      (grant === '' || grant === 'frontendPassword') &&
      read(StorageKeys.autoLoginEnabled) === '1' &&
      autoUser !== '' &&
      autoUser === read(StorageKeys.activeUserId)
    );
  }

  async function resumeSession(hint?: HintCallback): Promise<boolean> {
    const userSig = read(StorageKeys.userSig);
    if (detectPlatform() === 'web') {
      if (read(StorageKeys.refreshToken) === '' || userSig === '') return false;
      const info = await refreshUserInfo(hint);
      const imUserId = read(StorageKeys.imUserId) || (deps.services.auth.resolveImUserIdFromUserInfo(info) ?? '');
      return imUserId !== '' && signInToChat(imUserId, userSig, hint);
    }
    const complete = [StorageKeys.accessToken, StorageKeys.refreshToken, StorageKeys.userSig, StorageKeys.imUserId].every((key) => read(key) !== '');
    if (!complete || !desktopMayResume()) return false;
    const info = await refreshUserInfo(hint);
    // On the desktop the fresh user info names the chat user, not the stored id.
    const imUserId = deps.services.auth.resolveImUserIdFromUserInfo(info) ?? '';
    return imUserId !== '' && signInToChat(imUserId, userSig, hint);
  }

  async function resolveStartupView(hint?: HintCallback, askRetry?: RetryQuestion): Promise<StartupView> {
    let resumed = false;
    try {
      resumed = (await ensureApiLine(hint, askRetry)) && (await loadImBootstrapConfig(hint)) && (await resumeSession(hint));
    } catch {
      resumed = false;
    }
    if (resumed) return 'home';
    await clearSessionAndLogout();
    return 'login';
  }

  return { ensureApiLine, loadImBootstrapConfig, hasStoredSession, clearSessionAndLogout, resolveStartupView };
}

export type Startup = ReturnType<typeof createStartup>;

export const startup = createStartup({
  storage: StorageKv,
  lines: LineSelector,
  imConfig: ImRuntimeConfig,
  services: sessionServices,
  delay: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
});
