// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { StorageKeys } from '../../shell/storage/storageKeys';
import { browserStorage } from '../../test-support/memoryStorage';
import { useProfileEdit, type ProfileEditDeps } from './useProfileEdit';

function setup(options: { cached?: Record<string, unknown>; chatFails?: Error; businessFails?: Error; chatProfile?: Awaited<ReturnType<ProfileEditDeps['chat']['readOwnProfile']>> } = {}) {
  const storage = browserStorage();
  if (options.cached) storage.set(StorageKeys.userInfoCache, JSON.stringify(options.cached));
  const order: string[] = [];
  const deps: ProfileEditDeps = {
    storage,
    chat: {
      readOwnProfile: async () => options.chatProfile ?? null,
      readAvatar: async () => '',
      update: vi.fn(async () => {
        order.push('chat');
        if (options.chatFails) throw options.chatFails;
      }),
    },
    updateProfile: vi.fn(async () => {
      order.push('business');
      if (options.businessFails) throw options.businessFails;
      return {};
    }),
    uploadFile: vi.fn(async () => ({ url: 'https://cdn.velm.test/cover.jpg', fileName: 'c.jpg', ossId: 'oss-cover' })),
    broadcast: vi.fn(async () => undefined),
    refreshUserInfoAndBroadcast: vi.fn(async () => void order.push('refresh')),
    toast: { success: vi.fn(), error: vi.fn() },
  };
  return { profile: useProfileEdit(deps), deps, storage, order };
}

describe('profile edit window', () => {
  it('fills the form from the cached user info', async () => {
    const { profile } = setup({ cached: { username: 'alice', id: 7, nickname: '爱丽丝', bio: '嗨', birthday: '20000101', sex: '1', gender: 'male', province: '浙江', profile_card_cover: 'https://cdn/c.jpg', avatarUrl: 'https://cdn/a.jpg' } });
    await profile.load();
    expect(profile.form).toMatchObject({ nickname: '爱丽丝', signature: '嗨', birthday: '2000-01-01', gender: 2, province: '浙江' });
    expect(profile.identity).toMatchObject({ displayName: '爱丽丝', coverUrl: 'https://cdn/c.jpg', avatarUrl: 'https://cdn/a.jpg' });
    expect(profile.accountLine()).toBe('Velm · ID: alice');
    expect(profile.flags.loading).toBe(false);
  });

  it('in the browser build the chat profile wins where it has values', async () => {
    const { profile } = setup({ cached: { nickname: '旧名', id: 3 }, chatProfile: { userId: 'u3', nick: '新名', avatar: 'https://cdn/n.jpg', gender: 1, signature: '', birthday: '19900506', location: '' } });
    await profile.load();
    expect(profile.form).toMatchObject({ nickname: '新名', gender: 1, birthday: '1990-05-06' });
    expect(profile.identity.displayName).toBe('新名');
  });

  it('saves the chat profile, then the business record, then re-reads and announces', async () => {
    const { profile, order, deps } = setup();
    await profile.load();
    expect(await profile.save()).toBe(true);
    expect(order).toEqual(['chat', 'business', 'refresh']);
    expect(deps.toast.success).toHaveBeenCalledWith('资料已更新');
    expect(profile.accountLine()).toBe('未绑定');
  });

  it('a main window that is not signed in stops the save before the business record', async () => {
    const { profile, order, deps } = setup({ chatFails: new Error('IM未登录，请先在主窗口完成登录') });
    await profile.load();
    expect(await profile.save()).toBe(false);
    expect(order).toEqual(['chat']);
    expect(deps.toast.error).toHaveBeenCalledWith('IM未登录，请先在主窗口完成登录');
  });

  it('a business record that fails puts the chat profile back as loaded and keeps the typed values in the form', async () => {
    const { profile, order, deps } = setup({ cached: { nickname: '旧名', bio: '旧签名' }, businessFails: new Error('服务器开小差了') });
    await profile.load();
    Object.assign(profile.form, { nickname: '新名', signature: '' });
    expect(await profile.save()).toBe(false);
    expect(order).toEqual(['chat', 'business', 'chat']);
    const written = vi.mocked(deps.chat.update).mock.calls.map(([payload]) => ({ nick: payload.nick, selfSignature: payload.selfSignature }));
    expect(written).toEqual([{ nick: '新名', selfSignature: '' }, { nick: '旧名', selfSignature: '旧签名' }]);
    expect(deps.toast.error).toHaveBeenCalledWith('服务器开小差了');
    expect(profile.form).toMatchObject({ nickname: '新名', signature: '' });
  });

  it('a cover upload is saved at once, patches the cache and is sent again with the next save', async () => {
    const { profile, deps, storage } = setup({ cached: { nickname: 'a' }, businessFails: undefined });
    await profile.load();
    await profile.uploadCover(new Blob(['x']));
    expect(deps.updateProfile).toHaveBeenCalledWith({ profileCardCoverOssId: 'oss-cover' });
    expect(JSON.parse(storage.get(StorageKeys.userInfoCache) ?? '')).toMatchObject({ profileCardCover: 'https://cdn.velm.test/cover.jpg', profile_card_cover_oss_id: 'oss-cover' });
    expect(deps.broadcast).toHaveBeenCalledWith({ userInfo: expect.objectContaining({ profileCardCoverOssID: 'oss-cover' }) });
    await profile.save();
    expect(vi.mocked(deps.updateProfile).mock.calls.at(-1)?.[0]).toMatchObject({ profileCardCoverOssId: 'oss-cover' });
  });

  it('an avatar announced by the picker window shows here', async () => {
    const { profile } = setup();
    await profile.applyProfileNotice({ userInfo: { avatar: '', avatarUrl: 'https://cdn/new.jpg' } });
    expect(profile.identity.avatarUrl).toBe('');
    await profile.applyProfileNotice({ userInfo: { avatarUrl: 'https://cdn/new.jpg' } });
    expect(profile.identity.avatarUrl).toBe('https://cdn/new.jpg');
  });
});
