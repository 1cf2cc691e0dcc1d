import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from '../../test-support/memoryStorage';
import { StorageKeys } from './storageKeys';
import { StorageKvStore } from './storageKv';
import { STORAGE_WRITE_WARNINGS, warnOnStorageWriteFailures } from './storageWriteWarnings';
import { warnWhenSessionNotStored } from '../login/sessionStorageCheck';
import { SESSION_NOT_STORED_TEXT } from '../login/storeNotices';
import { SESSION_KEYS } from './storageKeys';

type Platform = 'windows' | 'macos' | 'browser';

function nativeTable(entries: { key?: unknown; value?: unknown }[] | Error) {
  const calls: { command: string; args: Record<string, unknown> | undefined }[] = [];
  const invoke = vi.fn(async (command: string, args?: Record<string, unknown>) => {
    calls.push({ command, args });
    if (command === 'list_auth_storage_entries') {
      if (entries instanceof Error) throw entries.message;
      return entries;
    }
    return null;
  });
  return { invoke, calls };
}

function store(platform: Platform, entries: { key?: unknown; value?: unknown }[] | Error = []) {
  const local = new MemoryStorage();
  const table = nativeTable(entries);
  const kv = new StorageKvStore({ invoke: table.invoke, localStorage: () => local, storagePlatform: () => platform });
  return { kv, local, ...table };
}

describe('StorageKv on the desktop', () => {
  it('hydrates once from the native table, trimming keys and skipping blank ones', async () => {
    const { kv, calls } = store('windows', [
      { key: '  access_token ', value: 'tok' },
      { key: '   ', value: 'lost' },
      { key: 'ui_theme_mode' },
      { value: 'no key' },
    ]);
    await Promise.all([kv.hydrate(), kv.hydrate()]);
    await kv.hydrate();
    expect(calls.filter((call) => call.command === 'list_auth_storage_entries')).toHaveLength(1);
    expect(kv.keys()).toEqual(['access_token', 'ui_theme_mode']);
    expect(kv.get(StorageKeys.accessToken)).toBe('tok');
    expect(kv.get(StorageKeys.uiThemeMode)).toBe('');
    expect(kv.get(StorageKeys.userSig)).toBeNull();
  });

  it('answers writes from memory at once and sends them on without waiting', async () => {
    const { kv, local, calls } = store('macos', [{ key: 'a_key', value: '1' }]);
    await kv.hydrate();
    kv.set(StorageKeys.refreshToken, 'r1');
    kv.remove('a_key');
    expect(kv.get(StorageKeys.refreshToken)).toBe('r1');
    expect(kv.get('a_key')).toBeNull();
    expect(local.length).toBe(0);
    expect(calls.slice(1)).toEqual([
      { command: 'set_auth_storage_value', args: { key: 'refresh_token', value: 'r1' } },
      { command: 'remove_auth_storage_key', args: { key: 'a_key' } },
    ]);
  });

  it('a durable write resolves once the native table took it, and rejects with its error', async () => {
    const { kv, invoke } = store('windows');
    await kv.hydrate();
    let finish: (value: null) => void = () => undefined;
    invoke.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    let done = false;
    const write = kv.setDurably(StorageKeys.desktopMediaPermissionResetPending, '1').then(() => (done = true));
    await Promise.resolve();
    expect(kv.get(StorageKeys.desktopMediaPermissionResetPending)).toBe('1');
    expect(done).toBe(false);
    finish(null);
    await write;
    invoke.mockImplementationOnce(async () => Promise.reject('database is locked'));
    await expect(kv.setDurably('other', 'x')).rejects.toBe('database is locked');
  });

  describe('when the native table refuses writes', () => {
    /** A native table that refuses writes while `refusing` holds its error text. */
    function refusingTable() {
      const table = new Map<string, string>();
      const state = { refusing: null as string | null };
      const invoke = vi.fn(async (command: string, args?: Record<string, unknown>) => {
        if (command === 'list_auth_storage_entries') return [];
        const key = String(args?.key);
        if (state.refusing !== null) throw state.refusing;
        if (command === 'set_auth_storage_value') table.set(key, String(args?.value));
        if (command === 'remove_auth_storage_key') table.delete(key);
        return null;
      });
      const kv = new StorageKvStore({ invoke, localStorage: () => new MemoryStorage(), storagePlatform: () => 'windows' });
      return { kv, table, state, invoke };
    }

    it('warns once per kind, keeps the refused keys and writes them again after the next write that lands', async () => {
      const { kv, table, state } = refusingTable();
      await kv.hydrate();
      const warnings: string[] = [];
      warnOnStorageWriteFailures(kv, (text) => warnings.push(text));
      kv.set('gone_key', 'x');
      await kv.stored([]);

      state.refusing = 'set kv failed: database or disk is full';
      kv.set(StorageKeys.uiThemeMode, 'dark');
      kv.set(StorageKeys.uiFontScale, '1.10');
      kv.remove('gone_key');
      expect(await kv.stored([StorageKeys.uiThemeMode])).toBe(false);
      expect(warnings).toEqual([STORAGE_WRITE_WARNINGS.full]);
      expect(kv.get(StorageKeys.uiThemeMode)).toBe('dark');

      state.refusing = 'open sqlite failed: unable to open database file';
      kv.set(StorageKeys.uiShadowEnabled, '0');
      await kv.stored([]);
      expect(warnings).toEqual([STORAGE_WRITE_WARNINGS.full, STORAGE_WRITE_WARNINGS.failed]);

      state.refusing = null;
      kv.set(StorageKeys.uiBlurEnabled, '1');
      expect(await kv.stored([StorageKeys.uiThemeMode, StorageKeys.uiFontScale, 'gone_key', StorageKeys.uiShadowEnabled])).toBe(true);
      expect(Object.fromEntries(table)).toEqual({ ui_theme_mode: 'dark', ui_font_scale: '1.10', ui_shadow_enabled: '0', ui_blur_enabled: '1' });
      expect(warnings).toHaveLength(2);
    });

    it('never writes an older refused value over a newer one', async () => {
      const { kv, table, state, invoke } = refusingTable();
      await kv.hydrate();
      state.refusing = 'set kv failed: database or disk is full';
      kv.set(StorageKeys.uiThemeMode, 'dark');
      await kv.stored([]);
      state.refusing = null;
      kv.set(StorageKeys.uiThemeMode, 'light');
      expect(await kv.stored([StorageKeys.uiThemeMode])).toBe(true);
      expect(table.get('ui_theme_mode')).toBe('light');
      expect(invoke.mock.calls.filter(([command]) => command === 'set_auth_storage_value')).toHaveLength(2);
    });

    it('tells the user when a sign-in could not be stored, and only then', async () => {
      const { kv, state } = refusingTable();
      await kv.hydrate();
      const warnings: string[] = [];
      for (const key of SESSION_KEYS) kv.set(key, 'v');
      await warnWhenSessionNotStored(kv, (text) => warnings.push(text));
      expect(warnings).toEqual([]);

      state.refusing = 'set kv failed: database or disk is full';
      kv.set(StorageKeys.accessToken, 'new');
      kv.set(StorageKeys.userSig, 'sig');
      await warnWhenSessionNotStored(kv, (text) => warnings.push(text));
      expect(warnings).toEqual([SESSION_NOT_STORED_TEXT]);
    });
  });

  describe('when the native table cannot be listed', () => {
    let context: ReturnType<typeof store>;
    beforeEach(async () => {
      context = store('windows', new Error('open sqlite failed: disk I/O error'));
      await context.kv.hydrate();
    });

    it('keeps the protected keys in memory only', () => {
      const { kv, local } = context;
      for (const key of [StorageKeys.accessToken, StorageKeys.refreshToken, StorageKeys.userSig]) {
        kv.set(key, `secret-${key}`);
        expect(kv.get(key)).toBe(`secret-${key}`);
      }
      expect(local.length).toBe(0);
      kv.remove(StorageKeys.userSig);
      expect(kv.get(StorageKeys.userSig)).toBeNull();
    });

    it('says that a sign-in is not stored', async () => {
      const { kv } = context;
      kv.set(StorageKeys.accessToken, 'tok');
      expect(await kv.stored(SESSION_KEYS)).toBe(false);
    });

    it('works on local storage for every other key and sends nothing native', () => {
      const { kv, local, calls } = context;
      kv.set(StorageKeys.imUserId, 'u1');
      expect(local.getItem('im_user_id')).toBe('u1');
      expect(calls.some((call) => call.command === 'set_auth_storage_value')).toBe(false);
    });

    it('logs the failure through the native debug log once, without retrying', async () => {
      const { kv, calls } = context;
      await kv.hydrate();
      const logs = calls.filter((call) => call.command === 'frontend_debug_log');
      expect(logs).toHaveLength(1);
      expect(JSON.parse(String(logs[0]!.args!.message))).toMatchObject({ scope: 'storage-kv', event: 'hydrate-failed' });
      expect(calls.filter((call) => call.command === 'list_auth_storage_entries')).toHaveLength(1);
    });
  });
});

