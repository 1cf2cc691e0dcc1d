import { afterEach, describe, expect, it } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import FriendRemarkDialog from './FriendRemarkDialog.vue';

let wrapper: VueWrapper | null = null;
afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
});

describe('FriendRemarkDialog', () => {
  it.each([
    { road: 'opened after mounting closed', startOpen: false },
    { road: 'mounted open', startOpen: true },
  ])('takes the first keystrokes in its field when $road, caret after the current remark', async ({ startOpen }) => {
    wrapper = mount(FriendRemarkDialog, { props: { open: startOpen, name: 'Bob', value: '老同学' }, attachTo: document.body });
    if (!startOpen) await wrapper.setProps({ open: true });
    await flushPromises();
    const input = document.querySelector<HTMLInputElement>('[data-dialog="friend-remark"] input')!;
    expect(document.activeElement).toBe(input);
    expect(input.selectionStart).toBe('老同学'.length);
    expect(input.selectionEnd).toBe('老同学'.length);
  });
});
