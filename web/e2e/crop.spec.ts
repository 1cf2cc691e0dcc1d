// @vitest-environment node
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { useFixtureBrowser } from './fixtureBrowser';
import type { CropFixture, QuadrantPicture, Rgb } from './cropFixture';

const SHOTS = join(tmpdir(), 'velm-e2e', 'crop');

const fixtures = useFixtureBrowser();
// One page for every case: each case loads the fixture afresh into it.
let page: Page;

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  page = await fixtures.browser.newPage({ viewport: { width: 1000, height: 720 } });
});

type CropWindow = Window & { velmCrop: CropFixture };

const PALETTE: Record<string, Rgb> = { R: [220, 40, 40], G: [40, 170, 60], B: [40, 70, 220], Y: [240, 210, 40] };

// Off-centre seams, so that a centred crop and the whole picture squeezed into the output differ.
const PICTURE: QuadrantPicture = {
  width: 1200,
  height: 800,
  splitX: 360,
  splitY: 480,
  topLeft: PALETTE['R']!,
  topRight: PALETTE['G']!,
  bottomLeft: PALETTE['B']!,
  bottomRight: PALETTE['Y']!,
};

const GRID = 10;
/** Samples this close to a seam in the output are left out: scaling and JPEG blocks blur it. */
const SEAM_MARGIN = 16;
/** Farther than this from every palette colour counts as no colour of the picture. */
const COLOUR_TOLERANCE = 60;

interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

function cellCentres(width: number, height: number): [number, number][] {
  const points: [number, number][] = [];
  for (let row = 0; row < GRID; row += 1) {
    for (let column = 0; column < GRID; column += 1) points.push([Math.floor(((column + 0.5) * width) / GRID), Math.floor(((row + 0.5) * height) / GRID)]);
  }
  return points;
}

/** The letter of the quadrant each sample should show, '.' where it lies on a seam. */
function expectedGrid(source: Rect, width: number, height: number): string[] {
  const letters = cellCentres(width, height).map(([x, y]) => {
    const sourceX = source.left + ((x + 0.5) / width) * source.width;
    const sourceY = source.top + ((y + 0.5) / height) * source.height;
    const nearSeamX = (Math.abs(sourceX - PICTURE.splitX) * width) / source.width < SEAM_MARGIN;
    const nearSeamY = (Math.abs(sourceY - PICTURE.splitY) * height) / source.height < SEAM_MARGIN;
    if (nearSeamX || nearSeamY) return '.';
    if (sourceY < PICTURE.splitY) return sourceX < PICTURE.splitX ? 'R' : 'G';
    return sourceX < PICTURE.splitX ? 'B' : 'Y';
  });
  return rows(letters);
}

function nearestLetter(colour: Rgb): string {
  let best = '?';
  let bestDistance = COLOUR_TOLERANCE;
  for (const [letter, reference] of Object.entries(PALETTE)) {
    const distance = Math.hypot(colour[0] - reference[0], colour[1] - reference[1], colour[2] - reference[2]);
    if (distance < bestDistance) {
      best = letter;
      bestDistance = distance;
    }
  }
  return best;
}

function rows(letters: string[]): string[] {
  return Array.from({ length: GRID }, (_, row) => letters.slice(row * GRID, (row + 1) * GRID).join(''));
}

async function openDialog(page: Page, aspectRatio: number, outputWidth: number): Promise<void> {
  await page.goto(`${fixtures.address}e2e/crop-fixture.html`);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  await page.evaluate((options) => (window as unknown as CropWindow).velmCrop.open(options), { picture: PICTURE, aspectRatio, outputWidth });
  await page.waitForFunction(() => {
    const image = document.querySelector<HTMLImageElement>('.vk-crop-image');
    return image !== null && image.complete && image.naturalWidth > 0 && parseFloat(image.style.width) > 0;
  });
}

/** Steps the slider up with Page Up, as the keyboard does, until it reads the zoom. */
async function zoomTo(page: Page, zoom: number): Promise<void> {
  const slider = page.locator('.vk-crop-zoom input');
  await slider.focus();
  for (let presses = 0; presses < 20 && Number(await slider.inputValue()) < zoom; presses += 1) await slider.press('PageUp');
  expect(Number(await slider.inputValue())).toBe(zoom);
}

