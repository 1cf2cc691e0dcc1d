// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { StorageKeys } from '../../shell/storage/storageKeys';
import { browserStorage } from '../../test-support/memoryStorage';
import { createDefaultAvatarApi, DEFAULT_AVATAR_CACHE_MS } from './defaultAvatarApi';
import { useAvatarPicker, type AvatarPickerDeps } from './useAvatarPicker';

describe('default avatars', () => {
  function api(answers: unknown[]) {
    let clock = 0;
    const client = { get: vi.fn(async () => ({ data: answers.shift() })) };
    return { avatars: createDefaultAvatarApi(client as never, () => clock), client, advance: (ms: number) => (clock += ms) };
  }

  it('sorts by sort with a missing one as 0, drops entries without url and serves 600 s from memory', async () => {
    const list = [{ id: 1, url: 'c', sort: 3, ossId: ' o3 ' }, { id: 2, url: 'none' }, { id: 3, url: 'a', sort: '1' }, { id: 4, url: ' ' }, 'junk'];
    const { avatars, client, advance } = api([{ code: 200, data: list }, { code: 200, data: [] }]);
    expect((await avatars.fetch()).map((entry) => entry.url)).toEqual(['none', 'a', 'c']);
    advance(DEFAULT_AVATAR_CACHE_MS - 1);
    const copy = await avatars.fetch();
    copy[0]!.url = 'changed';
    expect((await avatars.fetch())[0]?.url).toBe('none');
    expect(client.get).toHaveBeenCalledOnce();
    advance(1);
    expect(await avatars.fetch()).toEqual([]);
    expect(client.get).toHaveBeenCalledTimes(2);
  });

  it('a failure is not kept: the next fetch asks again', async () => {
    const { avatars, client } = api([{ code: 500, msg: '' }, { code: '0', data: [{ url: 'x' }] }]);
    await expect(avatars.fetch()).rejects.toThrow('');
    expect(await avatars.fetch()).toEqual([{ id: '', url: 'x' }]);
    expect(client.get).toHaveBeenCalledTimes(2);
  });
});

describe('avatar picker', () => {
  function setup(options: { chatFails?: Error; cached?: Record<string, unknown> } = {}) {
    const storage = browserStorage();
    if (options.cached) storage.set(StorageKeys.userInfoCache, JSON.stringify(options.cached));
    const order: string[] = [];
    const deps: AvatarPickerDeps = {
      storage,
      fetchDefaults: async () => [],
      readOwnProfile: async () => null,
      updateChat: vi.fn(async (payload) => {
        order.push(`chat ${payload.avatar}`);
        if (options.chatFails) throw options.chatFails;
      }),
      updateProfile: vi.fn(async (input) => void order.push(`business ${input.avatarOssId}`)),
      uploadFile: vi.fn(async () => ({ url: 'https://cdn/up.jpg', fileName: 'up.jpg', ossId: 'oss-up' })),
      refreshUserInfoAndBroadcast: vi.fn(async () => void order.push('refresh')),
      toast: { success: vi.fn(), error: vi.fn() },
    };
    return { picker: useAvatarPicker(deps), deps, order };
  }

  it('a default avatar goes to the chat profile as its url and to the business record as its storage id', async () => {
    const { picker, order } = setup();
    expect(await picker.chooseDefault({ url: ' https://cdn/d.jpg ', ossId: 'oss-d' })).toBe(true);
    expect(order).toEqual(['chat https://cdn/d.jpg', 'business oss-d', 'refresh']);
    expect(picker.current.avatarUrl).toBe('https://cdn/d.jpg');
  });

  it('an avatar without storage id refuses to be chosen', async () => {
    const { picker, order, deps } = setup();
    expect(await picker.chooseDefault({ url: 'https://cdn/d.jpg' })).toBe(false);
    expect(order).toEqual([]);
    expect(deps.toast.error).toHaveBeenCalledWith('默认头像资源缺少 OSS ID，无法同步到业务资料');
  });

  it('a refusal of the main window is shown and the business record stays as it was', async () => {
    const { picker, order, deps } = setup({ chatFails: new Error('IM未登录，请先在主窗口完成登录') });
    expect(await picker.uploadCropped(new Blob(['x']))).toBe(false);
    expect(order).toEqual(['chat https://cdn/up.jpg']);
    expect(deps.toast.error).toHaveBeenCalledWith('IM未登录，请先在主窗口完成登录');
    expect(picker.busy.value).toBe(false);
  });

  it.each([
    { cached: undefined, initials: 'VK' },
    { cached: { nickname: '', name: 'bob' }, initials: 'VK' },
    { cached: { name: 'bob', avatar: 'https://cdn/a.jpg' }, initials: 'B' },
  ])('cached info $cached shows $initials', async ({ cached, initials }) => {
    const { picker } = setup(cached ? { cached } : {});
    await picker.loadCurrent();
    expect(picker.current.initials).toBe(initials);
  });
});
