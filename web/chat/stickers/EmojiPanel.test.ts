import { mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { StorageKv } from '../../shell/storage/storageKv';
import EmojiPanel from './EmojiPanel.vue';
import { EmojiAssetCacheService, type EmojiAssetCacheDeps } from './emojiAssetCache';
import type { EmojiTab, StickerAsset, StickerPack } from './emojiRecords';
import { TRANSPARENT_PIXEL } from './stickerStill';

const fakes = vi.hoisted(() => ({
  api: {
    fetchTabs: vi.fn(),
    fetchMyPanelPacks: vi.fn(),
    fetchFavorites: vi.fn(),
    fetchPackStickers: vi.fn(),
  },
  cache: { service: null as null | Pick<EmojiAssetCacheService, 'isSupported' | 'resolveStickerAsset' | 'prefetchStickerAsset'> },
}));

vi.mock('./emojiApi', async () => {
  const { ref } = await import('vue');
  return { EmojiApi: fakes.api, emojiTabsVersion: ref(0), emojiFavoritesVersion: ref(0) };
});

vi.mock('./emojiAssetCache', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./emojiAssetCache')>();
  const current = () => fakes.cache.service!;
  return {
    ...actual,
    EmojiAssetCache: {
      isSupported: () => current().isSupported(),
      resolveStickerAsset: (request: never) => current().resolveStickerAsset(request),
      prefetchStickerAsset: (request: never) => current().prefetchStickerAsset(request),
    },
  };
});

vi.mock('../emoji/defaultEmoji', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../emoji/defaultEmoji')>()),
  loadDefaultEmojiIndex: () => Promise.resolve(['smile', 'cry', 'ok']),
}));