async function dragPicture(page: Page, dx: number, dy: number): Promise<void> {
  const box = (await page.locator('.vk-crop-stage').boundingBox())!;
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y + dy, { steps: 8 });
  await page.mouse.up();
}

// Frames and picture placements worked out by hand for the 760 × 420 stage and the 1200 × 800 picture.
const CASES = [
  { name: 'square-centred', ratio: 1, outputWidth: 1024, zoom: 1, drag: [0, 0], size: [1024, 1024], source: { left: 200, top: 0, width: 800, height: 800 } },
  // The picture only moves sideways at zoom 1 and stops at its left edge.
  { name: 'square-dragged-right', ratio: 1, outputWidth: 1024, zoom: 1, drag: [300, 100], size: [1024, 1024], source: { left: 0, top: 0, width: 800, height: 800 } },
  // Released outside the card, in the bottom-right corner of the picture.
  { name: 'square-zoomed-corner', ratio: 1, outputWidth: 1024, zoom: 2, drag: [-450, -260], size: [1024, 1024], source: { left: 800, top: 400, width: 400, height: 400 } },
  { name: 'square-small-width', ratio: 1, outputWidth: 200, zoom: 1, drag: [0, 0], size: [320, 320], source: { left: 200, top: 0, width: 800, height: 800 } },
  { name: 'portrait', ratio: 0.5, outputWidth: 1024, zoom: 1, drag: [0, 0], size: [1024, 2048], source: { left: 400, top: 0, width: 400, height: 800 } },
  { name: 'banner-at-width-limit', ratio: 3.2, outputWidth: 1024, zoom: 1, drag: [0, 0], size: [1024, 320], source: { left: 0, top: 212.5, width: 1200, height: 375 } },
  // Above the width's own ratio limit the output widens instead of squashing the picture.
  { name: 'banner-widened', ratio: 4, outputWidth: 1024, zoom: 1, drag: [0, 0], size: [1280, 320], source: { left: 0, top: 250, width: 1200, height: 300 } },
  { name: 'cover-widened-dragged-up', ratio: 2, outputWidth: 400, zoom: 1, drag: [0, -100], size: [640, 320], source: { left: 0, top: 200, width: 1200, height: 600 } },
];

describe('image crop dialog in Chromium', () => {
  it.each(CASES)('crops $name at ratio $ratio into a $size.0 × $size.1 JPEG of the framed part', async ({ name, ratio, outputWidth, zoom, drag, size, source }) => {
    await openDialog(page, ratio, outputWidth);
    const stage = (await page.locator('.vk-crop-stage').boundingBox())!;
    expect([stage.width, stage.height]).toEqual([760, 420]);

    if (zoom !== 1) await zoomTo(page, zoom);
    if (drag[0] || drag[1]) await dragPicture(page, drag[0]!, drag[1]!);
    await page.screenshot({ path: join(SHOTS, `crop-${name}.png`) });
    await page.getByRole('button', { name: '确认裁切' }).click();
    await page.waitForFunction(() => (window as unknown as CropWindow).velmCrop.confirmedCount() > 0);

    const [width, height] = size as [number, number];
    const crop = await page.evaluate((points) => (window as unknown as CropWindow).velmCrop.readConfirmed(points), cellCentres(width, height));
    expect(crop).toMatchObject({ type: 'image/jpeg', width, height });
    expect(crop.name).toMatch(/^crop-\d+\.jpg$/);
    expect(crop.head.slice(0, 3)).toEqual([0xff, 0xd8, 0xff]);
    const expected = expectedGrid(source, width, height);
    const seams = expected.join('');
    expect(rows(crop.colours.map((colour, index) => (seams[index] === '.' ? '.' : nearestLetter(colour))))).toEqual(expected);
    expect(await page.evaluate(() => (window as unknown as CropWindow).velmCrop.confirmedCount())).toBe(1);
    expect(await page.evaluate(() => (window as unknown as CropWindow).velmCrop.cancelledCount())).toBe(0);
  });
});
