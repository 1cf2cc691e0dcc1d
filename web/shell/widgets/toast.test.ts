import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { nextTick } from 'vue';
import ToastHost from './ToastHost.vue';
import { createToastQueue, toast, type ToastQueue } from './toast';

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  for (const item of [...toast.state.items]) toast.remove(item.id);
  toast.setPlacement('bottom-center');
  vi.useRealTimers();
});

function messages(queue: ToastQueue): string[] {
  return queue.state.items.map((item) => item.message);
}

describe('toast queue', () => {
  it.each([
    { name: 'zero', given: 0, expected: 600 },
    { name: 'just under the floor', given: 599, expected: 600 },
    { name: 'longer than the default', given: 2500, expected: 2500 },
    { name: 'not given', given: undefined, expected: 2000 },
    { name: 'not a number', given: Number.NaN, expected: 2000 },
  ])('a duration $name stays $expected ms', ({ given, expected }) => {
    const queue = createToastQueue();
    queue.info('保存成功', given === undefined ? undefined : { durationMs: given });
    expect(queue.state.items[0]!.durationMs).toBe(expected);
    vi.advanceTimersByTime(expected - 1);
    expect(queue.state.items).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(queue.state.items).toHaveLength(0);
  });

  it('trims the text and shows nothing, placement included, for blanks', () => {
    const queue = createToastQueue();
    queue.error('   ', { placement: 'top-right' });
    expect(queue.state.items).toHaveLength(0);
    expect(queue.state.placement).toBe('bottom-center');
    queue.error('  网络异常 ');
    expect(messages(queue)).toEqual(['网络异常']);
  });

  it('keeps three at a time; the fourth pushes out the oldest and the rest keep their time', () => {
    const queue = createToastQueue();
    queue.info('一');
    vi.advanceTimersByTime(500);
    queue.info('二');
    queue.info('三');
    vi.advanceTimersByTime(500);
    queue.info('四');
    expect(messages(queue)).toEqual(['二', '三', '四']);
    // "二" and "三" were shown at 500 ms and go at 2500 ms; "四" at 3000 ms.
    vi.advanceTimersByTime(1499);
    expect(messages(queue)).toEqual(['二', '三', '四']);
    vi.advanceTimersByTime(1);
    expect(messages(queue)).toEqual(['四']);
    vi.advanceTimersByTime(500);
    expect(messages(queue)).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('numbers toasts from 1 and never merges equal texts', () => {
    const queue = createToastQueue();
    queue.success('已复制');
    queue.success('已复制');
    expect(queue.state.items.map((item) => [item.id, item.kind, item.message])).toEqual([
      [1, 'success', '已复制'],
      [2, 'success', '已复制'],
    ]);
  });

  it('removes by id at once and cancels the timer; unknown ids do nothing', () => {
    const queue = createToastQueue();
    queue.warning('甲');
    queue.warning('乙');
    queue.remove(1);
    queue.remove(42);
    expect(messages(queue)).toEqual(['乙']);
    expect(vi.getTimerCount()).toBe(1);
  });

  it('keeps a placement given by options for later toasts', () => {
    const queue = createToastQueue();
    queue.info('一', { placement: 'top-center' });
    queue.info('二');
    expect(queue.state.placement).toBe('top-center');
    queue.setPlacement('top-right');
    expect(queue.state.placement).toBe('top-right');
  });
});

describe('ToastHost', () => {
  it('renders the queue in order with role status, kind classes and a polite live region', async () => {
    const wrapper = mount(ToastHost);
    toast.success('已保存');
    toast.error('发送失败');
    await nextTick();
    const layer = wrapper.get('.vk-toast-layer');
    expect(layer.attributes('aria-live')).toBe('polite');
    expect(layer.classes()).toContain('vk-toast-layer-bottom-center');
    const rows = wrapper.findAll('.vk-toast');
    expect(rows.map((row) => row.text())).toEqual(['已保存', '发送失败']);
    expect(rows.map((row) => row.attributes('role'))).toEqual(['status', 'status']);
    expect(rows[0]!.classes()).toContain('vk-toast-success');
    expect(rows[1]!.classes()).toContain('vk-toast-error');
    expect(rows[0]!.find('svg').classes()).toContain('lucide-circle-check-icon');
    expect(rows[1]!.find('svg').classes()).toContain('lucide-circle-alert-icon');
  });

  it('shows toasts made before it was mounted, then drops them when their time is up', async () => {
    toast.info('启动中');
    vi.advanceTimersByTime(1500);
    const wrapper = mount(ToastHost);
    expect(wrapper.findAll('.vk-toast').map((row) => row.text())).toEqual(['启动中']);
    vi.advanceTimersByTime(500);
    await nextTick();
    expect(wrapper.findAll('.vk-toast')).toHaveLength(0);
  });

  it('never shows more than three rows', async () => {
    const wrapper = mount(ToastHost);
    for (const text of ['一', '二', '三', '四', '五']) toast.info(text);
    await nextTick();
    expect(wrapper.findAll('.vk-toast').map((row) => row.text())).toEqual(['三', '四', '五']);
  });

  it('shows server text as text, never as markup', async () => {
    const wrapper = mount(ToastHost);
    toast.error('<img src=x onerror="alert(1)">失败');
    await nextTick();
    expect(wrapper.find('.vk-toast img').exists()).toBe(false);
    expect(wrapper.get('.vk-toast-text').text()).toBe('<img src=x onerror="alert(1)">失败');
  });

  it.each([
    { placement: 'top-center', layerClass: 'vk-toast-layer-top-center' },
    { placement: 'top-right', layerClass: 'vk-toast-layer-top-right' },
    { placement: 'middle', layerClass: 'vk-toast-layer-bottom-center' },
  ])('places the layer for $placement', async ({ placement, layerClass }) => {
    const wrapper = mount(ToastHost);
    toast.setPlacement(placement as 'top-center');
    await nextTick();
    expect(wrapper.get('.vk-toast-layer').classes()).toContain(layerClass);
  });
});
