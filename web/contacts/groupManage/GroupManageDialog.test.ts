import { afterEach, describe, expect, it } from 'vitest';
import { flushPromises } from '@vue/test-utils';
import type { GroupMember, GroupProfile } from '../../chat-service';
import GroupManageDialog from './GroupManageDialog.vue';
import { buttonNamed, fakeContactServices, mountWithServices, unmountAll } from '../services/contactTestServices';
import { LONG_MUTE_SECONDS } from './groupManageRules';
import { groupProfile } from '../../chat/testing/groupProfileFixture';

afterEach(unmountAll);

/** The user owns a public group whose members may call and open profiles; `fields` override. */
function profile(fields: Partial<GroupProfile> = {}): GroupProfile {
  return groupProfile('g1', { name: '读书会', memberCount: 4, role: 'Owner', inviteOption: 'FreeAccess', callOpenForAllMembers: true, allowOpenProfile: true, ...fields });
}

function member(userID: string, role = 'Member', fields: Partial<GroupMember> = {}): GroupMember {
  return { userID, nick: userID, nameCard: '', avatar: 'https://a/x.png', role, muteTime: 0, ...fields };
}

const ROSTER = [member('me', 'Owner'), member('adm', 'Admin'), member('m1'), member('m2'), member('m3'), member('gone', 'Member', { muteTime: Date.now() + 3_600_000 })];

function setup(groupProfile: GroupProfile | null = profile(), roster: GroupMember[] = ROSTER) {
  const fakes = fakeContactServices();
  fakes.im.getGroupProfile.mockResolvedValue(groupProfile as never);
  fakes.im.getGroupMemberList.mockResolvedValue({ list: roster, nextSeq: '0', finished: true } as never);
  const wrapper = mountWithServices(GroupManageDialog, { open: true, groupId: ' g1 ', friends: [{ userId: 'm1', remark: '老一' }] }, fakes);
  return { fakes, wrapper };
}

function cardTitles(): string[] {
  return [...document.querySelectorAll('.manage-card strong')].map((title) => title.textContent ?? '');
}

function card(title: string): HTMLElement {
  return [...document.querySelectorAll<HTMLElement>('.manage-card')].find((entry) => entry.querySelector('strong')?.textContent === title)!;
}

function rowNames(): string[] {
  return [...document.querySelectorAll('.manage-overlay .vk-contact-pick-row .name')].map((name) => name.textContent ?? '');
}

function pickRow(name: string): void {
  [...document.querySelectorAll<HTMLButtonElement>('.manage-overlay .vk-contact-pick-row')].find((row) => row.textContent?.includes(name))!.click();
}

function escape(): void {
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', cancelable: true }));
}

describe('GroupManageDialog cards', () => {
  it.each([
    ['owner of a public group', profile(), ['全员禁言', '邀请选项', '加群方式', '允许普通成员显示语音/视频按钮', '允许点击成员头像看资料', '成员禁言', '管理员']],
    ['owner of a work group', profile({ groupType: 'Private' }), ['邀请选项', '加群方式', '允许普通成员显示语音/视频按钮', '允许点击成员头像看资料', '成员禁言']],
    ['owner of a meeting group', profile({ groupType: 'ChatRoom' }), ['邀请选项', '加群方式', '允许普通成员显示语音/视频按钮', '允许点击成员头像看资料', '成员禁言', '管理员']],
    ['owner of a live group', profile({ groupType: 'AVChatRoom' }), ['加群方式', '允许普通成员显示语音/视频按钮', '允许点击成员头像看资料', '成员禁言']],
    ['administrator of a public group', profile({ role: 'Admin' }), ['全员禁言', '邀请选项', '加群方式', '成员禁言']],
    ['ordinary member', profile({ role: 'Member' }), []],
  ])('%s', async (_name, groupProfile, titles) => {
    const { fakes } = setup(groupProfile);
    await flushPromises();
    expect(cardTitles()).toEqual(titles);
    expect(fakes.im.getGroupMemberList).toHaveBeenCalledTimes(groupProfile.role === 'Member' ? 0 : 1);
  });

  it('a work group offers no member mute and says why', async () => {
    setup(profile({ groupType: 'Private' }));
    await flushPromises();
    expect(card('成员禁言').textContent).toContain('工作群不支持成员禁言');
    expect(buttonNamed('不支持', card('成员禁言')).disabled).toBe(true);
  });

  it('shows only its head until a profile arrives, and no cards for an unreadable group', async () => {
    setup(null);
    await flushPromises();
    expect(document.querySelector('[data-dialog="group-manage"] .vk-contact-subtitle')?.textContent).toBe('群聊设置');
    expect(cardTitles()).toEqual([]);
  });
});

