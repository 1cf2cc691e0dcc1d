import { afterEach, describe, expect, it, vi } from 'vitest';
import { coverBodyBackdrop, parseBackdropLayers, placementsAt, quickenBodyBackdrop, startBodyBackdrop, veilBodyBackdrop } from './bodyBackdrop';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { DARK_PALETTE, LIGHT_DEFAULT_PALETTE, LIGHT_GREEN_PALETTE, LIGHT_YELLOW_PALETTE } from './themePalettes';

describe('parseBackdropLayers', () => {
  it('reads the five layers of every palette, colours with commas intact', () => {
    for (const palette of [LIGHT_DEFAULT_PALETTE, LIGHT_GREEN_PALETTE, LIGHT_YELLOW_PALETTE, DARK_PALETTE]) {
      const layers = parseBackdropLayers(palette['--theme-body-bg-image']);
      expect(layers).toHaveLength(5);
      for (const layer of layers) expect(layer.outer).toMatch(/^rgba\(\d+, \d+, \d+, 0\)$/);
    }
    expect(parseBackdropLayers('radial-gradient(closest-side, rgba(96, 165, 250, 0.13), rgba(96, 165, 250, 0))')).toEqual([
      { inner: 'rgba(96, 165, 250, 0.13)', outer: 'rgba(96, 165, 250, 0)' },
    ]);
  });

  it.each([['none'], [''], ['linear-gradient(135deg, #fff 0%, #000 100%)'], ['radial-gradient(circle, #fff, #000)']])(
    'skips what is no closest-side radial layer: %s',
    (image) => expect(parseBackdropLayers(image)).toEqual([]),
  );
});

describe('placementsAt', () => {
  it.each([
    [0, { size: 130, x: -80, y: -80 }, { size: 90, x: 50, y: 50 }],
    [0.25, { size: 100, x: -60, y: -90 }, { size: 60, x: 40, y: 60 }],
    [0.125, { size: 115, x: -70, y: -85 }, { size: 75, x: 45, y: 55 }],
    [0.875, { size: 110, x: -65, y: -60 }, { size: 80, x: 45, y: 55 }],
    [1, { size: 130, x: -80, y: -80 }, { size: 90, x: 50, y: 50 }],
    [1.25, { size: 100, x: -60, y: -90 }, { size: 60, x: 40, y: 60 }],
  ])('at %s of the loop', (progress, first, last) => {
    const placements = placementsAt(progress);
    expect(placements).toHaveLength(5);
    expect(placements[0]).toEqual(first);
    expect(placements[4]).toEqual(last);
  });
});

