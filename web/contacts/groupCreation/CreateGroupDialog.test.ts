import { afterEach, describe, expect, it } from 'vitest';
import { flushPromises } from '@vue/test-utils';
import CreateGroupDialog from './CreateGroupDialog.vue';
import { buttonNamed, fakeContactServices, mountWithServices, unmountAll } from '../services/contactTestServices';

afterEach(unmountAll);

const FRIENDS = [
  { userId: 'b', remark: '老B', nick: 'Bob' },
  { userId: 'c', nick: 'Carol' },
  { userId: '', nick: '无号' },
];

function row(name: string): HTMLButtonElement {
  return [...document.querySelectorAll<HTMLButtonElement>('.vk-contact-pick-row')].find((button) => button.textContent?.includes(name))!;
}

describe('CreateGroupDialog', () => {
  it('needs two members, keeps selections hidden by the search, and sends them in selection order', async () => {
    const wrapper = mountWithServices(CreateGroupDialog, { open: true, friends: FRIENDS }, fakeContactServices());
    await flushPromises();
    expect(document.querySelectorAll('.vk-contact-pick-row')).toHaveLength(2);
    row('Carol').click();
    await flushPromises();
    expect(buttonNamed('下一步').disabled).toBe(true);
    const search = document.querySelector<HTMLInputElement>('[data-dialog="create-group"] input')!;
    search.value = '老';
    search.dispatchEvent(new Event('input'));
    await flushPromises();
    expect(row('Carol')).toBeUndefined();
    row('老B').click();
    await flushPromises();
    buttonNamed('下一步').click();
    await flushPromises();
    expect(document.querySelector('.create-names')?.textContent).toBe('Carol、老B');
    buttonNamed('创建群聊').click();
    expect(wrapper.emitted('confirm')).toEqual([[{ groupType: 'Work', groupName: '群聊', memberIds: ['c', 'b'] }]]);
  });

  it('ignores Escape while creating', async () => {
    const wrapper = mountWithServices(CreateGroupDialog, { open: true, loading: true, friends: FRIENDS }, fakeContactServices());
    await flushPromises();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', cancelable: true }));
    expect(wrapper.emitted('close')).toBeUndefined();
  });
});
