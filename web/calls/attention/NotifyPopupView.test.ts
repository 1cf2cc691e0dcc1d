import { flushPromises, mount } from '@vue/test-utils';
import { describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from '../../test-support/memoryStorage';
import NotifyPopupView from './NotifyPopupView.vue';
import type { NotifyPopupPort } from './notifyPopupPort';
import { NOTIFY_POPUP_STATE_KEY } from './notifyPopupState';

function port(stored: unknown, failSends = false) {
  const storage = new MemoryStorage();
  if (stored !== undefined) storage.setItem(NOTIFY_POPUP_STATE_KEY, JSON.stringify(stored));
  const steps: string[] = [];
  let deliver: ((payload: unknown) => void) | null = null;
  const fake: NotifyPopupPort = {
    storage: () => storage,
    onState: vi.fn(async (handler) => {
      deliver = handler;
      return () => void (deliver = null);
    }),
    sendToMain: vi.fn(async (event: string, payload?: unknown) => {
      steps.push(`${event} ${JSON.stringify(payload ?? null)}`);
      if (failSends) throw 'no main window';
    }),
    bringMainToFront: vi.fn(async () => void steps.push('front')),
    hideSelf: vi.fn(async () => void steps.push('hide')),
    startDragging: vi.fn(async () => undefined),
  };
  return { fake, steps, deliver: (payload: unknown) => deliver?.(payload) };
}

describe('the attention pop-up page', () => {
  it('shows the stored entries before any event: "99+" above 99, fallbacks for empty texts', async () => {
    const { fake } = port({ items: [{ conversationId: 'C2Cbob', title: '', body: '', unread: 150 }, { title: 'gone' }], totalCount: 150 });
    const view = mount(NotifyPopupView, { props: { port: fake } });
    await flushPromises();
    expect(view.classes()).toEqual(expect.arrayContaining(['popup-view-root', 'notify-popup-view-root']));
    expect(view.find('.notify-popup-subtitle').text()).toBe('共 150 条待查看提醒');
    expect(view.findAll('.notify-popup-row')).toHaveLength(1);
    expect(view.find('.notify-popup-name').text()).toBe('新消息');
    expect(view.find('.notify-popup-avatar').text()).toBe('V');
    expect(view.find('.notify-popup-count').text()).toBe('99+');
    expect(view.find('.notify-popup-body').text()).toBe('你收到一条新消息');
  });

  it('replaces its content with each state event and shows the empty texts without entries', async () => {
    const { fake, deliver } = port(undefined);
    const view = mount(NotifyPopupView, { props: { port: fake } });
    await flushPromises();
    expect(view.find('.notify-popup-empty').text()).toBe('当前没有待处理的新提醒');
    deliver({ items: [{ conversationId: 'GROUPg', title: '<b>群</b>', body: '[e:019]<i>hi</i>', unread: 2, avatar: 'javascript:alert(1)' }], totalCount: 2 });
    await flushPromises();
    expect(view.find('.notify-popup-name').text()).toBe('<b>群</b>');
    expect(view.find('.notify-popup-body img').attributes('src')).toBe('/emoji_default/72-72/019.png');
    expect(view.find('.notify-popup-body').text()).toBe('<i>hi</i>');
    expect(view.find('.notify-popup-avatar img').exists()).toBe(false);
    deliver({ items: 'nope', totalCount: -3 });
    await flushPromises();
    expect(view.find('.notify-popup-subtitle').text()).toBe('暂无新提醒');
  });

  it('opens a row in the main window, brings it to the front and hides itself, in that order', async () => {
    const { fake, steps } = port({ items: [{ conversationId: 'friend-application::a::1', kind: 'friend-application', targetType: 'contact-panel', targetValue: 'new-friends' }] });
    const view = mount(NotifyPopupView, { props: { port: fake } });
    await view.find('.notify-popup-row').trigger('click');
    await flushPromises();
    expect(steps).toEqual(['vk:open-notify-conversation {"conversationId":"friend-application::a::1","targetType":"contact-panel","targetValue":"new-friends"}', 'front', 'hide']);
  });

  it('puts the alert away and hides even when no main window listens; reports the pointer', async () => {
    const { fake, steps } = port({ items: [{ conversationId: 'C2Cbob' }] }, true);
    const view = mount(NotifyPopupView, { props: { port: fake } });
    await view.find('.notify-popup').trigger('mouseenter');
    await view.find('.notify-popup').trigger('mouseleave');
    await view.find('.notify-popup-dismiss').trigger('click');
    await flushPromises();
    expect(steps).toEqual(['vk:notify-popup-hover {"hovered":true}', 'vk:notify-popup-hover {"hovered":false}', 'vk:dismiss-notify-popup null', 'hide']);
  });
});
