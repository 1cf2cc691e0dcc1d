// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { nextTick, ref } from 'vue';
import { EmojiAssetCacheService } from './emojiAssetCache';
import { cachedAssetPath, mimeTypeOfPath } from './emojiAssetTypes';
import type { StickerAsset } from './emojiRecords';
import { resolveStickerDisplayUrl, useStickerUrls } from './useStickerUrls';

interface Call {
  command: string;
  args: Record<string, unknown>;
}

interface Held {
  args: Record<string, unknown>;
  resolve: (value: unknown) => void;
}

/** A native side whose answers the test controls: resolve hits from `onDisk`, downloads held until released. */
function setup(options: { supported?: boolean; assets?: Record<string, StickerAsset> } = {}) {
  const calls: Call[] = [];
  const onDisk = new Map<string, { filePath: string; previewFilePath: string | null }>();
  const heldDownloads: Held[] = [];
  const revoked: string[] = [];
  const storage = new Map<string, string>([['active_user_id', 'u1']]);
  let blobs = 0;
  let pageStillReleases = 0;
  const cache = new EmojiAssetCacheService({
    isSupported: () => options.supported ?? true,
    invoke: (command, args) => {
      calls.push({ command, args });
      if (command === 'resolve_cached_emoji_asset') return Promise.resolve(onDisk.get(String(args.assetId)) ?? null);
      if (command === 'cache_emoji_asset') return new Promise((resolve) => heldDownloads.push({ args, resolve }));
      return Promise.resolve({ rootDir: '/cache', totalBytes: 0, assetCount: 0, packCount: 0 });
    },
    readFile: () => Promise.resolve(new Uint8Array([1, 2, 3])),
    createObjectUrl: () => `blob:velm/${(blobs += 1)}`,
    revokeObjectUrl: (url) => void revoked.push(url),
    storage: { get: (key) => storage.get(key) ?? null },
    fetchAsset: (id) => {
      const asset = options.assets?.[id];
      return asset ? Promise.resolve(asset) : Promise.reject(new Error('表情资源不存在'));
    },
    releasePageStills: () => void (pageStillReleases += 1),
    log: () => undefined,
  });
  const native = (command: string) => calls.filter((call) => call.command === command);
  const settle = async () => {
    for (let i = 0; i < 10; i += 1) await Promise.resolve();
  };
  return { cache, calls, native, onDisk, heldDownloads, revoked, storage, settle, pageStillReleases: () => pageStillReleases };
}

const known: StickerAsset = { id: 'a1', name: 'cat', url: 'https://emoji.example/a1.gif', fileHash: 'h-server', assetType: 'gif' };

describe('file paths and types', () => {
  it.each([
    ['/c/a.JPG', 'image/jpeg'],
    ['/c/a.webp', 'image/webp'],
    ['/c/a.svg', 'image/svg+xml'],
    ['/c/a', 'application/octet-stream'],
    ['/c.d/a', 'application/octet-stream'],
  ])('%s is typed %s', (path, type) => {
    expect(mimeTypeOfPath(path)).toBe(type);
  });

  it('uses the preview only when asked and present', () => {
    expect(cachedAssetPath({ filePath: ' /f.gif ', previewFilePath: '' }, true)).toBe('/f.gif');
    expect(cachedAssetPath({ filePath: '/f.gif', previewFilePath: '/p.png' }, true)).toBe('/p.png');
    expect(cachedAssetPath({ filePath: '/f.gif', previewFilePath: '/p.png' }, false)).toBe('/f.gif');
    expect(cachedAssetPath(null, true)).toBe('');
  });
});

