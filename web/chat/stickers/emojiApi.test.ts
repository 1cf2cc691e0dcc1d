// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { checkEmojiEnvelope, EMOJI_LIST_LIFETIME_MS, EmojiApiService, type EmojiHttp } from './emojiApi';
import { normalizeEmojiTab, normalizeStickerPack } from './emojiRecords';

const NOW = 1_700_000_000_000;

class MapStorage {
  readonly map = new Map<string, string>();
  get = (key: string) => this.map.get(key) ?? null;
  set = (key: string, value: string) => void this.map.set(key, value);
  remove = (key: string) => void this.map.delete(key);
  keys = () => [...this.map.keys()];
}

interface Pending {
  path: string;
  resolve: (data: unknown) => void;
}

/** Answers every request from `answers` by path, or holds it when `hold` is set. */
function fakeHttp(answers: Record<string, unknown> = {}) {
  const calls: string[] = [];
  const held: Pending[] = [];
  let hold = false;
  const answer = (method: string) => (path: string) => {
    calls.push(`${method} ${path}`);
    if (hold) return new Promise<{ data: unknown }>((resolve) => held.push({ path, resolve: (data) => resolve({ data }) }));
    const data = answers[`${method} ${path}`] ?? answers[path];
    return Promise.resolve({ data: data ?? { code: 200, data: [] } });
  };
  const http: EmojiHttp = { get: answer('GET'), post: answer('POST'), delete: answer('DELETE') };
  return {
    http,
    calls,
    held,
    hold(on: boolean) {
      hold = on;
    },
  };
}

function setup(answers: Record<string, unknown> = {}, user = 'u1') {
  const storage = new MapStorage();
  storage.set('active_user_id', user);
  const server = fakeHttp(answers);
  const api = new EmojiApiService({ http: server.http, storage, now: () => NOW });
  return { api, storage, server };
}

describe('records', () => {
  it.each([
    [99.9, 99],
    [-5.5, -5],
    ['12.5', 12],
    ['abc', 0],
    [null, 0],
  ])('priceCents %s gives %s', (value, cents) => {
    expect(normalizeStickerPack({ priceCents: value }).priceCents).toBe(cents);
  });

  it.each([
    [true, true],
    [' TRUE ', true],
    [1, false],
    ['1', false],
    [undefined, false],
  ])('purchased %s gives %s', (value, flag) => {
    expect(normalizeStickerPack({ purchased: value }).purchased).toBe(flag);
  });

  it('reads tabs, currency and preferred address fields', () => {
    expect(normalizeEmojiTab({ type: 'Pack', packId: ' p1 ' })).toEqual({ type: 'pack', packId: 'p1', title: '表情包', tabIconUrl: '' });
    expect(normalizeEmojiTab({ type: 'sticker', packId: 'p1', tabOssId: '', tabIconUrl: 'x' })).toEqual({
      type: 'default',
      packId: '',
      title: '默认表情',
      tabIconUrl: '',
    });
    const pack = normalizeStickerPack({ id: 'p', currency: ' ', coverOssId: null, coverUrl: 'c.png' });
    expect(pack.currency).toBe('CNY');
    expect(pack.coverUrl).toBe('c.png');
  });

  it.each([
    [{ code: '200', data: 1 }, 1],
    [{ code: 0, data: 2 }, 2],
  ])('envelope %j succeeds', (body, data) => {
    expect(checkEmojiEnvelope(body, 'fb')).toBe(data);
  });

  it.each([
    [{ data: [] }, 'fb'],
    [{ code: 500, msg: '  ' }, 'fb'],
    [{ code: 500, msg: '没货了' }, '没货了'],
    [undefined, 'fb'],
  ])('envelope %j fails with %s', (body, message) => {
    expect(() => checkEmojiEnvelope(body, 'fb')).toThrow(message);
  });
});

describe('list caches', () => {
  it('answers a cached empty list without asking again, and writes the key/value cache per user', async () => {
    const { api, storage, server } = setup({ '/app/emoji/tabs': { code: 200, data: [] } });
    expect(await api.fetchTabs()).toEqual([]);
    expect(await api.fetchTabs()).toEqual([]);
    expect(server.calls).toEqual(['GET /app/emoji/tabs']);
    expect(storage.get('emoji_tabs_cache_u1')).toBe('[]');
    expect(storage.get('emoji_tabs_cache_at_u1')).toBe(String(NOW));
  });

  it.each([
    ['future time', String(NOW + 5000), '[{"type":"favorite"}]', 0],
    ['fresh time', String(NOW - 1000), '{}', 0],
    ['zero time', '0', '[]', 1],
    ['text time', 'abc', '[]', 1],
    ['expired time', String(NOW - EMOJI_LIST_LIFETIME_MS - 1), '[]', 1],
    ['data that is no JSON', String(NOW - 1000), 'not json', 1],
  ])('a stored entry with %s sends %s requests', async (_label, at, data, requests) => {
    const { api, storage, server } = setup();
    storage.set('emoji_tabs_cache_at_u1', at);
    storage.set('emoji_tabs_cache_u1', data);
    await api.fetchTabs();
    expect(server.calls).toHaveLength(requests);
  });

  it('fails with the server message and caches nothing', async () => {
    const { api, storage, server } = setup({ '/app/emoji/favorite/list': { code: 500, msg: '收藏服务维护中' } });
    await expect(api.fetchFavorites()).rejects.toThrow('收藏服务维护中');
    await expect(api.fetchFavorites()).rejects.toThrow('收藏服务维护中');
    expect(server.calls).toHaveLength(2);
    expect(storage.get('emoji_favorites_cache_u1')).toBeNull();
  });

  it('does not store the answer of a read that an invalidation overtook', async () => {
    const { api, storage, server } = setup();
    server.hold(true);
    const read = api.fetchTabs();
    await Promise.resolve();
    api.invalidateAll();
    server.held[0]!.resolve({ code: 200, data: [{ type: 'favorite', title: 'old' }] });
    expect((await read).map((tab) => tab.title)).toEqual(['old']);
    expect(storage.get('emoji_tabs_cache_u1')).toBeNull();
    server.hold(false);
    await api.fetchTabs();
    expect(server.calls).toHaveLength(2);
  });

  it('empties the memory caches when another user signs in within the page', async () => {
    const { api, storage, server } = setup({ '/app/emoji/store/packs': { code: 200, data: [{ id: 'p1' }] } });
    await api.fetchStorePacks();
    await api.fetchStorePacks();
    expect(server.calls).toHaveLength(1);
    storage.set('active_user_id', 'u2');
    const before = api.tabsVersion.value;
    await api.fetchStorePacks();
    expect(server.calls).toHaveLength(2);
    expect(api.tabsVersion.value).toBe(before + 1);
  });
});

