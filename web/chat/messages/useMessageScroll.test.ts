import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import type { ChatMessage } from '../../chat-service';
import { chatMessage } from '../testing/chatMessageFixture';
import MessageList from './MessageList.vue';
import { SCROLLBAR_REFRESH_SPACING_MS } from './messageScroll/messageScrollbars';
import { MESSAGE_FOLLOW_ROWS, MESSAGE_WINDOW_MAX_ROWS, MESSAGE_WINDOW_ROWS } from './messageWindow';

// The real scrollbars, with the list's refreshes counted (and when each came), and the forced ones apart.
const refreshes = vi.hoisted(() => ({ count: 0, forced: 0, times: [] as number[] }));
vi.mock('overlayscrollbars', async (importOriginal) => {
  const real = await importOriginal<typeof import('overlayscrollbars')>();
  const counted = ((...args: Parameters<typeof real.OverlayScrollbars>) => {
    const instance = real.OverlayScrollbars(...args);
    const update = instance.update.bind(instance);
    instance.update = (force?: boolean) => {
      refreshes.count += 1;
      refreshes.times.push(performance.now());
      if (force) refreshes.forced += 1;
      return update(force);
    };
    return instance;
  }) as typeof real.OverlayScrollbars;
  return { ...real, OverlayScrollbars: Object.assign(counted, real.OverlayScrollbars) };
});

const mounted: VueWrapper[] = [];
afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
  document.body.innerHTML = '';
});

const page = (from: number, count: number): ChatMessage[] =>
  Array.from({ length: count }, (_, index) => chatMessage({ messageID: `m${from + index}`, text: `message ${from + index}` }));

/** The viewport with a scroll geometry of our own: 40 pixels per row, a 400-pixel window. */
function geometry(wrapper: VueWrapper) {
  const host = wrapper.find('.message-scroll').element as HTMLElement;
  const viewport = (host.querySelector('[data-overlayscrollbars-viewport]') as HTMLElement | null) ?? host;
  let top = 0;
  Object.defineProperty(viewport, 'clientHeight', { configurable: true, get: () => 400 });
  Object.defineProperty(viewport, 'scrollHeight', { configurable: true, get: () => wrapper.findAll('.message-row').length * 40 });
  Object.defineProperty(viewport, 'scrollTop', { configurable: true, get: () => top, set: (value: number) => (top = Math.max(0, value)) });
  viewport.scrollTo = ((options: ScrollToOptions) => (viewport.scrollTop = options.top ?? 0)) as typeof viewport.scrollTo;
  return {
    get top() {
      return top;
    },
    scrollTo(value: number) {
      viewport.scrollTop = value;
      viewport.dispatchEvent(new Event('scroll'));
    },
  };
}

function mountList(props: Record<string, unknown>) {
  const wrapper = mount(MessageList, { props: { conversation: { id: 'C2Cbob', kind: 'c2c', title: 'Bob' }, messages: [], ...props }, attachTo: document.body });
  mounted.push(wrapper);
  return wrapper;
}

// The list's timers (its settle check among them) that have neither run nor been cleared.
const pendingTimers = new Set<ReturnType<typeof setTimeout>>();
beforeEach(() => {
  const { setTimeout: realSetTimeout, clearTimeout: realClearTimeout } = globalThis;
  vi.spyOn(globalThis, 'setTimeout').mockImplementation(((callback: (...args: unknown[]) => void, ms?: number, ...args: unknown[]) => {
    const id = realSetTimeout(() => {
      pendingTimers.delete(id);
      callback(...args);
    }, ms);
    pendingTimers.add(id);
    return id;
  }) as typeof setTimeout);
  vi.spyOn(globalThis, 'clearTimeout').mockImplementation((id) => {
    pendingTimers.delete(id as ReturnType<typeof setTimeout>);
    realClearTimeout(id);
  });
});
afterEach(() => {
  vi.restoreAllMocks();
  pendingTimers.clear();
});

/** Frames until the list has no timer left to run: its settle check has run, however late. */
const settle = async () => {
  do {
    for (let i = 0; i < 4; i += 1) {
      await flushPromises();
      await new Promise((resolve) => requestAnimationFrame(() => resolve(null)));
    }
    if (pendingTimers.size > 0) await vi.waitFor(() => expect(pendingTimers.size).toBe(0), { timeout: 20_000 });
  } while (pendingTimers.size > 0);
  await flushPromises();
};