describe('resolveStickerAsset', () => {
  it.each([true, false])('answers the remote address of a request without asset id (supported %s) and calls nothing', async (supported) => {
    const { cache, calls } = setup({ supported });
    expect(await cache.resolveStickerAsset({ assetId: ' ', remoteUrl: ' https://x/a.gif ' })).toBe('https://x/a.gif');
    expect(calls).toEqual([]);
  });

  it('outside the desktop answers the address completed from the emoji service, without native calls', async () => {
    const { cache, calls } = setup({ supported: false, assets: { a1: known } });
    expect(await cache.resolveStickerAsset({ assetId: 'a1' })).toBe(known.url);
    expect(calls).toEqual([]);
  });

  it('shares one lookup and one download between simultaneous requests, then answers the local file from memory', async () => {
    const { cache, native, heldDownloads, settle } = setup({ assets: { a1: known } });
    const first = cache.resolveStickerAsset({ assetId: 'a1', packId: 'p1' });
    const second = cache.resolveStickerAsset({ assetId: 'a1', packId: 'p1' });
    expect(await first).toBe(known.url);
    expect(await second).toBe(known.url);
    await settle();
    expect(native('resolve_cached_emoji_asset')).toHaveLength(1);
    expect(native('cache_emoji_asset')).toHaveLength(1);
    expect(heldDownloads[0]!.args).toEqual({ userId: 'u1', packId: 'p1', assetId: 'a1', remoteUrl: known.url, hash: 'h-server', assetType: 'gif' });
    heldDownloads[0]!.resolve({ filePath: '/cache/p1/a1.gif', previewFilePath: null });
    await settle();
    expect(await cache.resolveStickerAsset({ assetId: 'a1', packId: 'p1' })).toMatch(/^blob:/);
    expect(native('resolve_cached_emoji_asset')).toHaveLength(1);
  });

  it('looks a preview up apart from the full file', async () => {
    const { cache, native, onDisk } = setup();
    onDisk.set('a1', { filePath: '/c/a1.gif', previewFilePath: '/c/a1.preview.png' });
    await cache.resolveStickerAsset({ assetId: 'a1', preferPreview: true, prefetch: false });
    await cache.resolveStickerAsset({ assetId: 'a1', prefetch: false });
    expect(native('resolve_cached_emoji_asset')).toHaveLength(2);
  });

  it.each([
    ['clearing the cache', (cache: EmojiAssetCacheService) => cache.clearEmojiCache()],
    ['clearing the memory cache', (cache: EmojiAssetCacheService) => cache.clearMemoryCache()],
  ])('%s lets the stills made in the page go as well', async (_name, clear) => {
    const { cache, pageStillReleases } = setup();
    await clear(cache);
    expect(pageStillReleases()).toBe(1);
  });

  it('does not keep an address whose lookup a clearing overtook', async () => {
    const { cache, native, onDisk, revoked } = setup();
    onDisk.set('a1', { filePath: '/c/a1.gif', previewFilePath: null });
    onDisk.set('a2', { filePath: '/c/a2.gif', previewFilePath: null });
    const first = await cache.resolveStickerAsset({ assetId: 'a1', prefetch: false });
    const pending = cache.resolveStickerAsset({ assetId: 'a2', prefetch: false, remoteUrl: 'https://x/a2.gif' });
    await cache.clearEmojiCache();
    expect(revoked).toEqual([first]);
    await pending;
    await cache.resolveStickerAsset({ assetId: 'a2', prefetch: false });
    expect(native('resolve_cached_emoji_asset').filter((call) => call.args.assetId === 'a2')).toHaveLength(2);
  });

  it('forgets the addresses of one user when another signs in', async () => {
    const { cache, native, onDisk, storage, revoked } = setup();
    onDisk.set('a1', { filePath: '/c/a1.gif', previewFilePath: null });
    const url = await cache.resolveStickerAsset({ assetId: 'a1', prefetch: false });
    storage.set('active_user_id', 'u2');
    await cache.resolveStickerAsset({ assetId: 'a1', prefetch: false });
    expect(revoked).toEqual([url]);
    expect(native('resolve_cached_emoji_asset').map((call) => call.args.userId)).toEqual(['u1', 'u2']);
  });
});

describe('received stickers', () => {
  it('downloads an asset the emoji service knows from the service\'s address, with its hash', async () => {
    const { cache, heldDownloads, settle } = setup({ assets: { a1: known } });
    await cache.resolveStickerAsset({ assetId: 'a1', remoteUrl: 'https://peer.example/a1.gif', hash: 'h-peer', fromMessage: true });
    await settle();
    expect(heldDownloads[0]!.args).toMatchObject({ remoteUrl: known.url, hash: 'h-server' });
  });

  it.each([
    ['an asset the emoji service does not know', 'a9'],
    ['an id that stores under a known asset\'s key', 'a1.'],
    ['an id the service cannot look up', '/a1'],
  ])('shows %s from the message\'s address and stores nothing', async (_label, assetId) => {
    const { cache, native, settle } = setup({ assets: { a1: known } });
    const shown = await cache.resolveStickerAsset({ packId: 'store-1', assetId, remoteUrl: 'https://peer.example/x.gif', fromMessage: true });
    await settle();
    expect(shown).toBe('https://peer.example/x.gif');
    expect(native('cache_emoji_asset')).toEqual([]);
  });

  it('useStickerUrls fills the map once per asset and the display address follows it', async () => {
    const { cache, onDisk, native, settle } = setup();
    onDisk.set('a1', { filePath: '/c/a1.gif', previewFilePath: null });
    const message = { stickerPackId: 'p1', stickerAssetId: 'a1', stickerUrl: 'https://peer/a1.gif' };
    const messages = ref([message, { ...message }]);
    const { resolvedStickerUrls } = useStickerUrls(messages, cache);
    expect(resolveStickerDisplayUrl(message, resolvedStickerUrls.value, cache)).toBe('');
    await settle();
    await nextTick();
    expect(resolveStickerDisplayUrl(message, resolvedStickerUrls.value, cache)).toMatch(/^blob:/);
    messages.value = [...messages.value, { stickerPackId: '', stickerAssetId: '', stickerUrl: 'https://x/y.gif' }];
    await settle();
    expect(native('resolve_cached_emoji_asset')).toHaveLength(1);
    expect(resolveStickerDisplayUrl({ stickerPackId: '', stickerAssetId: '', stickerUrl: ' https://x/y.gif ' }, {}, cache)).toBe('https://x/y.gif');
  });
});

