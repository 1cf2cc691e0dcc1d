import { afterEach, describe, expect, it, vi } from 'vitest';
import type { VelmShell } from '../bridge';
import { placeScrollbarHandlesByScript } from './scrollbarHandles';

const desktopShell = {} as VelmShell;

function offerScrollTimeline(made: (options: unknown) => void): unknown {
  class FakeScrollTimeline {
    constructor(options: unknown) {
      made(options);
    }
  }
  Object.defineProperty(window, 'ScrollTimeline', { value: FakeScrollTimeline, configurable: true, writable: true });
  return FakeScrollTimeline;
}

describe('placeScrollbarHandlesByScript', () => {
  afterEach(() => {
    Reflect.deleteProperty(window, 'ScrollTimeline');
    document.body.replaceChildren();
  });

  it('leaves a browser its scroll timelines', () => {
    const offered = offerScrollTimeline(() => undefined);
    placeScrollbarHandlesByScript(window, null);
    expect(Reflect.get(window, 'ScrollTimeline')).toBe(offered);
  });

  // The library is loaded after the call, as the views that use it are.
  it('in the desktop shell, the scrollbars of a list then make no scroll timeline', async () => {
    const made = vi.fn();
    offerScrollTimeline(made);
    placeScrollbarHandlesByScript(window, desktopShell);
    const { OverlayScrollbars } = await import('overlayscrollbars');
    const host = document.createElement('div');
    host.append(document.createElement('p'));
    document.body.append(host);
    OverlayScrollbars(host, {}).destroy();
    expect('ScrollTimeline' in window).toBe(false);
    expect(made).not.toHaveBeenCalled();
  });
});