describe('StorageKv in the browser build', () => {
  it('uses local storage for every key, protected ones included, and never calls native code', async () => {
    const { kv, local, calls } = store('browser');
    await kv.hydrate();
    kv.set(StorageKeys.accessToken, 'tok');
    local.setItem('foreign_key', 'x');
    expect(local.getItem('access_token')).toBe('tok');
    expect(kv.keys()).toEqual(['access_token', 'foreign_key']);
    expect(kv.get('missing')).toBeNull();
    expect(calls).toHaveLength(0);
  });

  it.each([[undefined], [null], ['']])('removes nothing by the empty prefix %j', (prefix) => {
    const { kv } = store('browser');
    kv.set('emoji_pack_cache_1', 'a');
    kv.removeByPrefix(prefix);
    expect(kv.keys()).toEqual(['emoji_pack_cache_1']);
  });

  it('removes every key that starts with a prefix', () => {
    const { kv } = store('browser');
    for (const key of ['emoji_pack_cache_1_u', 'emoji_pack_cache_2_u', 'emoji_tabs_cache_u']) kv.set(key, '1');
    kv.removeByPrefix(StorageKeys.emojiPackCachePrefix);
    expect(kv.keys()).toEqual(['emoji_tabs_cache_u']);
  });
});

describe('StorageKeys', () => {
  it('holds 64 distinct lower snake_case keys', () => {
    const keys = Object.values(StorageKeys);
    expect(keys).toHaveLength(64);
    expect(new Set(keys).size).toBe(64);
    for (const key of keys) expect(key).toMatch(/^[a-z0-9]+(_[a-z0-9]+)*_?$/);
  });
});
