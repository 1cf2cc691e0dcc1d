import { afterEach, describe, expect, it, vi } from 'vitest';
import { homeKit } from '../../test-support/homeKit';
import { useGroupCreation } from './useGroupCreation';

let dispose: (() => void) | null = null;
afterEach(() => {
  dispose?.();
  dispose = null;
});

function creationKit(options: { canCreate?: boolean; register?: () => Promise<unknown> } = {}) {
  const kit = homeKit();
  dispose = kit.dispose;
  kit.state.canCreateGroup = options.canCreate ?? true;
  kit.state.friendRows = [{ id: 'bob', userId: 'bob', remark: '', nick: '', name: 'Bob', statusText: '', signature: '', online: false, avatar: '' }];
  const services = {
    im: {
      createGroup: vi.fn(async () => '@TGS#9'),
      getConversation: vi.fn(async () => ({ id: 'GROUP@TGS#9' }) as never),
      sendGroupCreateMessage: vi.fn(async () => undefined),
      getMyProfileBasic: vi.fn(async () => null),
      dismissGroup: vi.fn(async () => undefined),
    },
    registry: { checkCanCreate: vi.fn(async () => undefined), register: vi.fn(options.register ?? (async () => null)), destroy: vi.fn(async () => undefined) },
    upload: vi.fn(async () => ({ url: 'https://cdn.test/a.png', fileName: 'a.png', ossId: '7' })),
    drawAvatar: vi.fn(async () => new File(['png'], 'group-avatar.png', { type: 'image/png' })),
    log: vi.fn(),
  };
  const openConversation = vi.fn(async () => undefined);
  vi.spyOn(kit.lists, 'loadGroups').mockImplementation(async () => undefined);
  const creation = useGroupCreation(kit.ctx, { openConversation }, kit.lists, services as never);
  return { kit, services, creation, openConversation };
}

describe('group creation from the main window', () => {
  it('tells an account without the right and keeps the dialog closed', () => {
    const { kit, creation } = creationKit({ canCreate: false });
    creation.handleToolbarAction('create-group');
    expect(kit.toast.info).toHaveBeenCalledWith('当前账号暂无发起群聊权限');
    expect(kit.state.createGroupDialogOpen).toBe(false);
  });

  it('warns before any call when fewer than two friends are chosen', async () => {
    const { kit, creation, services } = creationKit();
    await creation.createGroupFromDialog({ groupType: 'Work', groupName: '', memberIds: ['bob', '  '] });
    expect(kit.toast.warning).toHaveBeenCalledWith('至少选择 2 位好友');
    expect(services.registry.checkCanCreate).not.toHaveBeenCalled();
  });

  it('creates an unnamed group as "群聊", titles unknown members by their id, then opens it', async () => {
    const { kit, creation, services, openConversation } = creationKit();
    creation.handleToolbarAction('create-group');
    await creation.createGroupFromDialog({ groupType: 'Work', groupName: '  ', memberIds: ['bob', 'zed'] });
    expect(services.drawAvatar).toHaveBeenCalledWith(['我', 'Bob', 'zed']);
    expect(services.im.createGroup).toHaveBeenCalledWith(expect.objectContaining({ groupName: '群聊', memberUserIDs: ['bob', 'zed'] }));
    expect(openConversation).toHaveBeenCalledWith('GROUP@TGS#9');
    expect(kit.state).toMatchObject({ createGroupDialogOpen: false, createGroupSubmitting: false, activeTab: 'chats' });
    expect(kit.toast.success).toHaveBeenCalledWith('群聊创建成功');
  });

  it('leaves the dialog open with the reason when the registry refuses the group', async () => {
    const { kit, creation, services } = creationKit({ register: async () => Promise.reject(new Error('群号已用完')) });
    creation.openCreateGroupDialog();
    await creation.createGroupFromDialog({ groupType: 'Work', groupName: 'x', memberIds: ['bob', 'zed'] });
    expect(kit.toast.error).toHaveBeenCalledWith('业务端登记失败，建群已终止：群号已用完');
    expect(services.registry.destroy).toHaveBeenCalledWith('@TGS#9');
    expect(kit.state.createGroupDialogOpen).toBe(true);
  });
});
