import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h } from 'vue';
import { mount } from '@vue/test-utils';
import { sendButtonLabel, useCountdown, type Countdown } from './useCountdown';

function mounted(): { countdown: Countdown; unmount: () => void } {
  let countdown!: Countdown;
  const wrapper = mount(defineComponent({ setup: () => ((countdown = useCountdown()), () => h('i')) }));
  return { countdown, unmount: () => wrapper.unmount() };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('code countdown', () => {
  it('counts from 60s down to 0, one second at a time', () => {
    const { countdown } = mounted();
    countdown.start();
    expect(sendButtonLabel(countdown.seconds.value, false)).toBe('60s');
    vi.advanceTimersByTime(1000);
    expect(countdown.seconds.value).toBe(59);
    vi.advanceTimersByTime(58_000);
    expect(sendButtonLabel(countdown.seconds.value, false)).toBe('1s');
    vi.advanceTimersByTime(1000);
    expect(sendButtonLabel(countdown.seconds.value, false)).toBe('发送验证码');
    expect(vi.getTimerCount()).toBe(0);
  });

  it('stops with the view', () => {
    const { countdown, unmount } = mounted();
    countdown.start();
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each([
    [0, true, '发送中'],
    [5, true, '5s'],
    [0, false, '发送验证码'],
  ])('label at %is while sending=%s is %s', (seconds, sending, label) => {
    expect(sendButtonLabel(seconds, sending)).toBe(label);
  });
});
