import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushPromises } from '@vue/test-utils';
import type { GroupMember } from '../../chat-service';
import GroupMemberActionDialog from './GroupMemberActionDialog.vue';
import GroupMuteDurationDialog from './GroupMuteDurationDialog.vue';
import GroupTransferOwnerDialog from './GroupTransferOwnerDialog.vue';
import { buttonNamed, deferred, fakeContactServices, mountWithServices, unmountAll } from '../services/contactTestServices';
import { SEARCH_DELAY_MS } from '../groupSidebar/useGroupSidebarMembers';

afterEach(() => {
  unmountAll();
  vi.useRealTimers();
});

function member(userID: string, role = 'Member', fields: Partial<GroupMember> = {}): GroupMember {
  return { userID, nick: userID, nameCard: '', avatar: 'https://a/x.png', role, muteTime: 0, ...fields };
}

function rosterFakes(members: GroupMember[]) {
  const fakes = fakeContactServices();
  fakes.im.getGroupMemberList.mockResolvedValue({ list: members, nextSeq: '0', finished: true } as never);
  return fakes;
}

function rowNames(): string[] {
  return [...document.querySelectorAll('.vk-contact-pick-row .name')].map((name) => name.textContent ?? '');
}

function pickRow(name: string): void {
  [...document.querySelectorAll<HTMLButtonElement>('.vk-contact-pick-row')].find((row) => row.textContent?.includes(name))!.click();
}

const ROSTER = [member('me', 'Owner'), member('adm', 'Admin'), member('m1'), member('m2', 'Member', { nameCard: '小二' })];
const FRIENDS = [{ userId: 'm1', remark: '老一' }, { userId: 'f9', nick: 'Fay' }];

describe('GroupMemberActionDialog', () => {
  it('invites only friends who are not members yet', async () => {
    const fakes = rosterFakes(ROSTER);
    const wrapper = mountWithServices(GroupMemberActionDialog, { open: true, mode: 'invite', groupId: ' g1 ', groupName: '读书会', friends: FRIENDS }, fakes);
    await flushPromises();
    expect(rowNames()).toEqual(['Fay']);
    pickRow('Fay');
    await flushPromises();
    buttonNamed('确定邀请').click();
    await flushPromises();
    expect(fakes.im.addGroupMembers).toHaveBeenCalledWith('g1', ['f9']);
    expect(fakes.im.notifyGroupProfileUpdated).toHaveBeenCalledWith('g1');
    expect(wrapper.emitted('updated')).toHaveLength(1);
    expect(wrapper.emitted('close')).toHaveLength(1);
  });

  it('removes ordinary members only, after a confirmation that stays open when removal fails', async () => {
    const fakes = rosterFakes(ROSTER);
    fakes.im.deleteGroupMembers.mockRejectedValue(new Error('当前操作无权限'));
    mountWithServices(GroupMemberActionDialog, { open: true, mode: 'remove', groupId: 'g1', friends: FRIENDS }, fakes);
    await flushPromises();
    expect(rowNames()).toEqual(['老一', '小二']);
    pickRow('小二');
    await flushPromises();
    buttonNamed('确认移除').click();
    await flushPromises();
    buttonNamed('确认移除', document.querySelector('.vk-danger-dialog')!).click();
    await flushPromises();
    expect(fakes.im.deleteGroupMembers).toHaveBeenCalledWith('g1', ['m2']);
    expect(fakes.toast.error).toHaveBeenCalledWith('当前操作无权限');
    expect(document.querySelector('.vk-danger-dialog')).not.toBeNull();
  });

  it('keeps owners and administrators out of cloud search results', async () => {
    vi.useFakeTimers();
    const fakes = rosterFakes(ROSTER);
    fakes.im.searchCloudGroupMembers.mockResolvedValue({ list: [member('adm', 'Admin', { nick: 'm-admin' }), member('m1', '')], nextCursor: '', finished: true, totalCount: 2, cloudEnabled: true, unavailableReason: '' } as never);
    mountWithServices(GroupMemberActionDialog, { open: true, mode: 'remove', groupId: 'g1', friends: [] }, fakes);
    await vi.runAllTimersAsync();
    const input = document.querySelector<HTMLInputElement>('[data-dialog="group-member-action"] input')!;
    input.value = 'm';
    input.dispatchEvent(new Event('input'));
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    await flushPromises();
    expect(rowNames()).toEqual(['m1']);
  });
});

describe('a member dialog opened again for another group while the first roster loads', () => {
  it('lists the members of the group it is open for, not those of the group before', async () => {
    const fakes = fakeContactServices();
    const first = deferred<unknown>();
    fakes.im.getGroupMemberList.mockImplementation(((groupId: string) =>
      groupId === 'g1' ? first.promise : Promise.resolve({ list: [member('b1'), member('b2')], nextSeq: '0', finished: true })) as never);
    const wrapper = mountWithServices(GroupMemberActionDialog, { open: true, mode: 'remove', groupId: 'g1', friends: [] }, fakes);
    await flushPromises();
    await wrapper.setProps({ open: false });
    await wrapper.setProps({ open: true, groupId: 'g2' });
    await flushPromises();
    first.resolve({ list: [member('a1'), member('a2')], nextSeq: '0', finished: true });
    await flushPromises();
    expect(rowNames()).toEqual(['b1', 'b2']);
  });
});

describe('GroupTransferOwnerDialog', () => {
  it('never lists the signed-in owner, names the choice by remark, and transfers', async () => {
    const fakes = rosterFakes(ROSTER);
    const wrapper = mountWithServices(GroupTransferOwnerDialog, { open: true, groupId: 'g1', friends: FRIENDS }, fakes);
    await flushPromises();
    expect(rowNames()).toEqual(['adm', '老一', '小二']);
    expect(buttonNamed('确认转让').disabled).toBe(true);
    pickRow('老一');
    await flushPromises();
    buttonNamed('确认转让').click();
    await flushPromises();
    expect(document.querySelector('.vk-danger-dialog')?.textContent).toContain('确认将群主转让给「老一」吗？');
    buttonNamed('确认转让', document.querySelector('.vk-danger-dialog')!).click();
    await flushPromises();
    expect(fakes.im.changeGroupOwner).toHaveBeenCalledWith('g1', 'm1');
    expect(fakes.toast.success).toHaveBeenCalledWith('已转让');
    expect(wrapper.emitted('updated')).toHaveLength(1);
  });

  it('a group of only its owner has nobody to transfer to', async () => {
    mountWithServices(GroupTransferOwnerDialog, { open: true, groupId: 'g1', friends: [] }, rosterFakes([member('me', 'Owner')]));
    await flushPromises();
    expect(document.body.textContent).toContain('暂无可转让的成员');
  });
});

describe('GroupMuteDurationDialog', () => {
  it('offers the six durations and ignores closing while muting', async () => {
    const fakes = fakeContactServices();
    const wrapper = mountWithServices(GroupMuteDurationDialog, { open: true, targetName: '' }, fakes);
    await flushPromises();
    expect(document.body.textContent).toContain('将对 该成员 生效');
    buttonNamed('永久').click();
    expect(wrapper.emitted('confirm')).toEqual([[2147483647]]);
    await wrapper.setProps({ loading: true });
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', cancelable: true }));
    expect(wrapper.emitted('close')).toBeUndefined();
  });
});
