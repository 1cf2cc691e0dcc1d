// @vitest-environment node
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { lowContrastTexts } from './contrast';
import { useFixtureBrowser } from './fixtureBrowser';

const SCREENSHOT_DIR = join(tmpdir(), 'velm-e2e', 'notify-popup');
const fixtures = useFixtureBrowser();

beforeAll(() => {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
});

describe.each(['light', 'dark'])('the attention pop-up in the %s palette', (theme) => {
  it('fits three rows in its window, reads well, and opens a row in the main window', async () => {
    const page = await fixtures.browser.newPage({ viewport: { width: 308, height: 276 } });
    await page.goto(`${fixtures.address}e2e/notify-popup-fixture.html`);
    await page.evaluate((mode) => localStorage.setItem('ui_theme_mode', mode), theme);
    await page.reload();
    await page.waitForSelector(`html[data-ui-theme-resolved="${theme}"] .notify-popup-row`);
    expect(await page.locator('.notify-popup-name').allTextContents()).toEqual(['Bob', '产品讨论组', '新消息']);
    expect(await page.locator('.notify-popup-count').allTextContents()).toEqual(['3', '99+', '1']);
    expect(await page.evaluate(() => document.querySelector('.notify-popup-list')!.scrollHeight <= document.querySelector('.notify-popup-list')!.clientHeight)).toBe(true);
    expect(await lowContrastTexts(page)).toEqual([]);
    await page.screenshot({ path: join(SCREENSHOT_DIR, `notify-popup-${theme}.png`) });
    await page.click('.notify-popup-row[data-conversation-id="GROUPteam"]');
    await page.waitForFunction(() => (window as unknown as { __sent: unknown[][] }).__sent.some(([step]) => step === 'hide'));
    expect(await page.evaluate(() => (window as unknown as { __sent: unknown[] }).__sent)).toEqual([
      ['vk:notify-popup-hover', { hovered: true }],
      ['vk:open-notify-conversation', { conversationId: 'GROUPteam', targetType: 'conversation', targetValue: 'GROUPteam' }],
      ['front'],
      ['hide'],
    ]);
    await page.close();
  });
});
