import { mount } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, ref } from 'vue';
import { useFloatingGroupSidebar } from './useFloatingGroupSidebar';

/** A workspace body 600 px high whose message list ends 180 px above its bottom, over the composer. */
function workspace(options: { floating?: boolean; open?: boolean } = {}) {
  const floating = ref(options.floating ?? true);
  const open = ref(options.open ?? true);
  const close = vi.fn(() => void (open.value = false));
  let bottom: () => number = () => -1;
  const Host = defineComponent({
    setup() {
      const body = ref<HTMLElement | null>(null);
      const list = ref<HTMLElement | null>(null);
      const sidebar = useFloatingGroupSidebar({ body, messageList: list, floatingOpen: () => floating.value && open.value, close });
      bottom = () => sidebar.bottomPx.value;
      return () =>
        h('section', { class: 'pane' }, [
          h('header', { class: 'header' }, 'header'),
          h('div', { ref: body, class: 'chat-body' }, [
            h('div', { ref: list, class: 'message-area' }, [h('p', { class: 'message' }, 'hello')]),
            h('div', { class: 'composer' }, [h('button', { class: 'send' }, '发送')]),
            h('div', { class: 'chat-sidebar-divider' }, [h('button', { class: 'chat-sidebar-toggle' })]),
            h('aside', { class: 'group-sidebar' }, [h('button', { class: 'member' }, 'Bob')]),
          ]),
        ]);
    },
  });
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('chat-body') ? 600 : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'offsetTop', 'get').mockImplementation(() => 0);
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('message-area') ? 420 : 0;
  });
  const wrapper = mount(Host, { attachTo: document.body });
  const press = (selector: string) => wrapper.find(selector).element.dispatchEvent(new Event('pointerdown', { bubbles: true }));
  return { wrapper, close, open, floating, bottom: () => bottom(), press };
}

let shown: ReturnType<typeof workspace> | null = null;
afterEach(() => {
  shown?.wrapper.unmount();
  shown = null;
  vi.restoreAllMocks();
});

describe('the group side panel over the messages', () => {
  it('ends where the message list ends, above the composer', async () => {
    shown = workspace();
    await vi.waitFor(() => expect(shown!.bottom()).toBe(180));
  });

  it.each([
    ['the messages', '.message', 1],
    ['the composer', '.send', 1],
    ['the panel itself', '.member', 0],
    ['its toggle', '.chat-sidebar-toggle', 0],
    ['the header outside the body', '.header', 0],
  ])('a press on %s closes it %i times', (_name, selector, closes) => {
    shown = workspace();
    shown.press(selector);
    expect(shown.close).toHaveBeenCalledTimes(closes);
  });

  it.each([
    ['beside the messages', { floating: false }],
    ['closed', { open: false }],
  ])('a panel %s is left alone by a press on the messages', (_name, options) => {
    shown = workspace(options);
    shown.press('.message');
    expect(shown.close).not.toHaveBeenCalled();
  });

  it('listens no more once the workspace is gone', () => {
    shown = workspace();
    const { close } = shown;
    shown.wrapper.unmount();
    document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(close).not.toHaveBeenCalled();
    shown = null;
  });
});
