// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import type { FavoritePageQuery } from './favoritesApi';
import { normalizeFavoriteItem, type FavoritePage } from './favoriteRecords';
import { favoriteTime, voiceWaveBars } from './favoriteDisplay';
import { useFavoritesList } from './useFavoritesList';

const favorite = (id: string, elemType = 1) => normalizeFavoriteItem({ id, elemType, fromUserId: `u${id}`, fromName: `名${id}` });

function listKit() {
  const pending: { query: FavoritePageQuery; resolve: (page: FavoritePage) => void; reject: (error: Error) => void }[] = [];
  const timers: (() => void)[] = [];
  const toasts: string[] = [];
  const api = {
    page: vi.fn((query: FavoritePageQuery) => new Promise<FavoritePage>((resolve, reject) => pending.push({ query, resolve, reject }))),
    delete: vi.fn(async () => undefined),
    retryTransfer: vi.fn(async () => undefined),
  };
  const favorites = useFavoritesList({
    api,
    getUserProfiles: async (ids) => ids.map((userID) => ({ userID, nick: `昵称${userID}`, avatar: '', signature: '', gender: '', location: '' })),
    toast: { success: (text) => toasts.push(`success:${text}`), error: (text) => toasts.push(`error:${text}`) },
    setTimer: (run) => timers.push(run),
    clearTimer: () => timers.splice(0, timers.length),
  });
  return { favorites, api, pending, timers, toasts };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the favourites list', () => {
  it('a page asked for before a delete finished does not bring the deleted favourite back', async () => {
    const kit = listKit();
    void kit.favorites.reload();
    kit.pending[0]!.resolve({ items: [favorite('1'), favorite('2')], total: 2 });
    await flush();
    let deleted: () => void = () => undefined;
    kit.api.delete.mockImplementationOnce(() => new Promise<undefined>((resolve) => (deleted = () => resolve(undefined))));
    const removing = kit.favorites.remove(kit.favorites.list.items[0]!);
    kit.favorites.chooseFilter(1);
    deleted();
    await removing;
    kit.pending[1]!.resolve({ items: [favorite('1'), favorite('2')], total: 2 });
    await flush();
    expect(kit.favorites.list.items.map((item) => item.id)).toEqual(['2']);
    expect(kit.favorites.selected.value?.id).toBe('2');
  });

  it('lets a filter chosen during a load-more supersede it, so the list keeps to the filter', async () => {
    const kit = listKit();
    void kit.favorites.reload();
    kit.pending[0]!.resolve({ items: [favorite('1'), favorite('2')], total: 40 });
    await flush();
    void kit.favorites.loadMore();
    kit.favorites.chooseFilter(3);
    expect(kit.pending.map((request) => request.query)).toEqual([
      { pageNum: 1, pageSize: 20 },
      { pageNum: 2, pageSize: 20 },
      { pageNum: 1, pageSize: 20, elemType: 3 },
    ]);
    kit.pending[2]!.resolve({ items: [favorite('9', 3)], total: 1 });
    await flush();
    kit.pending[1]!.resolve({ items: [favorite('3'), favorite('4')], total: 40 });
    await flush();
    expect(kit.favorites.list.items.map((item) => item.id)).toEqual(['9']);
    expect(kit.favorites.list).toMatchObject({ total: 1, loading: false, loadingMore: false, nextPage: 2, selectedId: '9' });
  });

  it('skips favourites already shown when a later page overlaps, and names senders from their chat profiles', async () => {
    const kit = listKit();
    void kit.favorites.reload();
    kit.pending[0]!.resolve({ items: [favorite('1'), favorite('2')], total: 4 });
    await flush();
    void kit.favorites.loadMore();
    kit.pending[1]!.resolve({ items: [favorite('2'), favorite('3')], total: 4 });
    await flush();
    expect(kit.favorites.list.items.map((item) => item.id)).toEqual(['1', '2', '3']);
    expect(kit.favorites.senderName(kit.favorites.list.items[0]!)).toBe('昵称u1');
  });

  it('loads once for a keyword typed and cleared within the delay, with no keyword', async () => {
    const kit = listKit();
    kit.favorites.setSearchInput('报');
    kit.favorites.setSearchInput('');
    expect(kit.timers).toHaveLength(1);
    kit.timers[0]!();
    expect(kit.pending.map((request) => request.query)).toEqual([{ pageNum: 1, pageSize: 20 }]);
  });

  it('selects the first remaining favourite after deleting the selected one, and the empty list after the last', async () => {
    const kit = listKit();
    void kit.favorites.reload();
    kit.pending[0]!.resolve({ items: [favorite('1'), favorite('2')], total: 2 });
    await flush();
    kit.favorites.list.selectedId = '2';
    await kit.favorites.remove(kit.favorites.list.items[1]!);
    expect(kit.favorites.selected.value?.id).toBe('1');
    await kit.favorites.remove(kit.favorites.list.items[0]!);
    expect(kit.favorites.list).toMatchObject({ items: [], total: 0, selectedId: '' });
    expect(kit.toasts).toEqual(['success:已删除', 'success:已删除']);
  });

  it('tells a first page that failed from an empty list until a retry reads it, and keeps the list on a failed further page', async () => {
    const kit = listKit();
    void kit.favorites.reload();
    kit.pending[0]!.reject(new Error('服务器开小差了'));
    await flush();
    expect(kit.favorites.list).toMatchObject({ loading: false, loadError: '服务器开小差了', items: [] });
    expect(kit.toasts).toEqual(['error:服务器开小差了']);

    void kit.favorites.reload();
    expect(kit.favorites.list.loadError).toBe('');
    kit.pending[1]!.resolve({ items: [favorite('1')], total: 30 });
    await flush();
    void kit.favorites.loadMore();
    kit.pending[2]!.reject(new Error('offline'));
    await flush();
    expect(kit.favorites.list.loadError).toBe('');
    expect(kit.favorites.list.items.map((item) => item.id)).toEqual(['1']);
  });

  it('keeps a favourite whose deletion failed and says why', async () => {
    const kit = listKit();
    kit.api.delete.mockRejectedValueOnce(new Error('收藏不存在'));
    void kit.favorites.reload();
    kit.pending[0]!.resolve({ items: [favorite('1')], total: 1 });
    await flush();
    await kit.favorites.remove(kit.favorites.list.items[0]!);
    expect(kit.favorites.list.items).toHaveLength(1);
    expect(kit.toasts).toEqual(['error:收藏不存在']);
  });
});

describe('favourite display rules', () => {
  it.each([
    [3, 10],
    [60, 19],
    [null, 10],
  ])('draws a voice of %s seconds with %i bars', (duration, bars) => {
    expect(voiceWaveBars(duration)).toHaveLength(bars);
  });

  it('shows the year only for another year, and nothing without a time', () => {
    const now = new Date(2026, 5, 1).getTime();
    expect(favoriteTime(new Date(2026, 1, 3, 4, 5).getTime() / 1000, now)).toBe('02-03 04:05');
    expect(favoriteTime(new Date(2024, 11, 30, 21, 7).getTime() / 1000, now)).toBe('2024-12-30 21:07');
    expect(favoriteTime(0, now)).toBe('');
  });
});
