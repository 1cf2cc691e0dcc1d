import { describe, expect, it } from 'vitest';
import { parseBackdropLayers, placementsAt } from './bodyBackdrop';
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
