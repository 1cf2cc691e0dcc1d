// @vitest-environment node
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { dialogBackdrop } from './dialogBackdrop';
import { useFixtureBrowser } from './fixtureBrowser';

const SCREENSHOT_DIR = join(tmpdir(), 'velm-e2e');
const fixtures = useFixtureBrowser();

beforeAll(() => {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
});

async function openPane(page: Page, themeMode: 'light' | 'dark'): Promise<void> {
  await page.goto(`${fixtures.address}e2e/contacts-fixture.html`);
  await page.evaluate((mode) => localStorage.setItem('ui_theme_mode', mode), themeMode);
  await page.reload();
  await page.waitForSelector('html[data-ui-theme-resolved] [data-card="history"]');
}

describe('contacts pane in Chromium', () => {
  it('shows requests and history readably in both palettes, and rejects through its dialog', async () => {
    const page = await fixtures.browser.newPage({ viewport: { width: 900, height: 640 } });
    for (const mode of ['light', 'dark'] as const) {
      await openPane(page, mode);
      const cards = await page.locator('[data-card="application"]').allTextContents();
      expect(cards[0]).toContain('对方通过手机号搜索添加');
      expect(cards[1]).toContain('<b>Dan</b>');
      expect(await page.locator('[data-card="application"] img').count()).toBe(0);
      expect(cards[2]).toContain('等待验证');
      const colours = await page.evaluate(() => ({
        name: getComputedStyle(document.querySelector('.contacts-name')!).color,
        card: getComputedStyle(document.querySelector('.contacts-card')!).backgroundColor,
      }));
      expect(colours.name).not.toBe(colours.card);
      await page.screenshot({ path: join(SCREENSHOT_DIR, `contacts-pane-${mode}.png`) });

      await page.getByRole('button', { name: '拒绝' }).first().click();
      await page.waitForSelector('[data-dialog="reject-friend"]');
      // The window behind is blurred, but no backdrop filter lies under or over the dialog, whose lists scroll.
      expect(await dialogBackdrop(page, '[data-dialog="reject-friend"]')).toEqual({ filtersOverDialog: [], behind: 'blur(8px)', toastsBlurred: false });
      await page.screenshot({ path: join(SCREENSHOT_DIR, `contacts-reject-${mode}.png`) });
      await page.keyboard.press('Escape');
      await page.waitForSelector('[data-dialog="reject-friend"]', { state: 'detached' });
    }
    await page.getByRole('button', { name: '通过' }).first().click();
    await page.waitForSelector('.vk-toast:has-text("已通过")');
    expect(await page.locator('[data-card="application"]').count()).toBe(2);
    await page.close();
  });
});
