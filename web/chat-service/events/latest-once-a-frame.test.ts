// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { frameHandOffs, latestOnceAFrame, UNDRAWN_PAGE_WAIT_MS } from './latest-once-a-frame';

describe('latestOnceAFrame', () => {
  let frames: FrameRequestCallback[] = [];
  const drawFrame = () => {
    for (const callback of frames.splice(0)) callback(0);
  };

  beforeEach(() => {
    frames = [];
    vi.useFakeTimers();
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal('cancelAnimationFrame', (request: number) => {
      frames[request - 1] = () => undefined;
    });
  });

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('hands on the latest values of every kind in one frame callback, so the views update once for them all', () => {
    const delivered: string[] = [];
    const handOffs = frameHandOffs();
    const lists = latestOnceAFrame<string>((value) => delivered.push(`list ${value}`), handOffs);
    const totals = latestOnceAFrame<number>((value) => delivered.push(`total ${value}`), handOffs);
    lists.push('a');
    totals.push(1);
    lists.push('b');
    totals.push(0);
    expect(frames).toHaveLength(1);
    expect(delivered).toEqual([]);
    drawFrame();
    expect(delivered).toEqual(['list b', 'total 0']);
    vi.advanceTimersByTime(UNDRAWN_PAGE_WAIT_MS);
    expect(delivered).toEqual(['list b', 'total 0']);
  });

  it('still hands on the others when one is dropped or throws, and throws its error after them', () => {
    const delivered: string[] = [];
    const handOffs = frameHandOffs();
    const dropped = latestOnceAFrame<string>((value) => delivered.push(`dropped ${value}`), handOffs);
    const failing = latestOnceAFrame<string>(() => {
      throw new Error('view failed');
    }, handOffs);
    const kept = latestOnceAFrame<string>((value) => delivered.push(`kept ${value}`), handOffs);
    dropped.push('a');
    failing.push('b');
    kept.push('c');
    dropped.drop();
    expect(drawFrame).toThrow('view failed');
    expect(delivered).toEqual(['kept c']);
  });

  it('hands on after a while on a page that draws no frame, and not again at a later frame', () => {
    const delivered: number[] = [];
    const totals = latestOnceAFrame<number>((value) => delivered.push(value));
    totals.push(4);
    vi.advanceTimersByTime(UNDRAWN_PAGE_WAIT_MS - 1);
    expect(delivered).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(delivered).toEqual([4]);
    drawFrame();
    expect(delivered).toEqual([4]);
  });
});