describe('GroupManageDialog settings', () => {
  it('choosing the current join option only closes the picker; another value is written alone', async () => {
    const { fakes, wrapper } = setup();
    await flushPromises();
    buttonNamed('自动审批', card('加群方式')).click();
    await flushPromises();
    expect(document.querySelector('[data-overlay="join-option"] .selected')?.textContent).toContain('自动审批');
    pickRow('自动审批');
    await flushPromises();
    expect(document.querySelector('[data-overlay="join-option"]')).toBeNull();
    expect(fakes.im.updateGroupProfile).not.toHaveBeenCalled();

    buttonNamed('自动审批', card('加群方式')).click();
    await flushPromises();
    pickRow('管理员审批');
    await flushPromises();
    expect(fakes.im.updateGroupProfile).toHaveBeenCalledWith({ groupID: 'g1', joinOption: 'NeedPermission' });
    expect(fakes.im.notifyGroupProfileUpdated).toHaveBeenCalledWith('g1');
    expect(fakes.im.getGroupProfile).toHaveBeenCalledTimes(2);
    expect(wrapper.emitted('updated')).toHaveLength(1);
    expect(fakes.toast.success).toHaveBeenCalledWith('加群方式已更新');
    expect(document.querySelector('[data-overlay="join-option"]')).toBeNull();
  });

  it.each([
    ['允许普通成员显示语音/视频按钮', { customInfo: { vk_call_scope: 'admin' } }, '已限制为仅群主和管理员显示语音/视频按钮'],
    ['允许点击成员头像看资料', { customInfo: { vk_open_profile: 'off' } }, '已关闭点击成员头像查看资料'],
    ['全员禁言', { muteAllMembers: true }, '已开启全员禁言'],
  ])('the switch "%s" writes exactly its field', async (title, fields, success) => {
    const { fakes } = setup();
    await flushPromises();
    card(title).querySelector<HTMLButtonElement>('[role="switch"]')!.click();
    await flushPromises();
    expect(fakes.im.updateGroupProfile).toHaveBeenCalledWith({ groupID: 'g1', ...fields });
    expect(fakes.toast.success).toHaveBeenCalledWith(success);
  });

  it('a refused change toasts and reloads nothing', async () => {
    const { fakes, wrapper } = setup();
    await flushPromises();
    fakes.im.updateGroupProfile.mockRejectedValueOnce(new Error(''));
    card('全员禁言').querySelector<HTMLButtonElement>('[role="switch"]')!.click();
    await flushPromises();
    expect(fakes.toast.error).toHaveBeenCalledWith('群管理设置更新失败');
    expect(fakes.im.getGroupProfile).toHaveBeenCalledTimes(1);
    expect(wrapper.emitted('updated')).toBeUndefined();
  });
});

describe('GroupManageDialog across a group switch', () => {
  it("a change still running for one group neither holds nor frees the next group's dialog", async () => {
    const { fakes, wrapper } = setup();
    fakes.im.getGroupProfile.mockImplementation((async (id: string) => profile({ groupID: id })) as never);
    await flushPromises();
    const writes: (() => void)[] = [];
    fakes.im.updateGroupProfile.mockImplementation((() => new Promise<void>((resolve) => void writes.push(resolve))) as never);
    const muteAll = () => card('全员禁言').querySelector<HTMLButtonElement>('[role="switch"]')!;

    muteAll().click();
    await flushPromises();
    expect(muteAll().disabled).toBe(true);
    await wrapper.setProps({ groupId: 'g2' });
    await flushPromises();
    expect(muteAll().disabled).toBe(false);
    expect(document.querySelector<HTMLButtonElement>('.vk-contact-close')!.disabled).toBe(false);

    muteAll().click();
    await flushPromises();
    writes[0]!();
    await flushPromises();
    expect(muteAll().disabled).toBe(true);
    expect((fakes.im.updateGroupProfile.mock.calls as unknown as [{ groupID: string }][]).map(([update]) => update.groupID)).toEqual(['g1', 'g2']);
    writes[1]!();
    await flushPromises();
    expect(muteAll().disabled).toBe(false);
  });

  it("shows the next group's cards only once its profile arrives, and leaves the last group's picker behind", async () => {
    const { fakes, wrapper } = setup();
    await flushPromises();
    buttonNamed('自动审批', card('加群方式')).click();
    await flushPromises();
    let answer: (loaded: GroupProfile) => void = () => undefined;
    fakes.im.getGroupProfile.mockImplementation((() => new Promise<GroupProfile>((resolve) => (answer = resolve))) as never);
    await wrapper.setProps({ groupId: 'g2' });
    await flushPromises();
    expect(cardTitles()).toEqual([]);
    expect(document.querySelector('[data-overlay="join-option"]')).toBeNull();
    answer(profile({ groupID: 'g2', role: 'Admin' }));
    await flushPromises();
    expect(cardTitles()).toEqual(['全员禁言', '邀请选项', '加群方式', '成员禁言']);
  });
});

