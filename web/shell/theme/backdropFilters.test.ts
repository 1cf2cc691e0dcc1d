import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell } from '../fakeShell';
import { markBackdropFilterSupport, NO_BACKDROP_FILTER_CLASS } from './backdropFilters';
import { DARK_PALETTE, LIGHT_DEFAULT_PALETTE, LIGHT_GREEN_PALETTE, LIGHT_YELLOW_PALETTE } from './themePalettes';

const rootMarked = () => document.documentElement.classList.contains(NO_BACKDROP_FILTER_CLASS);

describe('markBackdropFilterSupport', () => {
  afterEach(() => document.documentElement.classList.remove(NO_BACKDROP_FILTER_CLASS));

  it.each([
    ['a browser (no shell)', null, false],
    ['a composited desktop window', { drawsBackdropFilters: true }, false],
    ['a desktop window without compositing', { drawsBackdropFilters: false }, true],
  ] as const)('in %s marks the root: %s', (_where, shell, marked) => {
    markBackdropFilterSupport(document, shell);
    expect(rootMarked()).toBe(marked);
  });

  it('reads the installed shell by default and clears a mark the shell no longer asks for', () => {
    const fake = installFakeShell();
    try {
      document.documentElement.classList.add(NO_BACKDROP_FILTER_CLASS);
      markBackdropFilterSupport();
      expect(rootMarked()).toBe(false);
    } finally {
      fake.uninstall();
    }
  });
});

/** The red, green and blue of an `rgba()` or `#rrggbb` colour, and its alpha. */
function channels(colour: string): { rgb: number[]; alpha: number } {
  const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(colour);
  if (hex) return { rgb: hex.slice(1).map((part) => Number.parseInt(part, 16)), alpha: 1 };
  const numbers = (colour.match(/[\d.]+/g) ?? []).map(Number);
  return { rgb: numbers.slice(0, 3), alpha: numbers[3] ?? 1 };
}

describe('the opaque fill of frosted surfaces', () => {
  it.each([
    ['light default', LIGHT_DEFAULT_PALETTE],
    ['light green', LIGHT_GREEN_PALETTE],
    ['light yellow', LIGHT_YELLOW_PALETTE],
    ['dark', DARK_PALETTE],
  ])('is the %s palette\'s elevated surface at full alpha', (_name, palette) => {
    const elevated = channels(palette['--theme-surface-elevated']);
    const plain = channels(palette['--theme-surface-bg']);
    expect(elevated.alpha).toBeLessThan(1);
    expect(plain).toEqual({ rgb: elevated.rgb, alpha: 1 });
  });
});
