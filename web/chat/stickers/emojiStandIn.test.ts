// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { signIn, TEST_CLIENT_ID, useStandInServer } from '../../test-support/standIn';
import { EmojiApiService, type EmojiHttp } from './emojiApi';

const server = useStandInServer();

async function signedInApi(): Promise<EmojiApiService> {
  const { access_token: token } = await signIn(server());
  const send = (method: string) => async (path: string) => {
    const response = await fetch(`${server().url}${path}`, { method, headers: { Authorization: `Bearer ${token}`, clientid: TEST_CLIENT_ID } });
    return { data: (await response.json()) as unknown };
  };
  const http: EmojiHttp = { get: send('GET'), post: send('POST'), delete: send('DELETE') };
  const storage = new Map<string, string>([['active_user_id', 'alice']]);
  return new EmojiApiService({
    http,
    storage: { get: (k) => storage.get(k) ?? null, set: (k, v) => void storage.set(k, v), remove: (k) => void storage.delete(k), keys: () => [...storage.keys()] },
    now: () => Date.now(),
  });
}

describe('sticker service against the stand-in', { timeout: 20_000 }, () => {
  it('buys a pack, which then shows in the tabs and the panel, and can leave the panel again', async () => {
    const api = await signedInApi();
    const packs = await api.fetchStorePacks();
    expect(packs.map((pack) => [pack.id, pack.purchased, pack.addedToPanel])).toEqual([
      ['cats', true, true],
      ['office', false, false],
      ['seasons', false, false],
    ]);
    await expect(api.addPanelPack('office')).rejects.toThrow('请先购买该表情包');
    await api.purchasePack('office');
    expect((await api.fetchTabs()).filter((tab) => tab.type === 'pack').map((tab) => tab.packId)).toEqual(['cats', 'office']);
    await api.removePanelPack('office');
    expect((await api.fetchMyPanelPacks()).map((pack) => pack.id)).toEqual(['cats']);
    expect((await api.fetchStorePacks()).find((pack) => pack.id === 'office')).toMatchObject({ purchased: true, addedToPanel: false });
  });

  it('serves pack details, single assets and their pictures', async () => {
    const api = await signedInApi();
    const stickers = await api.fetchPackStickers('seasons');
    expect(stickers).toHaveLength(40);
    const asset = await api.fetchAsset(stickers[0]!.id);
    expect(asset).toEqual(stickers[0]);
    const picture = await fetch(asset.url);
    expect(picture.headers.get('content-type')).toBe('image/png');
    await expect(api.fetchPackDetail('nope')).rejects.toThrow('表情包不存在');
    expect((await api.fetchFavorites()).map((favorite) => favorite.id)).toEqual(['cats-02', 'cats-05']);
  });
});
