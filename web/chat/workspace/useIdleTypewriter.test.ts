import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, nextTick, ref } from 'vue';
import { mount } from '@vue/test-utils';
import { VIEW_COVERED } from '../../shell/root/viewCovered';
import { IDLE_PHRASES, useIdleTypewriter } from './useIdleTypewriter';

const Typed = defineComponent({
  setup() {
    const typed = useIdleTypewriter();
    return () => h('p', typed.title.value);
  },
});

describe('the idle typewriter', () => {
  let focused = true;
  beforeEach(() => {
    vi.useFakeTimers();
    focused = true;
    vi.spyOn(document, 'hasFocus').mockImplementation(() => focused);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('types while its window has focus, rests without it, and goes on where it stopped', async () => {
    const wrapper = mount(Typed);
    await vi.advanceTimersByTimeAsync(78 * 3);
    expect(wrapper.text()).toBe(IDLE_PHRASES[0].title.slice(0, 3));

    focused = false;
    window.dispatchEvent(new Event('blur'));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(wrapper.text()).toBe(IDLE_PHRASES[0].title.slice(0, 3));
    expect(vi.getTimerCount()).toBe(0);

    focused = true;
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(78 * 2);
    expect(wrapper.text()).toBe(IDLE_PHRASES[0].title.slice(0, 5));
    wrapper.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('blinks its caret on a one-second cycle and rests it shown while the window has no focus', async () => {
    const Caret = defineComponent({
      setup() {
        const typed = useIdleTypewriter();
        return () => h('i', typed.caretShown.value ? 'shown' : 'off');
      },
    });
    const wrapper = mount(Caret);
    const seen: string[] = [];
    for (let half = 0; half < 4; half += 1) {
      seen.push(wrapper.text());
      await vi.advanceTimersByTimeAsync(500);
    }
    expect(seen).toEqual(['shown', 'off', 'shown', 'off']);
    await vi.advanceTimersByTimeAsync(500);
    expect(wrapper.text()).toBe('off');

    focused = false;
    window.dispatchEvent(new Event('blur'));
    await nextTick();
    expect(wrapper.text()).toBe('shown');
    expect(vi.getTimerCount()).toBe(0);
    focused = true;
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(500);
    expect(wrapper.text()).toBe('off');
    wrapper.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('rests while the page is hidden, even with focus', async () => {
    const wrapper = mount(Typed);
    await vi.advanceTimersByTimeAsync(78);
    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(wrapper.text()).toBe(IDLE_PHRASES[0].title.slice(0, 1));
    visibility.mockReturnValue('visible');
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(78);
    expect(wrapper.text()).toBe(IDLE_PHRASES[0].title.slice(0, 2));
    wrapper.unmount();
  });

  it.each([
    ['a layer of the root view covers it', 'covered'],
    ['its screen is not shown (a conversation is open)', 'unshown'],
  ] as const)('rests with no timer left while %s, though the window keeps its focus', async (_case, cause) => {
    const covered = ref(false);
    const shown = ref(true);
    const Shown = defineComponent({
      setup() {
        const typed = useIdleTypewriter(() => shown.value);
        return () => h('p', typed.title.value);
      },
    });
    const wrapper = mount(Shown, { global: { provide: { [VIEW_COVERED as symbol]: covered } } });
    const away = (on: boolean) => (cause === 'covered' ? (covered.value = on) : (shown.value = !on));
    await vi.advanceTimersByTimeAsync(78);
    away(true);
    await nextTick();
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(wrapper.text()).toBe(IDLE_PHRASES[0].title.slice(0, 1));
    away(false);
    await vi.advanceTimersByTimeAsync(78);
    expect(wrapper.text()).toBe(IDLE_PHRASES[0].title.slice(0, 2));
    wrapper.unmount();
  });
});
