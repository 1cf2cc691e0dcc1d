import { afterEach, describe, expect, it, vi } from 'vitest';
import { afterNextPaintTogether } from './afterNextPaint';

afterEach(() => vi.useRealTimers());

describe('afterNextPaintTogether', () => {
  it('gives every caller until the paint one wait, and a caller after it the next paint', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    const first = afterNextPaintTogether();
    expect(afterNextPaintTogether()).toBe(first);
    let painted = false;
    void first.then(() => (painted = true));
    await Promise.resolve();
    expect(painted).toBe(false);
    vi.advanceTimersToNextFrame();
    await vi.runOnlyPendingTimersAsync();
    expect(painted).toBe(true);
    const next = afterNextPaintTogether();
    expect(next).not.toBe(first);
    let nextPainted = false;
    void next.then(() => (nextPainted = true));
    await Promise.resolve();
    expect(nextPainted).toBe(false);
    vi.advanceTimersToNextFrame();
    await vi.runOnlyPendingTimersAsync();
    expect(nextPainted).toBe(true);
  });
});
