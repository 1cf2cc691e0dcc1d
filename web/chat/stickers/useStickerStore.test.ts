// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { StickerPack, StickerPackDetail } from './emojiRecords';
import { packPriceText } from './stickerStoreRules';
import { useStickerStore, type StickerStoreApi, type StickerStoreCache } from './useStickerStore';

function pack(id: string, fields: Partial<StickerPack> = {}): StickerPack {
  return { id, title: id, tabIconUrl: '', coverUrl: '', priceCents: 0, currency: 'CNY', purchased: false, addedToPanel: false, ...fields };
}

function detailOf(id: string, count: number): StickerPackDetail {
  return { ...pack(id), stickers: Array.from({ length: count }, (_, index) => ({ id: `${id}-${index}`, name: '', url: `https://x/${id}-${index}.png`, fileHash: '', assetType: '' })) };
}

const noCache: StickerStoreCache = { isSupported: () => false, resolveStickerAsset: vi.fn(), prefetchStickerAsset: vi.fn() };

function fakeApi(packs: StickerPack[], details: Record<string, () => Promise<StickerPackDetail>>) {
  const api: StickerStoreApi = {
    fetchStorePacks: vi.fn(() => Promise.resolve(packs)),
    fetchPackDetail: vi.fn((id: string) => details[id]!()),
    purchasePack: vi.fn(() => Promise.resolve()),
    addPanelPack: vi.fn(() => Promise.resolve()),
    removePanelPack: vi.fn(() => Promise.resolve()),
    invalidateAll: vi.fn(),
  };
  return api;
}

async function flush(): Promise<void> {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
}

describe('sticker store', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    [1, 'CNY 0.01'],
    [1200, 'CNY 12'],
    [1250, 'CNY 12.50'],
    [0, '免费'],
    [-3, '免费'],
  ])('prices %s cents as %s', (cents, text) => {
    expect(packPriceText({ priceCents: cents, currency: '' })).toBe(text);
  });

  it('reveals a large pack 18 stickers at a time', async () => {
    const store = useStickerStore(fakeApi([pack('big')], { big: () => Promise.resolve(detailOf('big', 50)) }), noCache);
    await store.loadList();
    await flush();
    expect(store.shownStickers.value).toHaveLength(18);
    await vi.advanceTimersByTimeAsync(48);
    expect(store.shownStickers.value).toHaveLength(36);
    await vi.advanceTimersByTimeAsync(48);
    expect(store.shownStickers.value).toHaveLength(50);
  });

  it('shows only the pack chosen last when an earlier detail answers late', async () => {
    let answerA: (detail: StickerPackDetail) => void = () => undefined;
    const api = fakeApi([pack('a'), pack('b')], {
      a: () => new Promise((resolve) => (answerA = resolve)),
      b: () => Promise.resolve(detailOf('b', 2)),
    });
    const store = useStickerStore(api, noCache);
    await store.loadList();
    await store.selectPack('b');
    answerA(detailOf('a', 3));
    await flush();
    expect(store.detail.value?.id).toBe('b');
    expect(store.detailLoading.value).toBe(false);
  });

  it('keeps the selection across sections when shown there, and clears the detail for an empty section', async () => {
    const packs = [pack('a'), pack('b', { purchased: true, addedToPanel: true })];
    const store = useStickerStore(fakeApi(packs, { a: () => Promise.resolve(detailOf('a', 1)), b: () => Promise.resolve(detailOf('b', 1)) }), noCache);
    await store.loadList();
    await store.selectPack('b');
    store.switchSection('panel');
    await flush();
    expect(store.selectedId.value).toBe('b');
    store.switchSection('store');
    await flush();
    expect(store.selectedId.value).toBe('b');
    packs[1]!.purchased = false;
    store.switchSection('my-packs');
    expect(store.selectedId.value).toBe('');
    expect(store.detail.value).toBeNull();
  });

  it('a native cache whose downloads are refused leaves covers and stills to the remote addresses', async () => {
    const refusing: StickerStoreCache = {
      isSupported: () => true,
      resolveStickerAsset: vi.fn((request) => Promise.resolve(request.remoteUrl ?? '')),
      prefetchStickerAsset: vi.fn(() => Promise.reject(new Error('下载地址不允许访问'))),
    };
    const store = useStickerStore(fakeApi([pack('a', { coverUrl: 'https://x/a-cover.png' })], { a: () => Promise.resolve(detailOf('a', 2)) }), refusing);
    await store.loadList();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.covers.value).toEqual({});
    expect(store.remoteCovers.value).toEqual({ a: true });
    expect(store.pageStills.value).toEqual({ 'a-0': true, 'a-1': true });
  });

  it('buys an unbought pack and reloads the list with the caches dropped; a failure shows its text', async () => {
    const api = fakeApi([pack('a')], { a: () => Promise.resolve(detailOf('a', 1)) });
    const store = useStickerStore(api, noCache);
    await store.loadList();
    await store.runAction(pack('a'));
    expect(api.purchasePack).toHaveBeenCalledWith('a');
    expect(api.invalidateAll).toHaveBeenCalledTimes(1);
    vi.mocked(api.removePanelPack).mockRejectedValueOnce(new Error(''));
    await store.runAction(pack('a', { purchased: true, addedToPanel: true }));
    expect(store.listError.value).toBe('操作失败');
    expect(store.busyId.value).toBe('');
  });
});
