import { afterEach, describe, expect, it, vi } from 'vitest';
import { browserStorage } from '../../test-support/memoryStorage';
import { SESSION_KEYS, StorageKeys } from '../storage/storageKeys';
import type { SessionServices } from './sessionServices';
import { BOOTSTRAP_RETRY_DELAY_MS, createStartup } from './startupView';

type Stored = Partial<Record<string, string>>;

const DESKTOP_SESSION: Stored = {
  access_token: 'at',
  refresh_token: 'rt',
  user_sig: 'sig',
  im_user_id: 'stored-im',
  last_grant_type: 'frontendPassword',
  auto_login_enabled: '1',
  auto_login_user_id: '7',
  active_user_id: '7',
};

function setup(options: { stored?: Stored; linesUp?: boolean[]; bootstrap?: boolean[]; userInfo?: Record<string, unknown> | Error } = {}) {
  const storage = browserStorage();
  for (const [key, value] of Object.entries(options.stored ?? {})) if (value !== undefined) storage.set(key, value);
  storage.set(StorageKeys.bestBaseUrl, 'http://line');
  const linesUp = [...(options.linesUp ?? [true])];
  const lines = {
    available: false,
    initForStartup: vi.fn(async () => {
      lines.available = linesUp.shift() ?? false;
    }),
  };
  const bootstrap = [...(options.bootstrap ?? [true])];
  const imConfig = { init: vi.fn(async () => bootstrap.shift() ?? false) };
  const userInfo = options.userInfo ?? { id: 7, imUserId: 'im-7', nickname: 'Alice' };
  const services: SessionServices = {
    auth: {
      getUserInfoWithAutoRefresh: vi.fn(async () => {
        if (userInfo instanceof Error) throw userInfo;
        return userInfo;
      }),
      logout: vi.fn(async () => {
        for (const key of SESSION_KEYS) storage.remove(key);
      }),
      resolveUserIdFromUserInfo: (info) => (info.id === undefined ? null : String(info.id)),
      resolveImUserIdFromUserInfo: (info) => (typeof info.imUserId === 'string' ? info.imUserId : null),
      prefetchLoginConfig: vi.fn(async () => null),
    },
    chat: { init: vi.fn(async () => true), login: vi.fn(async () => true), logout: vi.fn(async () => undefined) },
    destroyCalls: vi.fn(async () => undefined),
    clearAttentionBadges: vi.fn(async () => undefined),
    forgetContactSearches: vi.fn(),
  };
  const startup = createStartup({ storage, lines, imConfig, services, delay: (ms) => new Promise((resolve) => setTimeout(resolve, ms)) });
  return { storage, lines, imConfig, services, startup };
}

function onDesktop() {
  (window as unknown as { __VELM_SHELL__: unknown }).__VELM_SHELL__ = { platformFamily: 'windows', windowLabel: 'main', invoke: async () => null };
}

afterEach(() => {
  delete (window as unknown as { __VELM_SHELL__?: unknown }).__VELM_SHELL__;
  vi.useRealTimers();
});

describe('resolveStartupView on the desktop', () => {
  it.each([
    ['a full password session with automatic sign-in', {}, 'home'],
    ['no recorded grant (counts as password sign-in)', { last_grant_type: undefined }, 'home'],
    ['ids equal after trimming', { auto_login_user_id: ' 7 ', active_user_id: '7  ' }, 'home'],
    ['an SMS-code session', { last_grant_type: 'frontendSms' }, 'login'],
    ['an e-mail-code session', { last_grant_type: 'frontendEmail' }, 'login'],
    ['a QR-scan session', { last_grant_type: 'frontendScanLogin' }, 'login'],
    ['automatic sign-in off', { auto_login_enabled: '0' }, 'login'],
    ['automatic sign-in for another user', { auto_login_user_id: '8' }, 'login'],
    ['no automatic sign-in user', { auto_login_user_id: undefined, active_user_id: undefined }, 'login'],
    ['no access token', { access_token: undefined }, 'login'],
    ['a blank user signature', { user_sig: '   ' }, 'login'],
    ['no stored chat user id', { im_user_id: undefined }, 'login'],
  ])('%s → %s', async (_name, changes, expected) => {
    onDesktop();
    const { startup, storage, services } = setup({ stored: { ...DESKTOP_SESSION, ...changes } });
    expect(await startup.resolveStartupView()).toBe(expected);
    if (expected === 'home') {
      expect(services.chat.login).toHaveBeenCalledWith('im-7', DESKTOP_SESSION.user_sig!.trim());
      expect(JSON.parse(storage.get(StorageKeys.userInfoCache)!)).toMatchObject({ nickname: 'Alice' });
    } else {
      for (const key of SESSION_KEYS) expect(storage.get(key)).toBeNull();
      expect(services.destroyCalls).toHaveBeenCalledTimes(1);
    }
    expect(storage.get(StorageKeys.bestBaseUrl)).toBe('http://line');
  });

  it('signs in to chat with the fresh user info, not the stored id', async () => {
    onDesktop();
    const { startup, services } = setup({ stored: DESKTOP_SESSION, userInfo: { id: 7 } });
    expect(await startup.resolveStartupView()).toBe('login');
    expect(services.chat.login).not.toHaveBeenCalled();
  });

  it.each([
    ['the user info fails', { userInfo: new Error('获取用户信息失败') }, { chatInit: true, chatLogin: true }],
    ['the chat service cannot start', {}, { chatInit: false, chatLogin: true }],
    ['the chat sign-in fails', {}, { chatInit: true, chatLogin: false }],
  ])('clears the sign-in when %s', async (_name, options, chat) => {
    onDesktop();
    const { startup, storage, services } = setup({ stored: DESKTOP_SESSION, ...options });
    vi.mocked(services.chat.init).mockResolvedValue(chat.chatInit);
    vi.mocked(services.chat.login).mockResolvedValue(chat.chatLogin);
    expect(await startup.resolveStartupView()).toBe('login');
    expect(services.auth.logout).toHaveBeenCalledTimes(1);
    expect(services.forgetContactSearches).toHaveBeenCalledTimes(1);
    expect(storage.get(StorageKeys.accessToken)).toBeNull();
  });
});

