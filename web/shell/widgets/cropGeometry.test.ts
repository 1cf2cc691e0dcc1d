// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { baseScale, clampOffset, cropFrame, displaySize, normalizeRatio, outputSize, picturePlacement, sourceRect } from './cropGeometry';

const STAGE = { width: 760, height: 420 };

describe('crop geometry', () => {
  it.each([
    { ratio: 1, frame: { left: 190, top: 20, width: 380, height: 380 } },
    { ratio: 1.5, frame: { left: 95, top: 20, width: 570, height: 380 } },
    { ratio: 4, frame: { left: 20, top: 120, width: 720, height: 180 } },
  ])('frames ratio $ratio in a 760 × 420 stage', ({ ratio, frame }) => {
    expect(cropFrame(STAGE, ratio)).toEqual(frame);
  });

  it('has no frame before the stage is measured', () => {
    expect(cropFrame({ width: 0, height: 420 }, 1)).toEqual({ left: 0, top: 0, width: 0, height: 0 });
  });

  it.each([
    { given: 0, ratio: 1 },
    { given: -2, ratio: 1 },
    { given: Number.NaN, ratio: 1 },
    { given: 1.5, ratio: 1.5 },
  ])('counts the ratio $given as $ratio', ({ given, ratio }) => {
    expect(normalizeRatio(given)).toBe(ratio);
  });

  it('covers a square frame with a wide picture that moves only sideways at zoom 1', () => {
    const natural = { width: 2000, height: 1000 };
    const frame = cropFrame(STAGE, 1);
    expect(baseScale(natural, frame)).toBe(0.38);
    const display = displaySize(natural, frame, 1);
    expect(clampOffset({ x: 500, y: 80 }, display, frame)).toEqual({ x: 190, y: 0 });
    expect(clampOffset({ x: -500, y: -80 }, display, frame)).toEqual({ x: -190, y: 0 });
  });

  it('crops the framed part in picture pixels', () => {
    const natural = { width: 2000, height: 1000 };
    const frame = cropFrame(STAGE, 1);
    const display = displaySize(natural, frame, 2);
    const picture = picturePlacement(frame, display, clampOffset({ x: 10000, y: 0 }, display, frame));
    const source = sourceRect(natural, frame, picture);
    expect(source.left).toBeCloseTo(0);
    expect(source.top).toBeCloseTo(250);
    expect(source.width).toBeCloseTo(500);
    expect(source.height).toBeCloseTo(500);
  });

  it.each([
    { width: 1024, ratio: 1, size: { width: 1024, height: 1024 } },
    { width: 1200, ratio: 1.5, size: { width: 1200, height: 800 } },
    { width: 1024, ratio: 4, size: { width: 1280, height: 320 } },
    { width: 100, ratio: 1, size: { width: 320, height: 320 } },
    { width: 0, ratio: 1, size: { width: 1024, height: 1024 } },
    { width: 1024, ratio: 0.25, size: { width: 1024, height: 4096 } },
  ])('outputs $width at ratio $ratio as $size.width × $size.height, keeping the ratio', ({ width, ratio, size }) => {
    expect(outputSize(width, ratio)).toEqual(size);
  });
});
