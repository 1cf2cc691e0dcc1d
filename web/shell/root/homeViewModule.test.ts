import { afterEach, describe, expect, it, vi } from 'vitest';

const home = vi.hoisted(() => ({ loads: 0 }));
vi.mock('../../home/HomeView.vue', () => {
  home.loads += 1;
  return { default: { name: 'HomeView' } };
});

/** Frames and idle periods that the test hands out one at a time. */
function drivenPage() {
  const frames: FrameRequestCallback[] = [];
  const idles: IdleRequestCallback[] = [];
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
  vi.stubGlobal('requestIdleCallback', (callback: IdleRequestCallback) => idles.push(callback));
  const settle = () => new Promise((done) => setTimeout(done, 0));
  return {
    async paint() {
      for (const frame of frames.splice(0)) frame(performance.now());
      await settle();
      await settle();
    },
    async idle() {
      for (const idle of idles.splice(0)) idle({ didTimeout: false, timeRemaining: () => 50 });
      await settle();
    },
    pendingIdles: () => idles.length,
  };
}

describe('loading the home view while the sign-in form waits', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('asks for the home view once the form has painted and the page idles, and once only', async () => {
    const page = drivenPage();
    const { loadHomeView, prepareHomeViewWhenIdle } = await import('./homeViewModule');
    const prepared = prepareHomeViewWhenIdle();
    await Promise.resolve();
    expect(page.pendingIdles()).toBe(0);
    await page.paint();
    expect(page.pendingIdles()).toBe(1);
    expect(home.loads).toBe(0);
    await page.idle();
    await prepared;
    await vi.waitFor(() => expect(home.loads).toBe(1));

    const again = prepareHomeViewWhenIdle();
    await page.paint();
    await page.idle();
    await again;
    expect((await loadHomeView()).default).toEqual({ name: 'HomeView' });
    expect(home.loads).toBe(1);
  });
});
