// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { browserStorage } from '../../test-support/standIn';
import { StorageKeys } from '../storage/storageKeys';
import { checkLockPassword, createLockVerifier, isLockVerifier, LOCK_MIN_ITERATIONS, LOCK_SALT_BYTES, LOCK_VERIFIER_TAG } from './lockVerifier';
import { useLockScreen, type LockWindowOps } from './useLockScreen';

describe('lock verifier', () => {
  it('is one tagged text with iterations, a 16-byte salt and the hash, never the password', async () => {
    const verifier = await createLockVerifier('  open sesame ');
    const [tag, iterations, salt] = verifier.split('$');
    expect(tag).toBe(LOCK_VERIFIER_TAG);
    expect(Number(iterations)).toBeGreaterThanOrEqual(LOCK_MIN_ITERATIONS);
    expect(atob(salt!).length).toBe(LOCK_SALT_BYTES);
    expect(verifier).not.toContain('sesame');
    expect(await createLockVerifier('open sesame')).not.toBe(verifier);
  });

  it.each([
    ['the same password with blanks', ' open sesame  ', true],
    ['another password', 'open sesam', false],
    ['nothing', '', false],
  ])('accepts %s: %s', async (_name, entry, ok) => {
    const verifier = await createLockVerifier('open sesame');
    expect((await checkLockPassword(verifier, entry)).ok).toBe(ok);
  });

  it('a legacy plain value unlocks once and comes back as a verifier', async () => {
    const check = await checkLockPassword('1234', ' 1234 ');
    expect(check.ok).toBe(true);
    expect(isLockVerifier(check.replacement!)).toBe(true);
    expect((await checkLockPassword(check.replacement!, '1234')).ok).toBe(true);
    expect((await checkLockPassword('1234', '4321')).replacement).toBeNull();
  });
});

function windows(current: string) {
  const hidden: string[] = [];
  const shown: string[] = [];
  const ops: LockWindowOps = {
    currentLabel: () => current,
    windowLabels: async () => ['main', 'settings', 'notify'],
    hide: async (label) => void hidden.push(label),
    show: async (label) => void shown.push(label),
  };
  return { ops, hidden, shown };
}

const quietAttention = { setLocked: () => undefined };

describe('lock state', () => {
  it('stores a verifier and the trimmed hint; unlocking keeps both', async () => {
    const storage = browserStorage();
    const lock = useLockScreen({ storage, windows: null, attention: quietAttention });
    await lock.handleLockScreen({ password: ' pass ', hint: '   ' });
    expect(storage.get(StorageKeys.lockScreenEnabled)).toBe('1');
    expect(isLockVerifier(storage.get(StorageKeys.lockScreenPassword)!)).toBe(true);
    expect(storage.get(StorageKeys.lockScreenHint)).toBeNull();
    await lock.handleUnlocked();
    expect(storage.get(StorageKeys.lockScreenEnabled)).toBe('0');
    expect(storage.get(StorageKeys.lockScreenPassword)).not.toBeNull();
  });

  it('the replaced legacy value is stored at once', async () => {
    const storage = browserStorage();
    storage.set(StorageKeys.lockScreenEnabled, '1');
    storage.set(StorageKeys.lockScreenPassword, '1234');
    const lock = useLockScreen({ storage, windows: null, attention: quietAttention });
    await lock.loadLockState();
    expect(lock.state.on).toBe(true);
    const check = await checkLockPassword(lock.state.verifier, '1234');
    lock.handleVerifierReplaced(check.replacement!);
    expect(isLockVerifier(storage.get(StorageKeys.lockScreenPassword)!)).toBe(true);
  });

  it('a lock flag without a verifier counts as off', async () => {
    const storage = browserStorage();
    storage.set(StorageKeys.lockScreenEnabled, '1');
    const lock = useLockScreen({ storage, windows: null, attention: quietAttention });
    await lock.loadLockState();
    expect(lock.state.on).toBe(false);
  });

  it.each([
    ['main', ['settings', 'notify']],
    ['settings', []],
  ])('window %s hides and shows %j', async (label, expected) => {
    const { ops, hidden, shown } = windows(label);
    const lock = useLockScreen({ storage: browserStorage(), windows: ops, attention: quietAttention });
    await lock.handleLockScreen({ password: 'pass', hint: '' });
    await lock.handleUnlocked();
    expect(hidden).toEqual(expected);
    expect(shown).toEqual(expected);
  });

  it('holds the attention centre from a stored lock on and lets it go at unlocking or signing out', async () => {
    const storage = browserStorage();
    storage.set(StorageKeys.lockScreenEnabled, '1');
    storage.set(StorageKeys.lockScreenPassword, await createLockVerifier('pass'));
    const held: boolean[] = [];
    const lock = useLockScreen({ storage, windows: null, attention: { setLocked: (locked) => void held.push(locked) } });
    await lock.loadLockState();
    await lock.handleUnlocked();
    await lock.handleLockScreen({ password: 'again', hint: '' });
    await lock.handleLockLogout();
    expect(held).toEqual([true, false, true, false]);
  });

  it('takes no lock when the page cannot hash the password', async () => {
    const storage = browserStorage();
    const held: boolean[] = [];
    const lock = useLockScreen({ storage, windows: null, attention: { setLocked: (locked) => void held.push(locked) } });
    vi.stubGlobal('crypto', { getRandomValues: (bytes: Uint8Array) => bytes });
    try {
      await lock.handleLockScreen({ password: 'pass', hint: 'h' });
    } finally {
      vi.unstubAllGlobals();
    }
    expect(lock.state).toMatchObject({ on: false, verifier: '', hint: '' });
    expect(storage.get(StorageKeys.lockScreenEnabled)).toBeNull();
    expect(held).toEqual([]);
  });

  it('reads the name and avatar from the cached user info', () => {
    const storage = browserStorage();
    storage.set(StorageKeys.userInfoCache, JSON.stringify({ nickname: ' ', username: 'alice', avatarUrl: 'https://a/b.png' }));
    const lock = useLockScreen({ storage, windows: null, attention: quietAttention });
    lock.loadIdentityFromCache();
    expect(lock.state).toMatchObject({ displayName: 'alice', avatarUrl: 'https://a/b.png' });
  });
});
