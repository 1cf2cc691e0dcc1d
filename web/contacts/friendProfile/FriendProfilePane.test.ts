import { mount } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import FriendProfilePane from './FriendProfilePane.vue';

let unmount: (() => void) | null = null;
afterEach(() => {
  unmount?.();
  unmount = null;
  document.body.innerHTML = '';
});

function card(props: Record<string, unknown>) {
  const anchor = document.body.appendChild(document.createElement('button'));
  const wrapper = mount(FriendProfilePane, { props: { open: true, userId: 'dan', name: 'Dan', anchorEl: anchor, ...props }, attachTo: document.body });
  unmount = () => wrapper.unmount();
  const buttons = () => [...document.querySelectorAll<HTMLButtonElement>('.vk-contact-btn')];
  return { wrapper, anchor, buttons, primary: () => document.querySelector<HTMLButtonElement>('[data-action="primary"]')! };
}

describe('the profile card', () => {
  it.each([
    ['a friend with an old application from them', { isFriend: true, hasIncomingRequest: false }, '发送消息', false, false],
    ['a blocked user who also asked to be friends', { isBlocked: true, hasIncomingRequest: true }, '取消拉黑', true, false],
    ['a user whose request waits', { hasIncomingRequest: true }, '通过好友申请', true, false],
    ['a user the own request waits for', { outgoingRequestPending: true }, '等待验证', false, true],
    ['a stranger', {}, '加为好友', false, false],
  ])('offers %s the right action', (_road, relation, label, refuses, disabled) => {
    const { primary, buttons } = card(relation);
    expect(primary().textContent?.trim()).toBe(label);
    expect(primary().disabled).toBe(disabled);
    expect(buttons().some((button) => button.textContent?.trim() === '拒绝')).toBe(refuses);
  });

  it('emits the actions the user presses, and none while one runs', async () => {
    const { wrapper, primary, buttons } = card({ hasIncomingRequest: true });
    primary().click();
    buttons().find((button) => button.textContent?.trim() === '拒绝')!.click();
    expect(Object.keys(wrapper.emitted())).toEqual(expect.arrayContaining(['primary-action', 'secondary-action']));
    await wrapper.setProps({ actionLoading: true });
    expect(buttons().every((button) => button.disabled)).toBe(true);
  });

  it.each([
    ['a floating card', {}, new KeyboardEvent('keydown', { key: 'Escape' }), true],
    ['a card under a dialog', { modalOpen: true }, new KeyboardEvent('keydown', { key: 'Escape' }), false],
    ['a card while a composition runs', {}, new KeyboardEvent('keydown', { key: 'Escape', isComposing: true }), false],
    ['the embedded card', { embedded: true }, new KeyboardEvent('keydown', { key: 'Escape' }), false],
  ])('Escape on %s closes it: %s', (_road, props, key, closes) => {
    const { wrapper } = card(props);
    window.dispatchEvent(key);
    expect(wrapper.emitted('close') !== undefined).toBe(closes);
  });

  it('marks its Escape handled before a window listener added earlier (the main window’s close) hears it', () => {
    let seenHandled: boolean | null = null;
    const windowClose = (event: KeyboardEvent) => (seenHandled = event.defaultPrevented);
    window.addEventListener('keydown', windowClose);
    try {
      const { wrapper } = card({});
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', cancelable: true }));
      expect(wrapper.emitted('close')).toHaveLength(1);
      expect(seenHandled).toBe(true);
    } finally {
      window.removeEventListener('keydown', windowClose);
    }
  });

  it('closes on a press outside the card and its anchor only', () => {
    const { wrapper, anchor } = card({});
    anchor.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    document.querySelector('.friend-profile-card, [data-action="primary"]')!.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    expect(wrapper.emitted('close')).toBeUndefined();
    document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    expect(wrapper.emitted('close')).toHaveLength(1);
  });

  it.each([
    ['a web picture', 'https://cdn/dan.png', true],
    ['a local file address', 'file:///home/dan.png', false],
    ['a relative path', 'avatars/dan.png', false],
  ])('shows %s as the avatar: %s', (_case, avatar, shown) => {
    card({ avatar });
    expect(document.querySelector(`img[src="${avatar}"]`) !== null).toBe(shown);
  });
});
