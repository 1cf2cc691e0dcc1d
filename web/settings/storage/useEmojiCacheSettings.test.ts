// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { browserStorage } from '../../test-support/memoryStorage';
import { EMOJI_CACHE_LAST_CLEARED_KEY, formatByteSize, formatLastCleared, useEmojiCacheSettings } from './useEmojiCacheSettings';

describe('sticker cache figures', () => {
  it.each([
    [0, '0 B'],
    [Number.NaN, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [10240, '10 KB'],
    [5 * 1024 * 1024, '5.0 MB'],
    [12 * 1024 * 1024, '12 MB'],
    [3 * 1024 ** 3, '3.0 GB'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(formatByteSize(bytes)).toBe(text);
  });

  it.each([
    ['', '尚未清理'],
    ['yesterday', '尚未清理'],
    [new Date(2024, 2, 7, 9, 5).toISOString(), '2024-03-07 09:05'],
  ])('last clean-up %s reads %s', (stored, text) => {
    expect(formatLastCleared(stored)).toBe(text);
  });

  it('a quick answer keeps the loading state for 2000 ms in all', async () => {
    let clock = 1000;
    const waits: number[] = [];
    const cache = useEmojiCacheSettings({
      cache: {
        getEmojiCacheStats: async () => {
          clock += 300;
          return { rootDir: '/x', totalBytes: 1, assetCount: 2, packCount: 1, supported: true };
        },
        clearEmojiCache: vi.fn(),
        clearMemoryCache: vi.fn(),
        clearPersistentCache: vi.fn(),
      },
      storage: browserStorage(),
      toast: { error: vi.fn(), success: vi.fn() },
      now: () => clock,
      wait: async (ms) => void waits.push(ms),
    });
    await cache.load();
    expect(waits).toEqual([1700]);
    expect(cache.loaded.value).toBe(true);
  });

  it('clearing shows the new figures, drops the in-page caches and stores the time; a failure stores nothing', async () => {
    const storage = browserStorage();
    const ops = {
      getEmojiCacheStats: vi.fn(),
      clearEmojiCache: vi.fn(async () => ({ rootDir: '/x', totalBytes: 0, assetCount: 0, packCount: 0, supported: true })),
      clearMemoryCache: vi.fn(),
      clearPersistentCache: vi.fn(),
    };
    const toast = { error: vi.fn(), success: vi.fn() };
    const cache = useEmojiCacheSettings({ cache: ops, storage, toast, now: () => Date.UTC(2025, 0, 2, 3, 4), wait: async () => undefined });
    await cache.clear();
    expect(ops.clearMemoryCache).toHaveBeenCalledOnce();
    expect(ops.clearPersistentCache).toHaveBeenCalledOnce();
    expect(storage.get(EMOJI_CACHE_LAST_CLEARED_KEY)).toBe('2025-01-02T03:04:00.000Z');
    expect(toast.success).toHaveBeenCalledWith('表情缓存已清理');

    ops.clearEmojiCache.mockRejectedValueOnce('磁盘只读');
    storage.remove(EMOJI_CACHE_LAST_CLEARED_KEY);
    await cache.clear();
    expect(toast.error).toHaveBeenCalledWith('磁盘只读');
    expect(storage.get(EMOJI_CACHE_LAST_CLEARED_KEY)).toBeNull();
  });
});
