import { mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import { nextTick } from 'vue';
import SideNavLockDialog from './SideNavLockDialog.vue';

describe('the lock dialog and the keyboard focus', () => {
  it('takes the focus into its password field on opening, so the first keys land there, and gives it back on closing', async () => {
    const opener = document.createElement('button');
    document.body.append(opener);
    opener.focus();
    const dialog = mount(SideNavLockDialog, { props: { open: false }, attachTo: document.body });

    await dialog.setProps({ open: true });
    await nextTick();
    expect(document.activeElement).toBe(dialog.find('input[type="password"]').element);

    await dialog.setProps({ open: false });
    await nextTick();
    expect(document.activeElement).toBe(opener);
    dialog.unmount();
    opener.remove();
  });
});