describe('GroupManageDialog members', () => {
  it('mutes the selection in order and stops at the first failure, keeping the picker and its selection', async () => {
    const { fakes, wrapper } = setup();
    await flushPromises();
    buttonNamed('添加', card('成员禁言')).click();
    await flushPromises();
    expect(rowNames()).toEqual(['老一', 'm2', 'm3']);
    pickRow('老一');
    pickRow('m2');
    pickRow('m3');
    await flushPromises();
    fakes.im.muteGroupMember.mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error('操作过于频繁，请稍后再试'));
    buttonNamed('确认禁言').click();
    await flushPromises();
    expect(fakes.im.muteGroupMember.mock.calls).toEqual([
      ['g1', 'm1', LONG_MUTE_SECONDS],
      ['g1', 'm2', LONG_MUTE_SECONDS],
    ]);
    expect(fakes.toast.error).toHaveBeenCalledWith('操作过于频繁，请稍后再试');
    expect(document.querySelectorAll('[data-overlay="mute-picker"] .selected')).toHaveLength(3);
    expect(wrapper.emitted('updated')).toBeUndefined();
  });

  it.each([
    ['mute all is on', profile({ muteAllMembers: true }), ROSTER, '已开启全员禁言'],
    ['nobody is left to mute', profile(), [member('me', 'Owner'), member('adm', 'Admin')], '暂无可禁言成员'],
  ])('"添加" only warns when %s', async (_name, groupProfile, roster, warning) => {
    const { fakes } = setup(groupProfile, roster);
    await flushPromises();
    buttonNamed('添加', card('成员禁言')).click();
    await flushPromises();
    expect(fakes.toast.warning).toHaveBeenCalledWith(warning);
    expect(document.querySelector('.manage-overlay')).toBeNull();
  });

  it('lifts a mute from the mute list and appoints and removes administrators', async () => {
    const { fakes, wrapper } = setup();
    await flushPromises();
    buttonNamed('查看禁言列表').click();
    await flushPromises();
    buttonNamed('解除').click();
    await flushPromises();
    expect(fakes.im.muteGroupMember).toHaveBeenCalledWith('g1', 'gone', 0);
    expect(fakes.toast.success).toHaveBeenCalledWith('已解除成员禁言');
    escape();

    buttonNamed('添加', card('管理员')).click();
    await flushPromises();
    expect(rowNames()).toContain('gone');
    pickRow('m3');
    await flushPromises();
    buttonNamed('确认添加').click();
    await flushPromises();
    expect(fakes.im.setGroupMemberRole).toHaveBeenCalledWith('g1', 'm3', 'Admin');
    expect(document.querySelector('[data-overlay="admin-picker"]')).toBeNull();

    buttonNamed('查看管理员列表').click();
    await flushPromises();
    buttonNamed('移除').click();
    await flushPromises();
    expect(fakes.im.setGroupMemberRole).toHaveBeenCalledWith('g1', 'adm', 'Member');
    expect(fakes.toast.success).toHaveBeenCalledWith('已取消管理员');
    expect(wrapper.emitted('updated')).toHaveLength(3);
  });

  it('Escape closes the open overlay first, then the dialog, but not while a change runs', async () => {
    const { fakes, wrapper } = setup();
    await flushPromises();
    buttonNamed('添加', card('管理员')).click();
    await flushPromises();
    escape();
    await flushPromises();
    expect(document.querySelector('[data-overlay="admin-picker"]')).toBeNull();
    expect(wrapper.emitted('close')).toBeUndefined();

    let finish!: () => void;
    fakes.im.updateGroupProfile.mockImplementationOnce(() => new Promise<undefined>((resolve) => (finish = () => resolve(undefined))));
    card('全员禁言').querySelector<HTMLButtonElement>('[role="switch"]')!.click();
    escape();
    expect(wrapper.emitted('close')).toBeUndefined();
    finish();
    await flushPromises();
    escape();
    expect(wrapper.emitted('close')).toHaveLength(1);
  });
});
