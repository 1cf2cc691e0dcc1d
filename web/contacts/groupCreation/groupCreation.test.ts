// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { createGroupCreation, CONVERSATION_TRIES, type GroupCreationDeps } from './groupCreation';

function setup(overrides: Partial<{ conversationAfter: number; register: () => Promise<unknown>; destroy: () => Promise<void>; dismiss: () => Promise<void>; afterCreated: () => Promise<void> }> = {}) {
  let lookups = 0;
  let created = 0;
  const deps = {
    im: {
      createGroup: vi.fn(async () => `@TGS#${++created}`),
      getConversation: vi.fn(async () => (++lookups > (overrides.conversationAfter ?? 0) ? ({ conversationID: 'x' } as never) : null)),
      sendGroupCreateMessage: vi.fn(async () => undefined),
      getMyProfileBasic: vi.fn(async () => ({ userId: 'me', nick: 'Alice', avatar: '' })),
      dismissGroup: vi.fn(overrides.dismiss ?? (async () => undefined)),
      sessionEpoch: 1,
    },
    registry: {
      checkCanCreate: vi.fn(async () => undefined),
      register: vi.fn(overrides.register ?? (async () => null)),
      destroy: vi.fn(overrides.destroy ?? (async () => undefined)),
    },
    upload: vi.fn(async (file: File) => ({ url: `https://cdn.test/${file.name}`, fileName: file.name, ossId: '1234567890123456789' })),
    drawAvatar: vi.fn(async (_titles: string[]) => new File(['png'], 'group-avatar.png', { type: 'image/png' })),
    friends: () => [{ userId: 'b', remark: '老B' }, { userId: 'c', nick: 'Carol' }],
    afterCreated: vi.fn(overrides.afterCreated ?? (async () => undefined)),
    wait: vi.fn(async () => undefined),
    log: vi.fn(),
  };
  return { deps, flow: createGroupCreation(deps as unknown as GroupCreationDeps) };
}

const REQUEST = { groupType: 'Community' as const, groupName: '群聊', memberIds: [' b ', 'c', 'b', ''] };

describe('group creation', () => {
  it('creates, posts the notice, registers with the upload id and shows the group', async () => {
    const { deps, flow } = setup();
    expect(await flow.create(REQUEST)).toBe('@TGS#1');
    expect(deps.drawAvatar).toHaveBeenCalledWith(['Alice', '老B', 'Carol']);
    expect(deps.im.createGroup).toHaveBeenCalledWith({ groupType: 'Community', groupName: '群聊', faceUrl: 'https://cdn.test/group-avatar.png', memberUserIDs: ['b', 'c'] });
    expect(deps.im.sendGroupCreateMessage).toHaveBeenCalledWith({ groupID: '@TGS#1', groupType: 'Community', opUser: 'Alice' });
    expect(deps.registry.register).toHaveBeenCalledWith({ imGroupId: '@TGS#1', groupType: 'Community', groupName: '群聊', faceUrl: 'https://cdn.test/group-avatar.png', faceOssId: '1234567890123456789' });
    expect(deps.afterCreated).toHaveBeenCalledWith('@TGS#1');
  });

  type Setup = ReturnType<typeof setup>['deps'];
  it.each([
    ['its avatar goes up', (deps: Setup) => deps.upload, { url: 'https://cdn.test/a.png', fileName: 'a.png', ossId: '1' }, (deps: Setup) => deps.im.createGroup],
    ['the chat service creates it', (deps: Setup) => deps.im.createGroup, '@TGS#9', (deps: Setup) => deps.im.sendGroupCreateMessage],
  ] as const)('a group whose creator signs out while %s takes no further step as the next account', async (_case, heldStep, answered, nextStep) => {
    const { deps, flow } = setup();
    let answer: () => void = () => undefined;
    const held = heldStep(deps) as unknown as ReturnType<typeof vi.fn>;
    held.mockImplementationOnce(() => new Promise((resolve) => (answer = () => resolve(answered))));
    const refused = expect(flow.create(REQUEST)).rejects.toThrow('账号已退出，建群已终止');
    await vi.waitFor(() => expect(held).toHaveBeenCalledOnce());
    deps.im.sessionEpoch = 2;
    answer();
    await refused;
    expect(nextStep(deps)).not.toHaveBeenCalled();
    expect(deps.registry.register).not.toHaveBeenCalled();
  });

  it('refuses fewer than two distinct members before anything is asked', async () => {
    const { deps, flow } = setup();
    await expect(flow.create({ ...REQUEST, memberIds: ['b', ' b '] })).rejects.toThrow('至少选择 2 位好友');
    expect(deps.registry.checkCanCreate).not.toHaveBeenCalled();
  });

  it.each([
    ['a moment later', 2, 2],
    ['never', CONVERSATION_TRIES + 10, CONVERSATION_TRIES - 1],
  ])('registers a group whose conversation appears %s', async (_case, conversationAfter, waits) => {
    const { deps, flow } = setup({ conversationAfter });
    expect(await flow.create(REQUEST)).toBe('@TGS#1');
    expect(deps.wait).toHaveBeenCalledTimes(waits);
    expect(deps.registry.register).toHaveBeenCalledTimes(1);
  });

  it('destroys a group the registry refuses and names the refusal', async () => {
    const { deps, flow } = setup({ register: async () => Promise.reject(new Error('群号已用完')) });
    await expect(flow.create(REQUEST)).rejects.toThrow('业务端登记失败，建群已终止：群号已用完');
    expect(deps.registry.destroy).toHaveBeenCalledWith('@TGS#1');
    expect(deps.afterCreated).not.toHaveBeenCalled();
  });

  it('dissolves the chat group when the registry cannot destroy it', async () => {
    const { deps, flow } = setup({ register: async () => Promise.reject(new Error('群号已用完')), destroy: async () => Promise.reject(new Error('网络错误')) });
    await expect(flow.create(REQUEST)).rejects.toThrow('业务端登记失败，建群已终止：群号已用完');
    expect(deps.im.dismissGroup).toHaveBeenCalledWith('@TGS#1');
    await expect(flow.create(REQUEST)).rejects.toThrow();
    expect(deps.im.createGroup).toHaveBeenCalledTimes(2);
  });

  it('a retry after a registration that could not be undone at all registers the same group', async () => {
    const register = vi.fn().mockRejectedValueOnce({}).mockResolvedValue(null);
    const { deps, flow } = setup({ register, destroy: async () => Promise.reject(new Error('网络错误')), dismiss: async () => Promise.reject(new Error('网络错误')) });
    await expect(flow.create(REQUEST)).rejects.toThrow('业务端登记失败，建群已终止：未知错误');
    expect(await flow.create(REQUEST)).toBe('@TGS#1');
    expect(deps.im.createGroup).toHaveBeenCalledTimes(1);
    expect(deps.registry.register).toHaveBeenCalledTimes(2);
  });

  it('counts a registered group as created when showing it fails', async () => {
    const { deps, flow } = setup({ afterCreated: async () => Promise.reject(new Error('reload failed')) });
    expect(await flow.create(REQUEST)).toBe('@TGS#1');
    expect(deps.log).toHaveBeenCalledWith('[groupCreation] reload or open of the new group failed', expect.any(Error));
  });
});
