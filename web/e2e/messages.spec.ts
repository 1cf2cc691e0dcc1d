// @vitest-environment node
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { useFixtureBrowser } from './fixtureBrowser';

const SCREENSHOT_DIR = join(tmpdir(), 'velm-e2e');
const fixtures = useFixtureBrowser();

beforeAll(() => {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
});

async function openSet(set: 'kinds' | 'small-media' | 'history', themeMode = 'light', keyword = '', count = 200): Promise<Page> {
  const page = await fixtures.browser.newPage({ viewport: { width: 960, height: 720 }, acceptDownloads: true });
  await page.addInitScript((mode) => localStorage.setItem('ui_theme_mode', mode), themeMode);
  await page.goto(`${fixtures.address}e2e/messages-fixture.html?set=${set}&count=${count}&keyword=${encodeURIComponent(keyword)}`);
  await page.waitForFunction(() => window.messageFixture?.ready === true);
  await page.waitForSelector('.message-row');
  return page;
}

const viewportOf = (page: Page) => page.locator('.message-scroll [data-overlayscrollbars-viewport]');

describe('message bubbles in Chromium', () => {
  it('draws every kind in the light and the dark palette, with outside text as text', async () => {
    for (const mode of ['light', 'dark']) {
      const page = await openSet('kinds', mode);
      await page.waitForFunction(() => [...document.querySelectorAll('.image-bubble-picture')].every((image) => image.classList.contains('loaded')));
      const kinds = await page.$$eval('.message-row > .message-bubble, .message-row .message-bubble-row > .message-bubble', (shells) =>
        shells.map((shell) => [...shell.classList].find((name) => name.startsWith('kind-'))),
      );
      expect(new Set(kinds).size).toBe(13);
      // The 2:1 picture, wider than the bubble's greatest width, is narrowed whole: never cut at the sides.
      const picture = await page.$eval('[data-message-id="k-image"] .image-bubble-picture', (image) => {
        const box = image.closest('.image-bubble')!.getBoundingClientRect();
        const picture = image as HTMLImageElement;
        return { width: box.width, ratio: box.width / box.height, natural: picture.naturalWidth / picture.naturalHeight };
      });
      expect(picture.width).toBeLessThanOrEqual(280);
      expect(picture.ratio).toBeCloseTo(picture.natural, 1);
      const link = page.locator('[data-message-id="k-text"] a.text-bubble-link[data-link-kind="url"]');
      expect(await link.getAttribute('href')).toBe('https://www.example.com/a/b?x=1');
      expect(await page.locator('[data-message-id="k-text"] .link-card').count()).toBe(0);
      const viewport = viewportOf(page);
      await viewport.evaluate((element) => (element.scrollTop = 0));
      await page.screenshot({ path: join(SCREENSHOT_DIR, `messages-${mode}-top.png`) });
      await viewport.evaluate((element) => (element.scrollTop = element.scrollHeight));
      await page.screenshot({ path: join(SCREENSHOT_DIR, `messages-${mode}-bottom.png`) });
      await page.close();
    }
  });

  it('keeps the labels of tiny pictures and videos apart, inside their bubbles', async () => {
    for (const mode of ['light', 'dark']) {
      const page = await openSet('small-media', mode);
      await page.waitForSelector('[data-message-id="s-image"] .image-bubble-picture.loaded');
      await page.waitForSelector('[data-message-id="s-video-cover"] .video-bubble-cover.loaded');
      await page.waitForSelector('[data-message-id="s-image-none"] .media-mask >> text=图片不可用');
      const clashes = await page.$$eval('.image-bubble, .video-bubble', (bubbles) =>
        bubbles.flatMap((bubble) => {
          const id = bubble.closest('[data-message-id]')!.getAttribute('data-message-id');
          const box = bubble.getBoundingClientRect();
          const labels = [...bubble.querySelectorAll('.video-bubble-duration, .media-meta, .video-bubble-play svg, .media-mask > *')].map((label) => label.getBoundingClientRect());
          const found: string[] = [];
          labels.forEach((label, index) => {
            if (label.left < box.left || label.right > box.right || label.top < box.top || label.bottom > box.bottom) found.push(`${id}: label ${index} leaves the bubble`);
            labels.slice(index + 1).forEach((other, offset) => {
              const apart = label.right <= other.left || other.right <= label.left || label.bottom <= other.top || other.bottom <= label.top;
              if (!apart) found.push(`${id}: labels ${index} and ${index + 1 + offset} overlap`);
            });
          });
          return found;
        }),
      );
      expect(clashes).toEqual([]);
      await page.screenshot({ path: join(SCREENSHOT_DIR, `messages-small-media-${mode}.png`) });
      await page.close();
    }
  });

  it('previews an image and downloads a file through the browser', async () => {
    const page = await openSet('kinds');
    await page.locator('.image-bubble').click();
    await page.waitForSelector('.vel-modal .vel-img');
    await page.waitForSelector('.media-save-as');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.vel-modal', { state: 'detached' });

    await page.locator('.file-bubble-row').click();
    await page.waitForSelector('.file-download-popover[data-stage="confirm"]');
    // The success stage closes itself after a couple of seconds, so the page watches for it from
    // the click on rather than after the download has reached the test.
    const successText = page.waitForFunction(
      () => document.querySelector('.file-download-popover[data-stage="success"] .file-download-subtitle')?.textContent,
    );
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('.file-download-primary').click()]);
    expect(download.suggestedFilename()).toBe('smile.png');
    expect(await (await successText).jsonValue()).toBe('下载完成');
    await page.close();
  });

  it('plays a video preview with the player\'s own icons and blank video, fetching nothing from the player\'s site', async () => {
    for (const mode of ['light', 'dark']) {
      const page = await openSet('kinds', mode);
      const videoAddress = 'https://media.example.com/v.mp4';
      const elsewhere: string[] = [];
      const ownOrigin = new URL(fixtures.address).origin;
      page.on('request', (request) => {
        const url = request.url();
        if (!url.startsWith(ownOrigin) && !url.startsWith('data:') && !url.startsWith('blob:') && url !== videoAddress) elsewhere.push(url);
      });
      await page.route(videoAddress, (route) => route.fulfill({ status: 404, body: '' }));
      await page.locator('.video-bubble').click();
      await page.waitForSelector('.video-preview-stage .plyr .plyr__controls');
      const iconAddress = await page.locator('.plyr__controls svg use').first().getAttribute('href');
      expect(iconAddress).toMatch(/^\/assets\/asset-[^/]+\.svg#plyr-/);
      await page.screenshot({ path: join(SCREENSHOT_DIR, `video-preview-${mode}.png`) });
      await page.keyboard.press('Escape');
      await page.waitForSelector('.video-preview-stage', { state: 'detached' });
      expect(elsewhere).toEqual([]);
      await page.close();
    }
  });

  it('scrolls back through 200 messages, keeping the reading place at every page', async () => {
    const page = await openSet('history');
    const viewport = viewportOf(page);
    await page.waitForFunction(() => {
      const element = document.querySelector('.message-scroll [data-overlayscrollbars-viewport]')!;
      return element.scrollHeight - element.scrollTop - element.clientHeight < 2;
    });
    // Ten pages of 20: the rows of the first page left off the page come in first, then nine older pages.
    const firstRow = () => page.locator('.message-row').first().getAttribute('data-message-id');
    let linesSeen = 0;
    for (let step = 0, firstId = await firstRow(); step < 20 && firstId !== 'h1'; step += 1, firstId = await firstRow()) {
      // At the top, where the reading place is taken when the next page is asked for.
      const before = await viewport.evaluate((element, id) => {
        // Where the row is as the line of the loading page comes in: the line must not push it down.
        const row = document.querySelector(`[data-message-id="${id}"]`)!;
        const lines = new MutationObserver(() => {
          if (!document.querySelector('.message-state-line')) return;
          lines.disconnect();
          window.__rowAtLine = row.getBoundingClientRect().top;
        });
        lines.observe(document.querySelector('.message-stack')!, { childList: true, subtree: true });
        window.__rowAtLine = undefined;
        element.scrollTop = 0;
        return row.getBoundingClientRect().top;
      }, firstId);
      await page.waitForFunction((id) => document.querySelector('.message-row')?.getAttribute('data-message-id') !== id, firstId);
      // Rows already loaded come in without a page asked for, and so without the line.
      const atLine = await page.evaluate(() => window.__rowAtLine);
      if (atLine !== undefined) expect(Math.abs(atLine - before)).toBeLessThan(1);
      linesSeen += atLine === undefined ? 0 : 1;
      await page.waitForFunction(() => !document.querySelector('.message-state-line'));
      // The list puts the reading place back in the frame after the older rows come in, before
      // that frame is painted: the place is read once that frame has run.
      const after = await page.locator(`[data-message-id="${firstId}"]`).evaluate(async (row) => {
        for (let frame = 0; frame < 2; frame += 1) await new Promise((done) => requestAnimationFrame(done));
        return row.getBoundingClientRect().top;
      });
      expect(Math.abs(after - before)).toBeLessThan(4);
    }
    expect(await page.locator('.message-row').first().getAttribute('data-message-id')).toBe('h1');
    await viewport.evaluate((element) => (element.scrollTop = 0));
    expect(await page.evaluate(() => window.messageFixture.loads)).toBe(9);
    expect(linesSeen).toBe(9);
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'messages-history-top.png') });
    await page.close();
  });

  it('pages up a history of 2,000 to its first message with the page bounded, then lands a jump and a sent message', { timeout: 300_000 }, async () => {
    const page = await openSet('history', 'light', '', 2000);
    const elements = () => page.evaluate(() => document.querySelectorAll('*').length);
    let first = '';
    const counts: number[] = [];
    while (first !== 'h1') {
      // The reader stays at the top until an older page is on the page: a scroll that came while
      // the last page was still being placed is made again.
      await page.waitForFunction(
        (id) => {
          const element = document.querySelector('.message-scroll [data-overlayscrollbars-viewport]');
          if (!element) return false;
          element.scrollTop = 0;
          element.dispatchEvent(new Event('scroll'));
          return document.querySelector('.message-row')?.getAttribute('data-message-id') !== id;
        },
        first,
        { polling: 250, timeout: 60_000 },
      );
      first = (await page.locator('.message-row').first().getAttribute('data-message-id')) ?? '';
      counts.push(await elements());
    }
    // Pages of a long history cost the page what its last screens do: as many elements at the top as once it was full.
    const full = counts[Math.floor(counts.length / 10)]!;
    expect(Math.max(...counts)).toBeLessThan(full * 1.25);
    expect(await page.locator('.message-row').count()).toBeLessThanOrEqual(120);
    expect(await page.locator('.message-float.right').isVisible()).toBe(true);
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'messages-long-history-top.png') });

    const inView = (id: string) =>
      page.waitForFunction((wanted) => {
        const row = document.querySelector(`[data-message-id="${wanted}"]`);
        const view = document.querySelector('.message-scroll [data-overlayscrollbars-viewport]')!.getBoundingClientRect();
        const box = row?.getBoundingClientRect();
        return box !== undefined && box.top >= view.top && box.bottom <= view.bottom;
      }, id);
    // A search hit far below, off the page, is brought in and scrolled to.
    await page.evaluate(() => window.messageFixture.focus('h1500'));
    await inView('h1500');
    await page.waitForFunction(() => document.querySelectorAll('.message-row').length <= 120);
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'messages-long-history-jump.png') });
    // One's own message sent from there brings the newest rows back and shows it.
    await page.evaluate(() => window.messageFixture.sendOwn('回到最新的一条'));
    await inView('own-2000');
    expect(await page.locator('.message-row').last().getAttribute('data-message-id')).toBe('own-2000');
    await page.close();
  });

  it('marks only the keyword inside the matching messages of a search, not their whole rows', async () => {
    const page = await openSet('history', 'light', '第 19');
    const rows = await page.$$eval('.message-row', (found) =>
      found.map((row) => ({
        matched: row.classList.contains('matched'),
        row: getComputedStyle(row).backgroundColor,
        marks: [...row.querySelectorAll('mark')].map((mark) => [mark.textContent, getComputedStyle(mark).backgroundColor]),
      })),
    );
    const matched = rows.filter((row) => row.matched);
    expect(matched).toHaveLength(10);
    for (const row of rows) expect(row.row).toBe('rgba(0, 0, 0, 0)');
    for (const row of matched) {
      expect(row.marks).toHaveLength(1);
      expect(row.marks[0]![0]).toBe('第 19');
      expect(row.marks[0]![1]).not.toBe('rgba(0, 0, 0, 0)');
    }
    await page.close();
  });
});
