// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { createConversationMuteService, createConversationNotifyApi, toBusinessConversationId, type ConversationMuteTarget } from './conversationMute';

function muteKit(options: { chatFails?: boolean; backendCode?: unknown } = {}) {
  let clock = 10_000;
  const put = vi.fn(async (_path: string, _body?: unknown) => ({ data: { code: options.backendCode ?? 200, msg: '' } }));
  const notify = createConversationNotifyApi({ put } as never);
  const im = {
    setConversationMuted: vi.fn(async () => {
      if (options.chatFails) throw new Error('设置免打扰失败');
    }),
  };
  const service = createConversationMuteService({ im, notify, now: () => clock });
  return { service, im, put, advance: (ms: number) => (clock += ms), now: () => clock };
}

describe('conversation do-not-disturb', () => {
  it.each<[string, ConversationMuteTarget, string]>([
    ['a group', { conversationId: ' GROUPteam ', kind: 'group' }, 'group_team'],
    ['a group in any letter case', { conversationId: 'group@TGS#1', kind: 'group' }, 'group_@TGS#1'],
    ['a group id without its prefix', { conversationId: 'team', kind: 'group' }, ''],
    ['a bare group prefix', { conversationId: 'GROUP ', kind: 'group' }, ''],
    ['a peer by user id', { conversationId: 'C2Cbob', kind: 'c2c', userId: ' bob ' }, 'c2c_bob'],
    ['a peer given an empty user id', { conversationId: 'C2Cbob', kind: 'c2c', userId: '' }, ''],
    ['a peer by conversation id', { conversationId: 'c2c@bob', kind: 'c2c' }, 'c2c_bob'],
  ])('business id of %s', (_case, target, expected) => {
    expect(toBusinessConversationId(target)).toBe(expected);
  });

  it('changes the chat service first, then tells the backend without waiting', async () => {
    const kit = muteKit();
    await kit.service.setMuted({ conversationId: 'C2Cbob', kind: 'c2c', userId: 'bob' }, true);
    expect(kit.im.setConversationMuted).toHaveBeenCalledWith({ conversationId: 'C2Cbob', kind: 'c2c', userId: 'bob' }, true);
    expect(kit.put).toHaveBeenCalledWith('/app/user/notification/conversation', { conversationId: 'c2c_bob', muted: true, muteForever: true });
  });

  it('changes only the chat service when no business id can be formed, and ignores a refused backend call', async () => {
    const kit = muteKit({ backendCode: 500 });
    await kit.service.setMuted({ conversationId: 'team', kind: 'group' }, false);
    expect(kit.im.setConversationMuted).toHaveBeenCalled();
    expect(kit.put).not.toHaveBeenCalled();
    await expect(kit.service.setMuted({ conversationId: 'GROUPteam', kind: 'group' }, false)).resolves.toBeUndefined();
    expect(kit.put).toHaveBeenCalledTimes(1);
  });

  it('fails with the chat error and tells the backend nothing, but stays quiet all the same', async () => {
    const kit = muteKit({ chatFails: true });
    await expect(kit.service.setMuted({ conversationId: 'GROUPteam', kind: 'group' }, true)).rejects.toThrow('设置免打扰失败');
    expect(kit.put).not.toHaveBeenCalled();
    expect(kit.service.shouldSuppressTransientAttention()).toBe(true);
  });

  it('keeps attention quiet until 1800 ms after the latest change', async () => {
    const kit = muteKit();
    expect(kit.service.shouldSuppressTransientAttention()).toBe(false);
    await kit.service.setMuted({ conversationId: 'C2Cbob', kind: 'c2c', userId: 'bob' }, true);
    kit.advance(1000);
    await kit.service.setMuted({ conversationId: 'C2Cbob', kind: 'c2c', userId: 'bob' }, false);
    kit.advance(1799);
    expect(kit.service.shouldSuppressTransientAttention()).toBe(true);
    kit.advance(1);
    expect(kit.service.shouldSuppressTransientAttention()).toBe(false);
    kit.service.suppressTransientAttention(-50);
    expect(kit.service.shouldSuppressTransientAttention()).toBe(false);
  });

  it('reads the backend envelope: text codes count, a refusal carries its message', async () => {
    const put = vi.fn().mockResolvedValueOnce({ data: { code: '0' } }).mockResolvedValueOnce({ data: { code: 403, msg: '无权限' } }).mockResolvedValueOnce({ data: {} });
    const api = createConversationNotifyApi({ put } as never);
    await expect(api.setMuted('c2c_bob', true)).resolves.toBeUndefined();
    await expect(api.setMuted('c2c_bob', true)).rejects.toThrow('无权限');
    await expect(api.setMuted('c2c_bob', true)).rejects.toThrow('更新会话免打扰失败');
    await api.setMuted('  ', true);
    expect(put).toHaveBeenCalledTimes(3);
  });
});