// Mounting the whole list loads every bubble; a loaded machine needs more than the default budget.
describe('history paging of the message list', { timeout: 30_000 }, () => {
  it('asks for the next page by itself while the first page does not fill the view', async () => {
    const wrapper = mountList({ messages: page(100, 3) });
    await settle();
    expect(wrapper.emitted('load-more-messages')).toHaveLength(1);
  });

  it('asks nothing by itself once the history is finished or an older load failed', async () => {
    for (const flags of [{ messageHistoryFinished: true }, { loadMoreFailed: true }]) {
      const wrapper = mountList({ messages: page(100, 3), ...flags });
      await settle();
      expect(wrapper.emitted('load-more-messages')).toBeUndefined();
    }
  });

  it('asks once at the top, keeps the reading place when the page arrives, and asks again only after it', async () => {
    const wrapper = mountList({ messages: page(100, MESSAGE_WINDOW_ROWS) });
    const view = geometry(wrapper);
    await wrapper.setProps({ messages: page(100, MESSAGE_WINDOW_ROWS) });
    await settle();
    expect(wrapper.emitted('load-more-messages')).toBeUndefined();
    view.scrollTo(30);
    view.scrollTo(10);
    view.scrollTo(0);
    expect(wrapper.emitted('load-more-messages')).toHaveLength(1);
    await wrapper.setProps({ loadingMoreMessages: true });
    await wrapper.setProps({ messages: [...page(80, 20), ...page(100, MESSAGE_WINDOW_ROWS)], loadingMoreMessages: false });
    await settle();
    expect(view.top).toBe(800 + 30);
    view.scrollTo(0);
    expect(wrapper.emitted('load-more-messages')).toHaveLength(2);
  });

  it('prompts for a peer message while reading older ones, counting from the second', async () => {
    const wrapper = mountList({ messages: page(100, MESSAGE_WINDOW_ROWS) });
    const view = geometry(wrapper);
    await wrapper.setProps({ messages: page(100, MESSAGE_WINDOW_ROWS), messageHistoryFinished: true });
    await settle();
    view.scrollTo(0);
    await wrapper.setProps({ messages: page(100, MESSAGE_WINDOW_ROWS + 1) });
    await settle();
    expect(wrapper.find('.message-float.left').text()).toBe('有新消息');
    await wrapper.setProps({ messages: page(100, MESSAGE_WINDOW_ROWS + 2) });
    await settle();
    expect(wrapper.find('.message-float.left').text()).toBe('有新消息2');
    view.scrollTo((MESSAGE_WINDOW_ROWS + 2) * 40 - 400 - 10);
    await flushPromises();
    expect(wrapper.find('.message-float.left').exists()).toBe(false);
  });
});

/** Rows laid out at their place in `geometry`'s list: the row at index i begins 40 i pixels below the list's top. */
function laidOutRows(wrapper: VueWrapper, view: { top: number }) {
  const real = HTMLElement.prototype.getBoundingClientRect;
  return vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const rows = wrapper.findAll('.message-row').map((row) => row.element);
    const index = rows.indexOf(this);
    if (index < 0) return this.matches('[data-overlayscrollbars-viewport], .message-scroll') ? new DOMRect(0, 0, 600, 400) : real.call(this);
    return new DOMRect(0, index * 40 - view.top, 600, 40);
  });
}

describe('paging through a long loaded history', { timeout: 120_000 }, () => {
  it('keeps its rows bounded both ways, the reader in place, and the return to the newest row brings them back', async () => {
    const wrapper = mountList({ messages: page(0, 260), messageHistoryFinished: true });
    const view = geometry(wrapper);
    await settle();
    const rect = laidOutRows(wrapper, view);
    const firstRowShown = () => Number(wrapper.find('.message-row').attributes('data-message-id')!.slice(1)) + Math.floor(view.top / 40);
    try {
      let largest = 0;
      while (wrapper.find('.message-row').attributes('data-message-id') !== 'm0') {
        view.scrollTo(0);
        await settle();
        largest = Math.max(largest, wrapper.findAll('.message-row').length);
      }
      expect(largest).toBe(MESSAGE_WINDOW_MAX_ROWS);
      expect(wrapper.find('.message-float.right').text()).toContain('回到最新位置');

      // Read a little lower, then page down: the row at the top stays the row at the top.
      view.scrollTo(200);
      for (let step = 0; step < 2; step += 1) {
        const rows = wrapper.findAll('.message-row');
        const atTop = Number(rows.at(-10)!.attributes('data-message-id')!.slice(1));
        view.scrollTo(rows.length * 40 - 400);
        await settle();
        expect(wrapper.findAll('.message-row').length).toBeLessThanOrEqual(MESSAGE_WINDOW_MAX_ROWS);
        expect(wrapper.find('.message-row').attributes('data-message-id')).not.toBe('m0');
        expect(firstRowShown()).toBe(atTop);
      }
      await wrapper.find('.message-float.right button').trigger('click');
      await settle();
      const ids = wrapper.findAll('.message-row').map((row) => row.attributes('data-message-id'));
      expect(ids).toHaveLength(MESSAGE_WINDOW_ROWS);
      expect(ids.at(-1)).toBe('m259');
    } finally {
      rect.mockRestore();
    }
  });
});