describe('resolveStartupView in the browser build', () => {
  it('resumes with only a refresh token and a signature, using the stored chat id first', async () => {
    const { startup, services, storage } = setup({ stored: { refresh_token: 'rt', user_sig: 'sig', im_user_id: 'stored-im' } });
    const hints: string[] = [];
    expect(await startup.resolveStartupView((hint) => hints.push(hint))).toBe('home');
    expect(services.chat.login).toHaveBeenCalledWith('stored-im', 'sig');
    expect(storage.get(StorageKeys.activeUserId)).toBe('7');
    expect(hints).toEqual(['正在探测可用线路...', '正在加载基础配置...', '正在验证登录状态...', '正在连接聊天服务...']);
  });

  it.each([
    ['no refresh token', { user_sig: 'sig' }],
    ['no signature', { refresh_token: 'rt' }],
  ])('shows the sign-in with %s', async (_name, stored) => {
    const { startup, services } = setup({ stored });
    expect(await startup.resolveStartupView()).toBe('login');
    expect(services.auth.getUserInfoWithAutoRefresh).not.toHaveBeenCalled();
  });

  it('without any stored session signs nothing out', async () => {
    const { startup, services } = setup();
    expect(await startup.resolveStartupView()).toBe('login');
    expect(services.auth.logout).not.toHaveBeenCalled();
  });
});

describe('server line and bootstrap steps', () => {
  it('asks again while the user agrees and the lines stay down', async () => {
    const { startup, lines } = setup({ linesUp: [false, false, true] });
    const askRetry = vi.fn(async () => true);
    const hints: string[] = [];
    expect(await startup.ensureApiLine((hint) => hints.push(hint), askRetry)).toBe(true);
    expect(askRetry).toHaveBeenCalledTimes(2);
    expect(lines.initForStartup).toHaveBeenCalledTimes(3);
    expect(hints).toEqual(['正在探测可用线路...', '正在重试网络线路...', '正在重试网络线路...']);
  });

  it('ends in the sign-in view when the user declines the retry, keeping the line', async () => {
    const { startup, storage, imConfig } = setup({ stored: { refresh_token: 'rt', user_sig: 'sig' }, linesUp: [false] });
    expect(await startup.resolveStartupView(undefined, async () => false)).toBe('login');
    expect(imConfig.init).not.toHaveBeenCalled();
    expect(storage.get(StorageKeys.refreshToken)).toBeNull();
    expect(storage.get(StorageKeys.bestBaseUrl)).toBe('http://line');
  });

  it('gives up on the chat bootstrap after three tries, 350 ms apart', async () => {
    vi.useFakeTimers();
    const { startup, imConfig } = setup({ bootstrap: [false, false, false] });
    let answer: boolean | null = null;
    void startup.loadImBootstrapConfig().then((result) => (answer = result));
    for (let attempt = 1; attempt <= 3; attempt += 1) {
      await vi.advanceTimersByTimeAsync(0);
      expect(imConfig.init).toHaveBeenCalledTimes(attempt);
      await vi.advanceTimersByTimeAsync(BOOTSTRAP_RETRY_DELAY_MS - 1);
      expect(answer).toBeNull();
      await vi.advanceTimersByTimeAsync(1);
    }
    await vi.advanceTimersByTimeAsync(0);
    expect(answer).toBe(false);
    expect(imConfig.init).toHaveBeenCalledTimes(3);
  });

  it.each([
    [{}, false],
    [{ active_user_id: ' 7 ' }, true],
    [{ user_info_cache: '{}', last_grant_type: 'frontendPassword' }, false],
    [{ im_user_id: 'x' }, true],
  ])('hasStoredSession with %j is %s', (stored, expected) => {
    expect(setup({ stored }).startup.hasStoredSession()).toBe(expected);
  });
});