function deferred<T>() {
  let resolve: (value: T) => void = () => undefined;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

const sticker = (id: string, fields: Partial<StickerAsset> = {}): StickerAsset => ({ id, name: id, url: `https://stickers.example/${id}.gif`, fileHash: `h-${id}`, assetType: 'gif', ...fields });
const packTab = (packId: string, title: string): EmojiTab => ({ type: 'pack', packId, title, tabIconUrl: '' });
const panelPack = (id: string, title: string): StickerPack => ({ id, title, tabIconUrl: '', coverUrl: '', priceCents: 0, currency: 'CNY', purchased: true, addedToPanel: true });

/** A native cache: `onDisk` holds the stills it already has; every download is refused, as for a loopback host. */
function refusingDesktopCache(onDisk: Record<string, string>) {
  const deps: EmojiAssetCacheDeps = {
    isSupported: () => true,
    invoke: (command, args) => {
      if (command === 'resolve_cached_emoji_asset') {
        const path = onDisk[String(args['assetId'])];
        return Promise.resolve(path ? { filePath: path, previewFilePath: path } : null);
      }
      return Promise.reject('下载地址不允许访问');
    },
    readFile: () => Promise.resolve(new Uint8Array([1])),
    createObjectUrl: () => 'blob:velm/still-from-disk',
    revokeObjectUrl: () => undefined,
    storage: { get: () => null },
    fetchAsset: () => Promise.reject(new Error('表情资源不存在')),
    releasePageStills: () => undefined,
    log: () => undefined,
  };
  return new EmojiAssetCacheService(deps);
}

const browserCache = () => ({ isSupported: () => false, resolveStickerAsset: vi.fn(), prefetchStickerAsset: vi.fn() });

let panel: VueWrapper | null = null;
beforeEach(() => {
  fakes.api.fetchTabs.mockResolvedValue([]);
  fakes.api.fetchMyPanelPacks.mockResolvedValue([]);
  fakes.api.fetchFavorites.mockResolvedValue([]);
  fakes.api.fetchPackStickers.mockResolvedValue([]);
  fakes.cache.service = browserCache();
  // Stills made in the page need a fetch; here every fetch fails, so a cell falls back to its remote address.
  vi.stubGlobal('fetch', vi.fn(() => Promise.reject(new TypeError('offline'))));
});
afterEach(() => {
  panel?.unmount();
  panel = null;
  vi.unstubAllGlobals();
  vi.clearAllMocks();
  for (const key of StorageKv.keys()) if (key.startsWith('recent_default_emoji_')) StorageKv.remove(key);
});

const tabTitles = () => panel!.findAll('.emoji-panel-tab').map((tab) => tab.attributes('title'));
const tabNamed = (title: string) => panel!.findAll('.emoji-panel-tab').find((tab) => tab.attributes('title') === title)!;
const cellNames = () => panel!.findAll('.emoji-panel-sticker').map((cell) => cell.attributes('title'));
const cellPictures = () => panel!.findAll('.emoji-panel-sticker img').map((image) => image.attributes('src'));

describe('EmojiPanel', () => {
  it('opens on the default set while the tabs load, then adds the packs of a late tab list once each', async () => {
    const tabs = deferred<EmojiTab[]>();
    fakes.api.fetchTabs.mockReturnValue(tabs.promise);
    fakes.api.fetchMyPanelPacks.mockResolvedValue([panelPack('cats', '猫咪'), panelPack('dogs', '狗狗')]);
    panel = mount(EmojiPanel);
    expect(panel.find('.emoji-panel-note').text()).toBe('正在加载表情面板...');
    tabs.resolve([packTab('cats', '猫咪日常'), packTab('cats', '重复'), { type: 'favorite', packId: '', title: '收藏夹', tabIconUrl: '' }]);
    await vi.waitFor(() => expect(tabTitles()).toEqual(['默认表情', '收藏夹', '猫咪日常', '狗狗']));
    expect(panel.findAll('.emoji-panel-default').map((button) => button.attributes('title'))).toEqual(['[e:smile]', '[e:cry]', '[e:ok]']);
  });

  it('a failing tab list leaves the default and favourite tabs', async () => {
    fakes.api.fetchTabs.mockRejectedValue(new Error('network'));
    fakes.api.fetchMyPanelPacks.mockRejectedValue(new Error('network'));
    panel = mount(EmojiPanel);
    await vi.waitFor(() => expect(panel!.findAll('.emoji-panel-default')).toHaveLength(3));
    expect(tabTitles()).toEqual(['默认表情', '我的收藏']);
  });

  it('picking a default emoji emits its name and puts it first among the recent ones', async () => {
    panel = mount(EmojiPanel);
    await vi.waitFor(() => expect(panel!.findAll('.emoji-panel-default')).toHaveLength(3));
    await panel.findAll('.emoji-panel-default')[1]!.trigger('click');
    await panel.findAll('.emoji-panel-default').at(-1)!.trigger('click');
    expect(panel.emitted('select-default')).toEqual([['cry'], ['ok']]);
    expect(panel.find('.emoji-panel-section').text()).toBe('最近使用');
    expect(panel.findAll('.emoji-panel-default').slice(0, 2).map((button) => button.attributes('title'))).toEqual(['[e:ok]', '[e:cry]']);
  });

  it('switching packs while the first still loads shows the pack chosen last; the late answer waits for its own tab', async () => {
    const cats = deferred<StickerAsset[]>();
    fakes.api.fetchTabs.mockResolvedValue([packTab('cats', '猫咪'), packTab('dogs', '狗狗')]);
    fakes.api.fetchPackStickers.mockImplementation((packId: string) => (packId === 'cats' ? cats.promise : Promise.resolve([sticker('dog-1'), sticker('dog-2')])));
    panel = mount(EmojiPanel);
    await vi.waitFor(() => expect(tabTitles()).toHaveLength(4));
    await tabNamed('猫咪').trigger('click');
    expect(panel.find('.emoji-panel-note').text()).toBe('正在加载 猫咪...');
    await tabNamed('狗狗').trigger('click');
    await vi.waitFor(() => expect(cellNames()).toEqual(['dog-1', 'dog-2']));
    cats.resolve([sticker('cat-1')]);
    await vi.waitFor(() => expect(fakes.api.fetchPackStickers).toHaveBeenCalledTimes(2));
    expect(cellNames()).toEqual(['dog-1', 'dog-2']);
    await tabNamed('猫咪').trigger('click');
    await vi.waitFor(() => expect(cellNames()).toEqual(['cat-1']));
    expect(fakes.api.fetchPackStickers).toHaveBeenCalledTimes(2);
  });

  it('a pack sticker is chosen with its pack, and one without an address cannot be chosen', async () => {
    fakes.api.fetchTabs.mockResolvedValue([packTab('cats', '猫咪')]);
    fakes.api.fetchPackStickers.mockResolvedValue([sticker('cat-1'), sticker('cat-2', { url: '' })]);
    panel = mount(EmojiPanel);
    await vi.waitFor(() => expect(tabTitles()).toHaveLength(3));
    await tabNamed('猫咪').trigger('click');
    await vi.waitFor(() => expect(cellNames()).toHaveLength(2));
    for (const cell of panel.findAll('.emoji-panel-sticker')) await cell.trigger('click');
    expect(panel.emitted('select-sticker')).toEqual([[{ source: 'store', packId: 'cats', assetId: 'cat-1', url: 'https://stickers.example/cat-1.gif', hash: 'h-cat-1' }]]);
  });

  it('a still the cache finds late reaches its cell after the user went to another tab and came back', async () => {
    const lookup = deferred<string>();
    fakes.cache.service = { isSupported: () => true, resolveStickerAsset: vi.fn(() => lookup.promise), prefetchStickerAsset: vi.fn(() => Promise.resolve('')) };
    fakes.api.fetchTabs.mockResolvedValue([packTab('cats', '猫咪')]);
    fakes.api.fetchFavorites.mockResolvedValue([sticker('fav-1')]);
    fakes.api.fetchPackStickers.mockResolvedValue([]);
    panel = mount(EmojiPanel);
    await vi.waitFor(() => expect(tabTitles()).toHaveLength(3));
    await tabNamed('我的收藏').trigger('click');
    await vi.waitFor(() => expect(fakes.cache.service!.resolveStickerAsset).toHaveBeenCalled());
    expect(cellPictures()).toEqual([TRANSPARENT_PIXEL]);
    await tabNamed('猫咪').trigger('click');
    lookup.resolve('blob:velm/fav-1-still');
    await tabNamed('我的收藏').trigger('click');
    await vi.waitFor(() => expect(cellPictures()).toEqual(['blob:velm/fav-1-still']));
  });

  it('on the desktop, a cache whose download is refused still shows every cell a picture', async () => {
    fakes.cache.service = refusingDesktopCache({ 'fav-1': '/cache/emoji/fav-1.png' });
    fakes.api.fetchFavorites.mockResolvedValue([sticker('fav-1'), sticker('fav-2'), sticker('fav-3')]);
    panel = mount(EmojiPanel);
    await vi.waitFor(() => expect(tabTitles()).toHaveLength(2));
    await tabNamed('我的收藏').trigger('click');
    await vi.waitFor(() =>
      expect(cellPictures()).toEqual(['blob:velm/still-from-disk', 'https://stickers.example/fav-2.gif', 'https://stickers.example/fav-3.gif']),
    );
    expect(cellPictures()).not.toContain(TRANSPARENT_PIXEL);
  });
});
