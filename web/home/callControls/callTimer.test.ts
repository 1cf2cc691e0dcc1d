import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { effectScope, nextTick, ref } from 'vue';
import { useCallTimer } from './callTimer';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function runningTimer() {
  const running = ref(false);
  const scope = effectScope();
  const timer = scope.run(() => useCallTimer(() => running.value))!;
  onTestFinished(() => scope.stop());
  return { running, timer };
}

describe('the call timer', () => {
  it('counts from zero each time the call runs again, with one interval at a time', async () => {
    const { running, timer } = runningTimer();
    running.value = true;
    await nextTick();
    vi.advanceTimersByTime(3_000);
    expect(timer.timerText.value).toBe('00:03');
    running.value = false;
    await nextTick();
    expect(timer.timerText.value).toBe('00:00');
    running.value = true;
    await nextTick();
    vi.advanceTimersByTime(2_000);
    expect(timer.timerText.value).toBe('00:02');
    expect(vi.getTimerCount()).toBe(1);
  });

  it('stops ticking at unmount', async () => {
    const { running, timer } = runningTimer();
    running.value = true;
    await nextTick();
    vi.advanceTimersByTime(5_000);
    timer.stop();
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(5_000);
    expect(timer.timerText.value).toBe('00:00');
  });
});
