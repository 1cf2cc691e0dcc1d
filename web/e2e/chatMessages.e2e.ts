import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { MessageDraft } from '../../stand-ins/cloud/records';
import { MESSAGE_WINDOW_MAX_ROWS } from '../chat/messages/messageWindow';
import { servePage, signInOnPage, startSignInWorld, type E2eWorld } from './support';

// The open conversation of the main window in Chromium against the stand-in: bob has written
// alice 200 messages, a picture and a file; she reads back through all of them, previews the
// picture and downloads the file.
const SHOTS = resolve(__dirname, '../../build/e2e-shots/chat-messages');
const ALICE = '10001';
const BOB = '10002';
const HISTORY = 200;

let world: E2eWorld;
let context: BrowserContext;
let page: Page;

function fromBob(index: number, type: MessageDraft['type'], payload: Record<string, unknown>): void {
  world.server.clock.advance(1000);
  world.server.world.cloud.send(
    BOB,
    { ID: `e2e-${index}`, conversationType: 'C2C', to: ALICE, type, payload, cloudCustomData: '', needReadReceipt: false, atUserList: [], clientTime: 0, random: index, clientSequence: index },
    null,
  );
}

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  world = await startSignInWorld();
  for (let index = 1; index <= HISTORY; index += 1) fromBob(index, 'TIMTextElem', { text: `第 ${index} 条消息` });
  const picture = `${world.server.url}/emoji-files/cats/cats-02.png`;
  fromBob(HISTORY + 1, 'TIMImageElem', { imageInfoArray: [{ type: 1, url: picture, width: 120, height: 120 }] });
  fromBob(HISTORY + 2, 'TIMFileElem', { fileName: 'cat.png', fileSize: 0, fileUrl: `${world.server.url}/emoji-files/cats/cats-05.png` });

  context = await world.browser.newContext({ viewport: { width: 1280, height: 820 }, acceptDownloads: true });
  page = await context.newPage();
  await servePage(page, world.distDir);
  await signInOnPage(page, 'alice', 'Alice#2025');
  await page.click(`.conversation-row[data-conversation-id="C2C${BOB}"]`);
  await page.waitForSelector('.message-row .file-bubble', { timeout: 20_000 });
}, 240_000);

afterAll(async () => {
  await context?.close();
  await world?.dispose();
});

describe('the open conversation', { timeout: 120_000 }, () => {
  it('previews the picture and downloads the file', async () => {
    await page.waitForSelector('.image-bubble-picture.loaded');
    await page.screenshot({ path: resolve(SHOTS, 'opened.png') });
    await page.locator('.image-bubble').click();
    await page.waitForSelector('.vel-modal .vel-img');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.vel-modal', { state: 'detached' });

    await page.locator('.file-bubble-row').click();
    await page.waitForSelector('.file-download-popover[data-stage="confirm"]');
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('.file-download-primary').last().click()]);
    expect(download.suggestedFilename()).toBe('cat.png');
    await page.waitForSelector('.file-download-popover[data-stage="success"]');
  });

  it('reads back through all 200 messages from the top of the list', async () => {
    const viewport = page.locator('.message-scroll [data-overlayscrollbars-viewport]');
    await page.waitForFunction(
      (first) => {
        const element = document.querySelector('.message-scroll [data-overlayscrollbars-viewport]');
        if (!element) return false;
        element.scrollTop = 0;
        element.dispatchEvent(new Event('scroll'));
        return [...document.querySelectorAll('.message-row .text-bubble-text')].some((text) => text.textContent === first);
      },
      '第 1 条消息',
      { timeout: 90_000, polling: 250 },
    );
    // The oldest rows came in and the newest left: the page holds only a window of the history.
    expect(await page.locator('.message-row').count()).toBeLessThanOrEqual(MESSAGE_WINDOW_MAX_ROWS);
    await viewport.evaluate((element) => (element.scrollTop = 0));
    await page.screenshot({ path: resolve(SHOTS, 'history-top.png') });
  });
});
