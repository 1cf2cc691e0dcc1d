// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createUserSearchApi } from './userSearchApi';
import { createVoipPushApi } from './voipPushApi';

function client(answer: unknown) {
  const requests: { path: string; body?: unknown; params?: unknown }[] = [];
  return {
    requests,
    get: async (path: string, options?: { params?: unknown }) => {
      requests.push({ path, params: options?.params });
      return { data: answer } as never;
    },
    post: async (path: string, body?: unknown) => {
      requests.push({ path, body });
      return { data: answer } as never;
    },
  };
}

describe('user search', () => {
  it.each([
    { data: { enabledFields: ['Phone', 'qq'], resolveMode: ' MANUAL ' }, expected: { enabledFields: ['phone'], resolveMode: 'manual' } },
    { data: { enabledFields: ['qq'] }, expected: { enabledFields: ['username'], resolveMode: 'auto' } },
    { data: [], expected: { enabledFields: ['username'], resolveMode: 'auto' } },
  ])('reads the search policy $data', async ({ data, expected }) => {
    await expect(createUserSearchApi({ client: client({ code: 200, msg: '', data }) }).getSearchPolicy()).resolves.toEqual(expected);
  });

  it('fails with its own text on a blank message, and sends no lookup without a value', async () => {
    await expect(createUserSearchApi({ client: client({ code: 500, msg: ' ' }) }).getSearchPolicy()).rejects.toThrow('加载搜索策略失败');
    const fake = client({ code: 200, data: {} });
    await expect(createUserSearchApi({ client: fake }).query({ type: 'phone' })).resolves.toBeNull();
    expect(fake.requests).toEqual([]);
  });

  it('prefers the snake_case spelling and reads leading digits of a number', async () => {
    const data = { id: ' 7 ', call_sound_key: 'sound_3', callSoundKey: 'sound_5', user_level: '12级', vip_level: 'abc' };
    const profile = await createUserSearchApi({ client: client({ code: 0, data }) }).query({ id: '7' });
    expect(profile).toMatchObject({ id: '7', callSoundKey: 'sound_3', userLevel: 12 });
    expect(profile).not.toHaveProperty('vipLevel');
  });
});

describe('VoIP push', () => {
  it('sends integer ids, a null group for one-to-one calls, and answers the pushed id', async () => {
    const fake = client({ code: 200, data: { callId: ' push-1 ' } });
    await expect(createVoipPushApi({ client: fake }).inviteVoipPush({ toUserIds: [' 10002 ', ''], callType: 'video', callId: 'vk_1' })).resolves.toBe('push-1');
    expect(fake.requests[0]).toEqual({ path: '/app/call/voip/invite', body: { toUserIds: [10002n], callType: 'video', groupId: null, callId: 'vk_1' } });
  });

  it.each([
    { name: 'data as a list', answer: { code: 200, data: [] } },
    { name: 'a blank pushed id', answer: { code: 200, data: { callId: ' ' } } },
  ])('answers null for $name', async ({ answer }) => {
    await expect(createVoipPushApi({ client: client(answer) }).inviteVoipPush({ toUserIds: ['1'], callType: 'audio' })).resolves.toBeNull();
  });

  it('sends nothing without targets or call id', async () => {
    const fake = client({ code: 200 });
    const api = createVoipPushApi({ client: fake });
    await expect(api.inviteVoipPush({ toUserIds: [' '], callType: 'audio' })).resolves.toBeNull();
    await api.cancelVoipPush({ callId: ' ', toUserIds: ['1'] });
    expect(fake.requests).toEqual([]);
    await expect(createVoipPushApi({ client: client({ code: '500', msg: '' }) }).cancelVoipPush({ callId: 'c', toUserIds: ['1'] })).rejects.toThrow('取消来电推送失败');
  });
});
