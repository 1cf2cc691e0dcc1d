// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { signedInClient } from '../../contacts/services/serviceTestSupport';
import { failFavoriteTransfer } from '../../../stand-ins/server/routes/favorite-routes';
import { useStandInServer } from '../../test-support/standIn';
import { createFavoritesApi } from './favoritesApi';
import type { FavoriteAddPayload } from '../../home/sending/favoritePayload';
import { canRetryFavoriteTransfer, favoriteTransferLabel, normalizeFavoriteItem } from './favoriteRecords';

const server = useStandInServer();

async function favoritesOfAlice() {
  const signed = await signedInClient(server());
  return { ...signed, api: createFavoritesApi(signed.client) };
}

const base = { conversationId: 'c2c_10002', fromUserId: '10002', fromName: 'Bob', fromAvatar: '', msgTime: 1_700_000_000 };
const text: FavoriteAddPayload = { ...base, msgKey: 'm-text', elemType: 1, summary: '明天见', textContent: '明天见\n带上伞' };
const image: FavoriteAddPayload = { ...base, msgKey: 'm-image', elemType: 3, summary: '图片', originMediaUrl: 'http://127.0.0.1/cloud/files/a/x.png', originCoverUrl: '' };
const file: FavoriteAddPayload = { ...base, msgKey: 'm-file', elemType: 6, summary: 'plan.pdf', fileName: 'plan.pdf', fileSize: 10, originMediaUrl: 'blob:local' };

describe('FavoritesApi against the stand-in server', () => {
  it('adds favorites once, then pages them by kind and keyword', async () => {
    const { api, seen } = await favoritesOfAlice();
    const added = await api.add(text);
    expect(added).toEqual({ id: expect.stringMatching(/^\d{19}$/), duplicated: false });
    expect(await api.add(text)).toEqual({ id: added.id, duplicated: true });
    await api.add(image);
    await api.add(file);

    const all = await api.page();
    expect(all.total).toBe(3);
    expect(all.items.map((item) => [item.elemType, item.summary])).toEqual([
      [6, 'plan.pdf'],
      [3, '图片'],
      [1, '明天见'],
    ]);
    expect(all.items[2]).toMatchObject({ id: added.id, textContent: '明天见\n带上伞', fromName: 'Bob', msgTime: 1_700_000_000 });
    expect(all.items[2]!.createTimeMs).toBeGreaterThan(0);

    expect((await api.page({ elemType: 3 })).items.map((item) => item.msgKey)).toEqual(['m-image']);
    expect((await api.page({ keyword: ' 带上伞 ' })).items.map((item) => item.msgKey)).toEqual(['m-text']);
    expect(new URL(seen.at(-1)!.url).searchParams.toString()).toBe('pageNum=1&pageSize=20&keyword=%E5%B8%A6%E4%B8%8A%E4%BC%9E');
    await api.page({ pageNum: 'x' as never, pageSize: 0, keyword: '  ' });
    expect(new URL(seen.at(-1)!.url).searchParams.toString()).toBe('pageNum=1&pageSize=20');
  });

  it('reports a failed copy, retries it and deletes favorites', async () => {
    const { api } = await favoritesOfAlice();
    const { id: fileId } = await api.add(file);
    const { id: imageId } = await api.add(image);
    const failed = (await api.page({ elemType: 6 })).items[0]!;
    expect([failed.transferStatus, failed.transferFailReason, favoriteTransferLabel(failed), canRetryFavoriteTransfer(failed)]).toEqual(['2', '源文件地址无效', '转存失败', true]);
    await expect(api.retryTransfer(imageId)).rejects.toThrow('该收藏无需重试');
    expect(failFavoriteTransfer(server().world, imageId, '源文件已过期')).toBe(true);
    await api.retryTransfer(imageId);
    expect((await api.page({ elemType: 3 })).items[0]!.transferStatus).toBe('1');

    await api.delete(fileId);
    await expect(api.delete(fileId)).rejects.toThrow('收藏不存在');
    expect((await api.page()).total).toBe(1);
  });
});

describe('FavoritesApi rules of its own', () => {
  function canned(envelope: unknown) {
    const paths: string[] = [];
    const answer = async (path: string) => {
      paths.push(path);
      return { data: envelope } as never;
    };
    return { api: createFavoritesApi({ get: answer, post: answer, delete: answer }), paths };
  }

  it('makes no request for empty ids and puts an id into one path segment', async () => {
    const { api, paths } = canned({ code: 200 });
    await api.delete('  ');
    await api.retryTransfer('');
    expect(paths).toEqual([]);
    await api.delete('7/../8');
    await api.retryTransfer('9?x');
    expect(paths).toEqual(['/app/favorite/7%2F..%2F8', '/app/favorite/9%3Fx/retryTransfer']);
  });

  it.each([
    [{ code: 200, data: [] }, { id: '', duplicated: false }],
    [{ code: 0, data: { id: 12, duplicated: ' true ' } }, { id: '12', duplicated: true }],
  ])('reads an add answer %j', async (envelope, result) => {
    expect(await canned(envelope).api.add(text)).toEqual(result);
  });

  it('fails a page whose data is no object, and an envelope with a blank message by its own text', async () => {
    await expect(canned({ code: 200, data: [] }).api.page()).rejects.toThrow('收藏列表返回格式异常');
    await expect(canned({ code: 500, msg: ' ' }).api.add(text)).rejects.toThrow('收藏失败');
  });

  it.each([
    ['duration', '', null],
    ['duration', 'abc', 0],
    ['duration', '12s', 12],
    ['latitude', 'north', null],
    ['latitude', '31.2', 31.2],
  ])('reads %s %j as %j', (field, value, expected) => {
    expect(normalizeFavoriteItem({ [field]: value })[field as 'duration']).toBe(expected);
  });

  it('gives text and place favorites no transfer label, whatever the status says', () => {
    expect([1, 7, 2].map((elemType) => favoriteTransferLabel({ elemType, transferStatus: '2' }))).toEqual(['', '', '']);
  });
});
