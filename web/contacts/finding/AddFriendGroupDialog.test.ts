import { afterEach, describe, expect, it } from 'vitest';
import { flushPromises } from '@vue/test-utils';
import AddFriendGroupDialog from './AddFriendGroupDialog.vue';
import { buttonNamed, deferred, fakeContactServices, mountWithServices, unmountAll, type FakeContactServices } from '../services/contactTestServices';

afterEach(unmountAll);

const GROUP = { groupNo: '100001', imGroupId: '@TGS#1', groupType: 'Public', groupName: '周末爬山', introduction: '', faceUrl: '' };

function field(): HTMLInputElement {
  return document.querySelector<HTMLInputElement>('[data-dialog="add-friend-group"] input')!;
}

async function type(value: string): Promise<void> {
  field().value = value;
  field().dispatchEvent(new Event('input'));
  await flushPromises();
}

async function pressEnter(): Promise<void> {
  field().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', cancelable: true }));
  await flushPromises();
}

async function openDialog(fakes: FakeContactServices, props: Record<string, unknown> = {}) {
  const wrapper = mountWithServices(AddFriendGroupDialog, { open: true, selfName: 'Alice', selfVektaId: 'alice', ...props }, fakes);
  await flushPromises();
  return wrapper;
}

describe('AddFriendGroupDialog', () => {
  it.each([
    [{ enabledFields: ['email'], resolveMode: 'auto' }, '输入邮箱'],
    [new Error('加载搜索策略失败'), '输入手机号/ID/邮箱'],
  ])('names the search fields of the policy %j', async (policy, placeholder) => {
    const fakes = fakeContactServices();
    if (policy instanceof Error) fakes.users.getSearchPolicy.mockRejectedValue(policy);
    else fakes.users.getSearchPolicy.mockResolvedValue(policy as never);
    await openDialog(fakes);
    expect(field().placeholder).toBe(placeholder);
  });

  it('applies only the latest search: an older answer arriving last is dropped', async () => {
    const fakes = fakeContactServices();
    const slow = deferred<unknown>();
    fakes.users.query.mockImplementation((async ({ keyword }: { keyword: string }) => (keyword === 'bob' ? slow.promise : { id: '10003', username: 'carol', nickname: 'Carol', queryBy: 'username' })) as never);
    const wrapper = await openDialog(fakes);
    await type('bob');
    await pressEnter();
    await type('carol');
    await pressEnter();
    slow.resolve({ id: '10002', username: 'bob', nickname: 'Bob', queryBy: 'phone' });
    await flushPromises();
    const previews = wrapper.emitted('load-user-preview')!.map(([request]) => (request as { keyword: string }).keyword);
    expect(previews).toEqual(['carol']);
  });

  it('drops the result when the text changes and maps a missing user to its text', async () => {
    const fakes = fakeContactServices();
    fakes.users.query.mockRejectedValue(new Error('用户不存在'));
    const wrapper = await openDialog(fakes);
    await type('nobody');
    expect(buttonNamed('搜索：nobody')).toBeTruthy();
    await pressEnter();
    expect(document.querySelector('.find-error')?.textContent).toBe('未找到匹配的用户');
    const clears = wrapper.emitted('clear-user-preview')!.length;
    await type('nobody2');
    expect(wrapper.emitted('clear-user-preview')!.length).toBe(clears + 1);
    expect(document.querySelector('.find-error')).toBeNull();
  });

  it('shows a found group and joins it; an approved join opens the chat', async () => {
    const fakes = fakeContactServices();
    fakes.groups.resolve.mockResolvedValue(GROUP as never);
    fakes.im.getGroupList.mockResolvedValueOnce([] as never).mockResolvedValueOnce([{ groupID: '@TGS#1' }] as never);
    fakes.im.getGroupProfile.mockResolvedValue({ name: '周末爬山', avatar: '', introduction: '每周六', memberCount: 3, joinOption: 'FreeAccess' } as never);
    const wrapper = await openDialog(fakes);
    buttonNamed('找群').click();
    await type('100001');
    await pressEnter();
    expect(document.querySelector('[data-view="join-group"]')?.textContent).toContain('群号：100001');
    expect(document.body.textContent).toContain('人数：3 人');
    buttonNamed('申请/加入').click();
    await flushPromises();
    expect(fakes.im.joinGroup).toHaveBeenCalledWith('@TGS#1', '你好，我想加入群聊');
    expect(fakes.toast.success).toHaveBeenCalledWith('加入成功');
    expect(wrapper.emitted('open-group-conversation')).toEqual([['GROUP@TGS#1']]);
  });

  it.each([
    ['DisableApply', [], '禁止加入', true],
    ['NeedPermission', [{ groupID: '@TGS#1' }], '发送消息', false],
  ])('a group with join option %s and membership %j offers %s', async (joinOption, list, label, disabled) => {
    const fakes = fakeContactServices();
    fakes.groups.resolve.mockResolvedValue(GROUP as never);
    fakes.im.getGroupList.mockResolvedValue(list as never);
    fakes.im.searchGroupByID.mockResolvedValue({ name: 'x', avatar: '', introduction: '', memberCount: 0, joinOption } as never);
    await openDialog(fakes);
    buttonNamed('找群').click();
    await type('100001');
    await pressEnter();
    expect(buttonNamed(label).disabled).toBe(disabled);
  });

  it('without an own public id shows no id row and a QR card that cannot be pressed', async () => {
    await openDialog(fakeContactServices(), { selfVektaId: '' });
    expect(document.querySelector('.find-own-id')).toBeNull();
    expect(document.querySelector<HTMLButtonElement>('.find-qr')!.disabled).toBe(true);
  });
});
