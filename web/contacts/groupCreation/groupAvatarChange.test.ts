// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { changeGroupAvatar, MISSING_OSS_ID_TEXT } from './groupAvatarChange';

function deps(syncFails = false) {
  const order: string[] = [];
  return {
    order,
    deps: {
      im: {
        updateGroupProfile: vi.fn(async () => void order.push('chat')),
        notifyGroupProfileUpdated: vi.fn(() => void order.push('notify')),
      },
      registry: {
        syncProfile: vi.fn(async () => {
          order.push('registry');
          if (syncFails) throw new Error('同步群资料失败');
        }),
      },
    },
  };
}

describe('changeGroupAvatar', () => {
  it('writes the chat avatar, registers the storage id, then tells the views', async () => {
    const { deps: services, order } = deps();
    await changeGroupAvatar(services, { groupId: ' g1 ', url: 'https://cdn.test/a.jpg', ossId: ' 1234567890123456789 ' });
    expect(services.im.updateGroupProfile).toHaveBeenCalledWith({ groupID: 'g1', avatar: 'https://cdn.test/a.jpg' });
    expect(services.registry.syncProfile).toHaveBeenCalledWith({ imGroupId: 'g1', faceOssId: '1234567890123456789' });
    expect(order).toEqual(['chat', 'registry', 'notify']);
  });

  it('tells the views of the written chat avatar even when the registry refuses, and still fails', async () => {
    const { deps: services, order } = deps(true);
    await expect(changeGroupAvatar(services, { groupId: 'g1', url: 'https://cdn.test/a.jpg', ossId: '7' })).rejects.toThrow('同步群资料失败');
    expect(order).toEqual(['chat', 'registry', 'notify']);
  });

  it('changes nothing for an entry without a storage id', async () => {
    const { deps: services, order } = deps();
    await expect(changeGroupAvatar(services, { groupId: 'g1', url: 'https://cdn.test/a.jpg', ossId: ' ' })).rejects.toThrow(MISSING_OSS_ID_TEXT);
    expect(order).toEqual([]);
  });
});
