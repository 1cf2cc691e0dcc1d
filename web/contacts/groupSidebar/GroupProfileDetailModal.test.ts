import { afterEach, describe, expect, it } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import GroupProfileDetailModal from './GroupProfileDetailModal.vue';

let wrapper: VueWrapper | null = null;
afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  document.body.innerHTML = '';
});

const dialog = () => document.querySelector<HTMLElement>('[data-dialog="group-profile-detail"]');

describe('GroupProfileDetailModal', () => {
  it('takes keys from its opening, through the editor and back after 取消', async () => {
    wrapper = mount(GroupProfileDetailModal, { props: { open: false, title: '群公告', content: '周五读书', canEdit: true }, attachTo: document.body });
    await wrapper.setProps({ open: true });
    await flushPromises();
    expect(document.activeElement).toBe(dialog());
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(wrapper.emitted('close')).toHaveLength(1);

    await wrapper.setProps({ editing: true });
    await flushPromises();
    expect(document.activeElement).toBe(dialog()!.querySelector('textarea'));
    await wrapper.setProps({ editing: false });
    await flushPromises();
    expect(document.activeElement).toBe(dialog());
  });
});