describe('packs', () => {
  const detail = { code: 200, data: { id: 'p1', title: 'Cats', stickers: [{ id: 's1', ossId: 'https://cdn/s1.gif', fileHash: 'h1' }, null, [1]] } };

  it('keeps pack stickers in the server field names, and answers blank ids without a request', async () => {
    const { api, storage, server } = setup({ '/app/emoji/store/packs/p1': detail });
    expect(await api.fetchPackStickers('  ')).toEqual([]);
    await expect(api.fetchPackDetail(' ')).rejects.toThrow('表情包不存在');
    const stickers = await api.fetchPackStickers(' p1 ');
    expect(stickers).toEqual([{ id: 's1', name: '', url: 'https://cdn/s1.gif', fileHash: 'h1', assetType: '' }]);
    expect(JSON.parse(storage.get('emoji_pack_cache_p1_u1')!)).toEqual([{ id: 's1', name: '', ossId: 'https://cdn/s1.gif', fileHash: 'h1', assetType: '' }]);
    expect(server.calls).toEqual(['GET /app/emoji/store/packs/p1']);
  });

  it('rejects details and assets that are not records', async () => {
    const { api } = setup({ '/app/emoji/store/packs/p1': { code: 200, data: [] }, '/app/emoji/asset/a1': { code: 200, data: 'x' } });
    await expect(api.fetchPackDetail('p1')).rejects.toThrow('表情包详情格式异常');
    await expect(api.fetchAsset('a1')).rejects.toThrow('表情资源格式异常');
    await expect(api.fetchAsset('')).rejects.toThrow('表情资源不存在');
  });

  it('after a purchase reads tabs, panel packs and that pack from the server again', async () => {
    const { api, server } = setup({ '/app/emoji/store/packs/p1': detail, 'POST /app/emoji/store/packs/p1/purchase': { code: 200 } });
    await api.fetchTabs();
    await api.fetchMyPanelPacks();
    await api.fetchPackStickers('p1');
    const version = api.tabsVersion.value;
    await api.purchasePack('p1');
    server.calls.length = 0;
    await api.fetchTabs();
    await api.fetchMyPanelPacks();
    await api.fetchPackStickers('p1');
    expect(server.calls).toEqual(['GET /app/emoji/tabs', 'GET /app/emoji/my/panel/packs', 'GET /app/emoji/store/packs/p1']);
    expect(api.tabsVersion.value).toBe(version + 1);
  });

  it('a failed write invalidates nothing', async () => {
    const { api, server } = setup({ 'DELETE /app/emoji/my/panel/packs/p1': { code: 500 } });
    await api.fetchTabs();
    await expect(api.removePanelPack('p1')).rejects.toThrow('移出面板失败');
    await expect(api.addPanelPack(' ')).rejects.toThrow('表情包不存在');
    await api.fetchTabs();
    expect(server.calls.filter((call) => call.startsWith('GET'))).toHaveLength(1);
  });

  it('clearPersistentCache removes only the cache user entries and counts once', async () => {
    const { api, storage } = setup();
    for (const user of ['u1', 'u2', 'a_u1']) {
      storage.set(`emoji_pack_cache_p1_${user}`, '[]');
      storage.set(`emoji_pack_cache_at_p1_${user}`, String(NOW));
      storage.set(`emoji_tabs_cache_${user}`, '[]');
    }
    const tabs = api.tabsVersion.value;
    const favorites = api.favoritesVersion.value;
    api.clearPersistentCache();
    expect(storage.keys().sort()).toEqual([
      'active_user_id',
      'emoji_pack_cache_at_p1_a_u1',
      'emoji_pack_cache_at_p1_u2',
      'emoji_pack_cache_p1_a_u1',
      'emoji_pack_cache_p1_u2',
      'emoji_tabs_cache_a_u1',
      'emoji_tabs_cache_u2',
    ]);
    expect([api.tabsVersion.value, api.favoritesVersion.value]).toEqual([tabs + 1, favorites + 1]);
  });
});