describe('startBodyBackdrop', () => {
  // The page's frames, run one timer at a time; each drawn frame fills the five layers.
  function drivenPage() {
    vi.useFakeTimers();
    const fills = vi.fn();
    const gradient = { addColorStop: () => undefined };
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
      return { canvas: this, clearRect: () => undefined, createRadialGradient: () => gradient, fillRect: fills, fillStyle: '' } as never;
    });
    document.documentElement.style.setProperty('--theme-body-bg-image', LIGHT_DEFAULT_PALETTE['--theme-body-bg-image']);
    return {
      fills,
      pending: () => vi.getTimerCount(),
      /** Runs the next frames, and lets the palette watch see what they changed. */
      async runFrames(count: number) {
        for (let index = 0; index < count; index += 1) {
          await vi.advanceTimersToNextTimerAsync();
          await Promise.resolve();
        }
      },
    };
  }

  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('stops drawing while a view covers the window, and goes on once the last cover is gone', async () => {
    const page = drivenPage();
    const stop = startBodyBackdrop();
    await page.runFrames(2);
    expect(page.fills).toHaveBeenCalledTimes(10);

    const uncoverHome = coverBodyBackdrop();
    const uncoverOther = coverBodyBackdrop();
    await Promise.resolve();
    expect(page.pending()).toBe(0);
    uncoverHome();
    uncoverHome();
    await Promise.resolve();
    expect(page.pending()).toBe(0);

    uncoverOther();
    await Promise.resolve();
    page.fills.mockClear();
    await page.runFrames(1);
    expect(page.fills).toHaveBeenCalledTimes(5);
    stop();
    expect(page.pending()).toBe(0);
  });

  // Painted over by the covering view, it would still be drawn into every area the web view repaints.
  it('hides its canvas while a view covers the window, and shows it again once the cover is gone', () => {
    drivenPage();
    const sheet = document.createElement('style');
    sheet.textContent = readFileSync(join(import.meta.dirname, 'theme.css'), 'utf8');
    document.head.append(sheet);
    const stop = startBodyBackdrop();
    const canvas = document.querySelector('canvas.vk-body-backdrop');
    if (!canvas) throw new Error('no backdrop canvas');
    expect(getComputedStyle(canvas).visibility).toBe('visible');
    const uncover = coverBodyBackdrop();
    try {
      expect(getComputedStyle(canvas).visibility).toBe('hidden');
    } finally {
      uncover();
    }
    try {
      expect(getComputedStyle(canvas).visibility).toBe('visible');
    } finally {
      stop();
      sheet.remove();
    }
  });

  it('reads the palette again only when it changes, not on every frame it draws', async () => {
    const page = drivenPage();
    const stop = startBodyBackdrop();
    await page.runFrames(1);
    const styleReads = vi.spyOn(window, 'getComputedStyle');
    await page.runFrames(3);
    expect(styleReads).not.toHaveBeenCalled();
    expect(page.pending()).toBe(1);
    document.documentElement.setAttribute('data-ui-theme-resolved', 'dark');
    await Promise.resolve();
    // Not in the palette watch, which runs in the middle of whatever changed the palette.
    expect(styleReads).not.toHaveBeenCalled();
    await page.runFrames(2);
    expect(styleReads).toHaveBeenCalledTimes(1);
    document.documentElement.removeAttribute('data-ui-theme-resolved');
    stop();
  });

  it('draws a frame every half second under a veil, and eight a second again once the last veil is gone', async () => {
    const page = drivenPage();
    const stop = startBodyBackdrop();
    await page.runFrames(1);
    const releaseLogin = veilBodyBackdrop();
    const releaseForm = veilBodyBackdrop();
    await page.runFrames(1);
    page.fills.mockClear();
    await vi.advanceTimersByTimeAsync(499);
    expect(page.fills).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(page.fills).toHaveBeenCalledTimes(5);

    releaseLogin();
    releaseLogin();
    await page.runFrames(1);
    page.fills.mockClear();
    await vi.advanceTimersByTimeAsync(125);
    expect(page.fills).not.toHaveBeenCalled();
    releaseForm();
    await page.runFrames(2);
    page.fills.mockClear();
    await vi.advanceTimersByTimeAsync(125);
    expect(page.fills).toHaveBeenCalledTimes(5);
    stop();
  });

  it.each([
    ['the sign-in loop', false, 0.4],
    ['the quicker loop of the register and forgot-password views', true, 0.5],
  ])('places the layers along %s', async (_name, quick, progress) => {
    const page = drivenPage();
    vi.spyOn(window.performance, 'now').mockReturnValue(4_000);
    const release = quick ? quickenBodyBackdrop() : () => undefined;
    const stop = startBodyBackdrop();
    await page.runFrames(1);
    // The last layer is filled first; jsdom's window is 1024 × 768, drawn at a quarter.
    const vmax = (1024 / 100) * 0.25;
    const last = placementsAt(progress)[4]!;
    const [x, y, side] = page.fills.mock.calls[0]! as number[];
    expect([x, y, side]).toEqual([last.x * vmax, last.y * vmax, last.size * vmax].map((value) => expect.closeTo(value, 6)));
    release();
    stop();
  });
});
