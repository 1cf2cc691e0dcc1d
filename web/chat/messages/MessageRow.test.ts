import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import type { ChatMessage } from '../../chat-service';
import { chatMessage, ownMessage } from '../testing/chatMessageFixture';
import MessageRow from './MessageRow.vue';

function mountRow(message: ChatMessage, props: Record<string, unknown> = {}) {
  return mount(MessageRow, { props: { message, loadedMessages: [message], conversationKind: 'group', canOpenProfile: true, ...props } });
}

const member = (fields: Partial<ChatMessage> = {}) => chatMessage({ conversationID: 'GROUPg', kind: 'group', from: 'wang', nameCard: '小王', nick: 'wang-nick', ...fields });

describe('MessageRow', () => {
  it('asks to mention a group member from a right-click on the avatar, not in one-to-one chats', async () => {
    const row = mountRow(member());
    await row.find('.message-avatar').trigger('contextmenu');
    expect(row.emitted('mention-user')).toEqual([[{ userId: 'wang', label: '小王' }]]);
    const direct = mountRow(chatMessage(), { conversationKind: 'c2c' });
    await direct.find('.message-avatar').trigger('contextmenu');
    expect(direct.emitted('mention-user')).toBeUndefined();
  });

  it('opens a member profile from the avatar only in groups that allow it', async () => {
    const row = mountRow(member());
    await row.find('.message-avatar').trigger('click');
    const [[request]] = row.emitted('open-profile') as unknown as [[{ userId: string; preferredPlacement: string }]];
    expect(request).toMatchObject({ userId: 'wang', preferredPlacement: 'right' });
    const closed = mountRow(member(), { canOpenProfile: false });
    await closed.find('.message-avatar').trigger('click');
    expect(closed.emitted('open-profile')).toBeUndefined();
  });

  it('shows the time line under stickers only', () => {
    const sticker = mountRow(ownMessage({ type: 'TIMCustomElem', stickerUrl: 'https://x/s.gif', timestampMs: new Date(2026, 0, 5, 9, 5).getTime() }), {
      conversationKind: 'c2c',
      showReadStatus: true,
    });
    expect(sticker.find('.message-meta').text()).toBe('09:05');
    expect(sticker.find('.message-meta [aria-label="已送达"]').exists()).toBe(true);
    expect(mountRow(chatMessage()).find('.message-meta').exists()).toBe(false);
  });

  it('marks a failed own message left of its bubble, without a failed state icon', () => {
    const row = mountRow(ownMessage({ status: 'fail' }), { conversationKind: 'c2c' });
    expect(row.classes()).toContain('failed-self');
    expect(row.findAll('[aria-label="发送失败"]')).toHaveLength(1);
    expect(row.find('.message-bubble-row > [aria-label="发送失败"]').exists()).toBe(true);
  });

  it('in multi-select mode toggles from the toggle, and opens neither menus nor profiles', async () => {
    const row = mountRow(member(), { multiSelectMode: true, selected: true });
    expect(row.classes()).toEqual(expect.arrayContaining(['selectable', 'selected']));
    await row.find('.message-select-toggle').trigger('click');
    await row.find('.message-bubble').trigger('contextmenu');
    await row.find('.message-avatar').trigger('click');
    await row.find('.message-avatar').trigger('contextmenu');
    expect(row.emitted('toggle-select')).toHaveLength(1);
    expect(row.emitted('open-context-menu')).toBeUndefined();
    expect(row.emitted('open-profile')).toBeUndefined();
    expect(row.emitted('mention-user')).toBeUndefined();
  });

  it('shows the initial after the avatar fails, and tries a new address of the sender again', async () => {
    const row = mountRow(member({ avatar: 'https://x/old.png' }));
    await row.find('.message-avatar img').trigger('error');
    expect(row.find('.message-avatar').text()).toBe('小');
    await row.setProps({ message: member({ avatar: 'https://x/new.png' }) });
    expect(row.find('.message-avatar img').attributes('src')).toBe('https://x/new.png');
  });

  it.each<[string, Partial<ChatMessage>, Record<string, unknown>, string]>([
    ['own', { isSelf: true }, { selfName: ' Me ' }, 'M'],
    ['group member without names', { nameCard: '', nick: '', from: '' }, {}, '群'],
    ['one-to-one peer', {}, { conversationKind: 'c2c', conversationTitle: 'bob' }, 'B'],
  ])('avatar initial of %s', (_name, fields, props, initial) => {
    const row = mountRow(member(fields), { showSelfAvatar: true, ...props });
    expect(row.find('.message-avatar').text()).toBe(initial);
  });

  it.each([
    ['a group member', member({ avatar: 'javascript:alert(1)' }), {}, null],
    ['a one-to-one peer, falling back to the conversation picture', chatMessage({ avatar: 'file:///etc/passwd' }), { conversationKind: 'c2c', conversationAvatar: 'https://cdn.example.com/bob.png' }, 'https://cdn.example.com/bob.png'],
    ['a one-to-one conversation picture', chatMessage({ avatar: '' }), { conversationKind: 'c2c', conversationAvatar: 'velm://localhost/x.png' }, null],
    ['the own picture', ownMessage(), { showSelfAvatar: true, selfAvatar: 'blob:https://x/1' }, null],
  ])('shows no avatar picture of an address with another scheme: %s', (_case, message, props, shown) => {
    const row = mountRow(message, props);
    const picture = row.find('.message-avatar img');
    expect(picture.exists() ? picture.attributes('src') : null).toBe(shown);
  });
});