/**
 * Smooth scrolls as the browser runs them: a tenth of the way a frame, each step told by a scroll
 * event, and stopped by any other scroll. Answers how many were started.
 */
function smoothScrolling(wrapper: VueWrapper) {
  const host = wrapper.find('.message-scroll').element as HTMLElement;
  const viewport = (host.querySelector('[data-overlayscrollbars-viewport]') as HTMLElement | null) ?? host;
  const own = Object.getOwnPropertyDescriptor(viewport, 'scrollTop')!;
  const read = () => own.get!.call(viewport) as number;
  const write = (value: number) => own.set!.call(viewport, value);
  let run = 0;
  let started = 0;
  Object.defineProperty(viewport, 'scrollTop', {
    configurable: true,
    get: read,
    set: (value: number) => {
      run += 1;
      write(value);
    },
  });
  viewport.scrollTo = ((options: ScrollToOptions) => {
    run += 1;
    const target = Math.min(Math.max(0, options.top ?? 0), viewport.scrollHeight - viewport.clientHeight);
    if (options.behavior !== 'smooth') return write(target);
    started += 1;
    const mine = run;
    const step = () => {
      if (mine !== run) return;
      const left = target - read();
      write(Math.abs(left) <= 1 ? target : read() + Math.sign(left) * Math.max(1, Math.abs(left) / 10));
      viewport.dispatchEvent(new Event('scroll'));
      if (read() !== target) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }) as typeof viewport.scrollTo;
  return { started: () => started };
}

describe('a jump to a focused message', { timeout: 60_000 }, () => {
  // The simulated window has no CSS.escape; the ids here need no escaping.
  beforeEach(() => vi.stubGlobal('CSS', { escape: (value: string) => value }));
  afterEach(() => vi.unstubAllGlobals());

  it('lands in the middle though its scroll passes where the list pages, and later pages leave the reader where he is', async () => {
    const wrapper = mountList({ messages: page(0, 260), messageHistoryFinished: true });
    const view = geometry(wrapper);
    await settle();
    const rect = laidOutRows(wrapper, view);
    const smooth = smoothScrolling(wrapper);
    const topOf = (id: string) => wrapper.find(`[data-message-id="${id}"]`).element.getBoundingClientRect().top;
    try {
      // Paged up to the first message: the hit is far below, off the page.
      while (wrapper.find('.message-row').attributes('data-message-id') !== 'm0') {
        view.scrollTo(0);
        await settle();
      }
      await wrapper.setProps({ focusedMessageId: 'm200' });
      await vi.waitFor(() => expect(topOf('m200')).toBe(180), { timeout: 20_000 });
      expect(smooth.started()).toBe(1);

      // Older rows come in at the top as ever, the row read there staying where it was.
      view.scrollTo(0);
      const atTop = wrapper.find('.message-row').attributes('data-message-id')!;
      await settle();
      expect(wrapper.find('.message-row').attributes('data-message-id')).not.toBe(atTop);
      expect(topOf(atTop)).toBe(0);
      expect(smooth.started()).toBe(1);
    } finally {
      rect.mockRestore();
    }
  });
});

describe('a burst of arriving messages', { timeout: 30_000 }, () => {
  it('refreshes the scrollbars once for the messages that arrive within one frame, not once for each', async () => {
    const wrapper = mountList({ messages: page(100, MESSAGE_WINDOW_ROWS) });
    geometry(wrapper);
    await settle();
    refreshes.count = 0;
    refreshes.forced = 0;
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    let shown = page(100, MESSAGE_WINDOW_ROWS);
    try {
      for (const arriving of page(100 + MESSAGE_WINDOW_ROWS, 30)) {
        shown = [...shown, { ...arriving, isSelf: false }];
        await wrapper.setProps({ messages: shown });
        await flushPromises();
      }
      while (frames.length > 0) for (const callback of frames.splice(0)) callback(performance.now());
    } finally {
      vi.unstubAllGlobals();
    }
    await settle();
    expect(wrapper.findAll('.message-row')).toHaveLength(Math.min(MESSAGE_WINDOW_ROWS + 30, MESSAGE_FOLLOW_ROWS));
    expect(refreshes.count).toBeGreaterThan(0);
    expect(refreshes.count).toBeLessThanOrEqual(3);
  });

  it('spaces the refreshes of a burst that goes on frame after frame, so that its forced style reads stay few', async () => {
    const wrapper = mountList({ messages: page(100, MESSAGE_WINDOW_ROWS) });
    geometry(wrapper);
    await settle();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
    refreshes.times = [];
    let shown = page(100, MESSAGE_WINDOW_ROWS);
    try {
      for (const arriving of page(100 + MESSAGE_WINDOW_ROWS, 30)) {
        shown = [...shown, { ...arriving, isSelf: false }];
        await wrapper.setProps({ messages: shown });
        await vi.advanceTimersByTimeAsync(16);
      }
      await vi.advanceTimersByTimeAsync(SCROLLBAR_REFRESH_SPACING_MS * 2);
    } finally {
      vi.useRealTimers();
    }
    const refreshedAt = [...refreshes.times];
    await settle();
    expect(wrapper.findAll('.message-row')).toHaveLength(Math.min(MESSAGE_WINDOW_ROWS + 30, MESSAGE_FOLLOW_ROWS));
    // 30 frames of 16 ms: the first refresh, then one a spacing, and a last one for the rows since.
    expect(refreshedAt.length).toBeGreaterThan(0);
    expect(refreshedAt.length).toBeLessThanOrEqual(Math.ceil((30 * 16) / SCROLLBAR_REFRESH_SPACING_MS) + 1);
    for (let index = 1; index < refreshedAt.length; index += 1) expect(refreshedAt[index]! - refreshedAt[index - 1]!).toBeGreaterThanOrEqual(SCROLLBAR_REFRESH_SPACING_MS);
  });

  it('refreshes the scrollbars after the second frame that follows an arrival, not in between the two', async () => {
    const wrapper = mountList({ messages: page(100, 20) });
    geometry(wrapper);
    await settle();
    refreshes.count = 0;
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    const nextFrame = async () => {
      for (const callback of frames.splice(0)) callback(performance.now());
      await new Promise((resolve) => setTimeout(resolve, 0));
      await flushPromises();
    };
    const counted: number[] = [];
    try {
      await wrapper.setProps({ messages: page(100, 21) });
      await flushPromises();
      await nextFrame();
      counted.push(refreshes.count);
      await nextFrame();
      counted.push(refreshes.count);
    } finally {
      vi.unstubAllGlobals();
    }
    expect(counted).toEqual([0, 1]);
  });

  it('opens another conversation at its newest row with one scrollbar refresh, none more as it settles', async () => {
    const wrapper = mountList({ messages: page(100, MESSAGE_WINDOW_ROWS) });
    const view = geometry(wrapper);
    await settle();
    refreshes.count = 0;
    refreshes.forced = 0;
    await wrapper.setProps({ conversation: { id: 'C2Ccarol', kind: 'c2c', title: 'Carol' }, messages: page(300, 15) });
    await settle();
    expect(view.top).toBe(Math.min(15, MESSAGE_WINDOW_ROWS) * 40);
    expect(refreshes.count).toBe(1);
  });

  it('opens another conversation without touching the attributes of the scrollbars\' host, which would make them measure it again', async () => {
    const wrapper = mountList({ messages: page(100, 20) });
    geometry(wrapper);
    await settle();
    const changed: string[] = [];
    const observer = new MutationObserver((records) => changed.push(...records.map((record) => record.attributeName ?? '')));
    observer.observe(wrapper.find('.message-scroll').element, { attributes: true, attributeFilter: ['class', 'style'] });
    await wrapper.setProps({ conversation: { id: 'C2Ccarol', kind: 'c2c', title: 'Carol' }, messages: page(300, 30) });
    await settle();
    observer.disconnect();
    expect(changed).toEqual([]);
  });

  it.each([
    { from: 5, to: 8, forced: 0 },
    { from: 5, to: 15, forced: 1 },
    { from: 20, to: 8, forced: 1 },
  ])('opening a conversation of $to rows after one of $from forces $forced refreshes, 10 rows filling the view', async ({ from, to, forced }) => {
    const wrapper = mountList({ messages: [] });
    geometry(wrapper);
    await wrapper.setProps({ messages: page(100, from), messageHistoryFinished: true });
    await settle();
    refreshes.forced = 0;
    await wrapper.setProps({ conversation: { id: 'C2Ccarol', kind: 'c2c', title: 'Carol' }, messages: page(300, to), messageHistoryFinished: true });
    await settle();
    expect(refreshes.forced).toBe(forced);
  });

  it.each([
    ['the group side bar opening', { groupSidebarOpen: true }],
    ['another conversation opening', { conversation: { id: 'C2Ccarol', kind: 'c2c', title: 'Carol' }, messages: page(300, 20) }],
  ])('still forces a refresh for %s', async (_change, props) => {
    const wrapper = mountList({ messages: page(100, 20) });
    geometry(wrapper);
    await settle();
    refreshes.forced = 0;
    await wrapper.setProps(props);
    await settle();
    expect(refreshes.forced).toBeGreaterThan(0);
  });
});
