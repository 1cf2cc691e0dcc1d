// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { createPrivacyApi } from './privacyApi';

function apiAnswering(envelope: unknown) {
  const client = { get: vi.fn(async () => ({ data: envelope })), put: vi.fn(async () => ({ data: envelope })) };
  return { api: createPrivacyApi(client as never), client };
}

describe('privacy API', () => {
  it('sends the friend-adding rule as the chat service names it and the days as text', async () => {
    const { api, client } = apiAnswering({ code: '200', msg: '' });
    await api.updateFriendAllowType(2);
    await api.updateMomentsVisibleDays(30);
    expect(client.put.mock.calls).toEqual([
      ['/app/user/privacy/friendAllowType', { allowType: 'AllowType_Type_DenyAny' }],
      ['/app/moments/setting', { visibleDays: '30' }],
    ]);
  });

  it.each([
    { data: { visibleDays: '7' }, days: 7 },
    { data: { visibleDays: 30 }, days: 30 },
    { data: { visibleDays: 14 }, days: 0 },
    { data: null, days: 0 },
  ])('reads the visibility $data as $days', async ({ data, days }) => {
    expect(await apiAnswering({ code: 0, data }).api.getMomentsVisibleDays()).toBe(days);
  });

  it.each([
    { envelope: { code: 500, msg: '  ' }, message: '更新朋友圈可见时长失败' },
    { envelope: { code: 500, msg: '权限不足' }, message: '权限不足' },
    { envelope: { msg: 'no code' }, message: 'no code' },
  ])('a refused change throws $message', async ({ envelope, message }) => {
    await expect(apiAnswering(envelope).api.updateMomentsVisibleDays(7)).rejects.toThrow(new Error(message));
  });
});
