// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { browserStorage } from '../../test-support/standIn';
import { StorageKeys } from '../storage/storageKeys';
import { ensureImLoggedInWith, type EnsureImLoggedInDeps } from './ensureImLoggedIn';

function setup(options: { stored?: Record<string, string>; appId?: number; configLoads?: boolean; initOk?: boolean; signedIn?: boolean; loginOk?: boolean; lineFails?: boolean } = {}) {
  const storage = browserStorage();
  for (const [key, value] of Object.entries(options.stored ?? {})) storage.set(key, value);
  let appId = options.appId ?? 1400000001;
  const login = vi.fn(async () => options.loginOk ?? true);
  const selectLine = vi.fn(async () => (options.lineFails ? Promise.reject(new Error('no line')) : undefined));
  const deps: EnsureImLoggedInDeps = {
    hydrate: async () => undefined,
    storage,
    imAppId: () => appId,
    selectLine,
    loadImConfig: async () => {
      if (options.configLoads === false) return false;
      appId = 1400000001;
      return true;
    },
    chat: { init: async () => options.initOk ?? true, isLoggedIn: options.signedIn ?? false, login },
  };
  return { deps, login, selectLine };
}

const SESSION = { [StorageKeys.imUserId]: ' im-alice ', [StorageKeys.userSig]: ' sig ' };

describe('ensureImLoggedIn', () => {
  it('signs in with the stored chat id and signature, trimmed', async () => {
    const { deps, login } = setup({ stored: SESSION });
    expect(await ensureImLoggedInWith(deps)).toBe(true);
    expect(login).toHaveBeenCalledWith('im-alice', 'sig');
  });

  it.each([
    { name: 'uid', info: { uid: 'u-9', id: 3 }, userId: 'u-9' },
    { name: 'imUserId before id', info: { id: 3, imUserId: ' im-3 ' }, userId: 'im-3' },
  ])('falls back to the $name of the cached user info', async ({ info, userId }) => {
    const { deps, login } = setup({ stored: { [StorageKeys.userSig]: 'sig', [StorageKeys.userInfoCache]: JSON.stringify(info) } });
    expect(await ensureImLoggedInWith(deps)).toBe(true);
    expect(login).toHaveBeenCalledWith(userId, 'sig');
  });

  it.each<{ name: string; stored: Record<string, string> }>([
    { name: 'no signature', stored: { [StorageKeys.imUserId]: 'im-alice' } },
    { name: 'no chat id and a cache that does not parse', stored: { [StorageKeys.userSig]: 'sig', [StorageKeys.userInfoCache]: '{oops' } },
  ])('answers false without signing in with $name', async ({ stored }) => {
    const { deps, login } = setup({ stored });
    expect(await ensureImLoggedInWith(deps)).toBe(false);
    expect(login).not.toHaveBeenCalled();
  });

  it('loads the chat configuration first when there is no app id, even when no line answers', async () => {
    const { deps, selectLine } = setup({ stored: SESSION, appId: 0, lineFails: true });
    expect(await ensureImLoggedInWith(deps)).toBe(true);
    expect(selectLine).toHaveBeenCalledOnce();
  });

  it.each([
    { name: 'the configuration cannot be loaded', options: { appId: 0, configLoads: false } },
    { name: 'the chat service cannot start', options: { initOk: false } },
    { name: 'the chat sign-in answers false', options: { loginOk: false } },
  ])('answers false when $name', async ({ options }) => {
    expect(await ensureImLoggedInWith(setup({ stored: SESSION, ...options }).deps)).toBe(false);
  });

  it('answers true at once when already signed in', async () => {
    const { deps, login } = setup({ signedIn: true });
    expect(await ensureImLoggedInWith(deps)).toBe(true);
    expect(login).not.toHaveBeenCalled();
  });

  it('never throws', async () => {
    const { deps } = setup({ stored: SESSION });
    expect(await ensureImLoggedInWith({ ...deps, chat: { ...deps.chat, login: async () => Promise.reject(new Error('boom')) } })).toBe(false);
  });
});