describe('stickers of several messages naming one asset', () => {
  it('an asset the emoji service does not know draws each message from its own address, whichever answered first', async () => {
    const { cache, settle } = setup();
    const forged = { stickerPackId: '', stickerAssetId: 'fav9', stickerUrl: 'https://peer/forged.gif' };
    const genuine = { stickerPackId: '', stickerAssetId: 'fav9', stickerUrl: 'https://friend/fav9.gif' };
    const { resolvedStickerUrls } = useStickerUrls(ref([forged, genuine]), cache);
    await settle();
    await nextTick();
    expect([forged, genuine].map((message) => resolveStickerDisplayUrl(message, resolvedStickerUrls.value, cache))).toEqual([
      'https://peer/forged.gif',
      'https://friend/fav9.gif',
    ]);
  });
});

describe('a local sticker picture that does not draw', () => {
  it('drops its entry, shows the remote address once and asks the disk again next time', async () => {
    const { cache, onDisk, native, revoked, settle } = setup();
    onDisk.set('a1', { filePath: '/c/a1.gif', previewFilePath: null });
    const message = { stickerPackId: 'p1', stickerAssetId: 'a1', stickerUrl: 'https://peer/a1.gif' };
    const messages = ref([message]);
    const { resolvedStickerUrls, dropBrokenSticker } = useStickerUrls(messages, cache);
    await settle();
    const local = resolveStickerDisplayUrl(message, resolvedStickerUrls.value, cache);
    expect(local).toMatch(/^blob:/);

    dropBrokenSticker(message);
    dropBrokenSticker(message);
    expect(resolveStickerDisplayUrl(message, resolvedStickerUrls.value, cache)).toBe('https://peer/a1.gif');
    expect(revoked).toEqual([local]);
    messages.value = [{ ...message }];
    await settle();
    expect(native('resolve_cached_emoji_asset')).toHaveLength(1);

    // Another view asks again and reaches the disk, which takes a damaged file as a miss.
    onDisk.delete('a1');
    expect(await cache.resolveStickerAsset({ packId: 'p1', assetId: 'a1', remoteUrl: 'https://peer/a1.gif', prefetch: false })).toBe('https://peer/a1.gif');
    expect(native('resolve_cached_emoji_asset')).toHaveLength(2);
  });
});

describe('download slots', () => {
  it('runs two downloads at once and starts the waiting ones in order', async () => {
    const { cache, heldDownloads, settle } = setup();
    const results = Array.from({ length: 10 }, (_, index) =>
      cache.prefetchStickerAsset({ assetId: `s${index}`, remoteUrl: `https://x/s${index}.gif`, skipRemoteMetaLookup: true }),
    );
    await settle();
    expect([cache.runningDownloads, cache.queuedDownloads]).toEqual([2, 8]);
    heldDownloads[1]!.resolve({ filePath: '/c/s1.gif', previewFilePath: null });
    await settle();
    expect(heldDownloads.map((held) => held.args.assetId)).toEqual(['s0', 's1', 's2']);
    heldDownloads[0]!.resolve(null);
    expect(await results[0]).toBe('https://x/s0.gif');
    expect(await results[1]).toMatch(/^blob:/);
  });

  it('clearing the memory cache settles the dropped downloads with their remote address', async () => {
    const { cache, heldDownloads, settle } = setup();
    const results = Array.from({ length: 4 }, (_, index) =>
      cache.prefetchStickerAsset({ assetId: `s${index}`, remoteUrl: `https://x/s${index}.gif`, skipRemoteMetaLookup: true }),
    );
    await settle();
    cache.clearMemoryCache();
    expect(await results[2]).toBe('https://x/s2.gif');
    expect(await results[3]).toBe('https://x/s3.gif');
    heldDownloads[0]!.resolve({ filePath: '/c/s0.gif', previewFilePath: null });
    expect(await results[0]).toMatch(/^blob:/);
    expect(heldDownloads).toHaveLength(2);
  });
});
