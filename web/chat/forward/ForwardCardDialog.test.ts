import { mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import ForwardCardDialog from './ForwardCardDialog.vue';
import type { ForwardTarget } from './forwardTargets';

const target = (id: string, title: string, subtitle = ''): ForwardTarget => ({ id, kind: 'c2c', title, avatar: '', subtitle, userId: id.slice(3) });
const recent = [target('C2Ca', 'Amy', '最近聊天 · 联系人'), target('C2Cb', 'Ben', '最近聊天 · 联系人')];
const contacts = [target('C2Cb', 'Ben（同事）', '联系人')];

function mountDialog(props: Record<string, unknown> = {}) {
  return mount(ForwardCardDialog, {
    props: { open: true, title: '转发消息 · 群', recentTargets: recent, contactTargets: contacts, ...props },
    global: { stubs: { teleport: true, transition: false } },
  });
}

describe('ForwardCardDialog', () => {
  it('confirms the chosen targets in list order, a friend who is also recent once with the contact record', async () => {
    const dialog = mountDialog();
    const items = dialog.findAll('.forward-dialog-item');
    await items[1]!.trigger('click');
    await items[0]!.trigger('click');
    await dialog.find('.chat-dialog-button.primary').trigger('click');
    expect(dialog.emitted('confirm')![0]![0]).toEqual([recent[0], contacts[0]]);
  });

  it('draws a picture only for an image address, else the initial', () => {
    const dialog = mountDialog({
      recentTargets: [
        { ...target('C2Ca', 'Amy'), avatar: 'https://cdn/amy.png' },
        { ...target('C2Cb', 'ben'), avatar: 'avatar-3' },
        { ...target('C2Cc', 'Cat'), avatar: 'javascript:alert(1)' },
      ],
    });
    const avatars = dialog.findAll('.forward-dialog-item').map((item) => item.find('.forward-dialog-avatar'));
    expect(avatars.map((avatar) => avatar.element.tagName)).toEqual(['IMG', 'SPAN', 'SPAN']);
    expect(avatars.map((avatar) => avatar.text())).toEqual(['', 'B', 'C']);
  });

  it('asks the host to search contacts only on the contacts tab, the empty text included', async () => {
    const dialog = mountDialog();
    await dialog.find('.forward-dialog-search').setValue('am');
    expect(dialog.findAll('.forward-dialog-item').map((item) => item.find('strong').text())).toEqual(['Amy']);
    expect(dialog.emitted('search-contacts')).toBeUndefined();
    await dialog.find('.forward-dialog-search').setValue('');
    await dialog.findAll('[role="tab"]')[1]!.trigger('click');
    expect(dialog.emitted('search-contacts')).toEqual([['']]);
  });

  it('closes on Escape unless the host is sending or an input method is composing', async () => {
    const dialog = mountDialog({ loading: true });
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await dialog.setProps({ loading: false });
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', isComposing: true }));
    expect(dialog.emitted('close')).toBeUndefined();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(dialog.emitted('close')).toHaveLength(1);
    expect(dialog.find('.forward-dialog-titles p').text()).toBe('从最近会话或联系人中选择发送对象');
    dialog.unmount();
  });
});
