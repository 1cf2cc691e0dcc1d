// @vitest-environment node
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { backgroundAlpha, lowContrastTexts } from './contrast';
import { useFixtureBrowser } from './fixtureBrowser';

const SCREENSHOT_DIR = join(tmpdir(), 'velm-e2e', 'settings');
const fixtures = useFixtureBrowser();

beforeAll(() => {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
});

async function open(page: Page, view: string, themeMode: string, platform = 'windows'): Promise<void> {
  const address = `${fixtures.address}e2e/settings-fixture.html?view=${view}&platform=${platform}`;
  await page.goto(address);
  await page.evaluate((mode) => localStorage.setItem('ui_theme_mode', mode), themeMode);
  await page.reload();
  await page.waitForSelector(`html[data-ui-theme-resolved="${themeMode}"]`);
}

/** Text and background of an element differ in lightness enough to be read. */
async function contrast(page: Page, selector: string): Promise<number> {
  return page.evaluate((chosen) => {
    const element = document.querySelector(chosen)!;
    const luminance = (color: string) => {
      const [r, g, b] = (color.match(/[\d.]+/g) ?? ['0', '0', '0']).map(Number);
      return (0.2126 * r! + 0.7152 * g! + 0.0722 * b!) / 255;
    };
    let background = 'rgba(0, 0, 0, 0)';
    for (let node: Element | null = element; node && /rgba\(0, 0, 0, 0\)|transparent/.test(background); node = node.parentElement) background = getComputedStyle(node).backgroundColor;
    return Math.abs(luminance(getComputedStyle(element).color) - luminance(background));
  }, selector);
}

/** Whether an element lies wholly within the visible box of the element that scrolls it. */
function shownInside(page: Page, selector: string, scroller: string): Promise<boolean> {
  return page.$eval(selector, (element, outer) => {
    const box = element.getBoundingClientRect();
    const view = element.closest(outer)!.getBoundingClientRect();
    return box.top >= view.top && box.bottom <= view.bottom;
  }, scroller);
}

describe.each(['light', 'dark'])('the four popup views in the %s palette', (theme) => {
  it('the settings window shows each of its sections', async () => {
    const page = await fixtures.browser.newPage({ viewport: { width: 840, height: 840 } });
    await open(page, 'settings', theme);
    await page.waitForSelector('[data-section="general"] .settings-dropdown-trigger');
    expect(await page.locator('.settings-dropdown-trigger').first().textContent()).toContain('需要验证信息');
    expect(await page.locator('.desktop-window-controls button').count()).toBe(3);
    expect(await contrast(page, '.settings-row-title')).toBeGreaterThan(0.4);
    expect(await lowContrastTexts(page)).toEqual([]);
    await page.screenshot({ path: join(SCREENSHOT_DIR, `settings-general-${theme}.png`) });
    for (const [section, marker] of [
      ['notification', '[data-group="privacy-permissions"] .settings-badge'],
      ['shortcut', '[data-group="window-behavior"]'],
      ['storage', '.cache-size'],
      ['theme', '.light-theme.active'],
    ] as const) {
      await page.click(`[data-section-key="${section}"]`);
      await page.waitForSelector(marker);
      expect(await lowContrastTexts(page), section).toEqual([]);
      await page.screenshot({ path: join(SCREENSHOT_DIR, `settings-${section}-${theme}.png`) });
    }
    expect(await page.locator('.cache-size').count()).toBe(0);
    await page.click('[data-section-key="storage"]');
    await page.waitForFunction(() => document.querySelector('.cache-size')?.textContent === '5.0 MB');
    // The badge is as wide as its text, not as the figures under it.
    expect(await page.$eval('.cache-summary .settings-badge', (badge) => badge.getBoundingClientRect().width)).toBeLessThan(100);
    await page.close();
  });

  it('the about window shows pages as harmless HTML whose links leave the page', async () => {
    const page = await fixtures.browser.newPage({ viewport: { width: 840, height: 840 } });
    await open(page, 'about', theme);
    await page.click('.settings-button.primary');
    await page.waitForSelector('.about-update-card li');
    await page.screenshot({ path: join(SCREENSHOT_DIR, `about-update-${theme}.png`) });
    await page.click('[data-section-key="privacy_policy"]');
    await page.click('.about-rich a');
    expect(await page.evaluate(() => (window as unknown as { __opened?: string[] }).__opened)).toEqual(['https://velm.test/privacy_policy']);
    expect(await page.evaluate(() => (window as unknown as { __ran?: boolean }).__ran)).toBeUndefined();
    expect(page.url()).toContain('settings-fixture.html');
    await page.click('[data-section-key="contact"]');
    await page.waitForSelector('text=400-000-0000');
    expect(await contrast(page, '.settings-row-title')).toBeGreaterThan(0.4);
    await page.screenshot({ path: join(SCREENSHOT_DIR, `about-contact-${theme}.png`) });
    await page.close();
  });

  it('the profile edit and avatar picker windows show the signed-in user', async () => {
    const page = await fixtures.browser.newPage({ viewport: { width: 920, height: 780 } });
    await open(page, 'profile', theme);
    await page.waitForSelector('.profile-form');
    expect(await page.inputValue('input[placeholder="请输入昵称"]')).toBe('爱丽丝');
    expect(await page.locator('.profile-identity span').textContent()).toBe('Velm · ID: alice');
    expect(await lowContrastTexts(page)).toEqual([]);
    await page.click('text=1990-05-06');
    await page.waitForSelector('.profile-birthday');
    expect(await backgroundAlpha(page, '.profile-birthday')).toBe(1);
    for (const picked of ['1990', '5', '6']) expect(await shownInside(page, `.profile-birthday-column button.active:text-is("${picked}")`, '.profile-birthday-column')).toBe(true);
    await page.screenshot({ path: join(SCREENSHOT_DIR, `profile-edit-${theme}.png`) });
    await open(page, 'avatar', theme);
    await page.setViewportSize({ width: 760, height: 600 });
    await page.waitForSelector('.avatar-option');
    expect(await page.locator('.avatar-option').count()).toBe(8);
    expect(await page.locator('.avatar-preview').textContent()).toBe('爱');
    expect(await lowContrastTexts(page)).toEqual([]);
    await page.screenshot({ path: join(SCREENSHOT_DIR, `avatar-picker-${theme}.png`) });
    await page.close();
  });
});

describe('the tone rows of the notification section', () => {
  it('previews a tone on choosing it, keeps it on confirming, and stores the switch', async () => {
    const page = await fixtures.browser.newPage({ viewport: { width: 840, height: 840 } });
    await open(page, 'settings', 'light');
    await page.click('[data-section-key="notification"]');
    const styleRow = page.locator('.settings-row', { hasText: '消息提示音样式' });
    await styleRow.locator('.settings-dropdown-trigger').click();
    expect(await styleRow.locator('.settings-dropdown-item').allTextContents()).toHaveLength(8);
    expect(await backgroundAlpha(page, '.settings-dropdown-menu')).toBe(1);
    await styleRow.locator('.settings-dropdown-item', { hasText: '提示音 3' }).click();
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'settings-tones-open.png') });
    await styleRow.getByRole('button', { name: '确认' }).click();
    await page.waitForSelector('text=当前提示音：提示音 3');
    const callRow = page.locator('.settings-row', { hasText: '来电提示音' });
    await callRow.locator('.settings-dropdown-trigger').click();
    await callRow.locator('.settings-dropdown-item', { hasText: '来电铃声 5' }).click();
    await callRow.getByRole('button', { name: '取消' }).click();
    expect(await callRow.locator('.settings-dropdown-trigger').textContent()).toContain('来电铃声 8');
    await page.getByRole('switch', { name: '消息提示音', exact: true }).click();
    const stored = await page.evaluate(() => [localStorage.getItem('notification_sound_key'), localStorage.getItem('notification_sound_enabled'), localStorage.getItem('notification_call_sound_key')]);
    expect(stored).toEqual(['sound_3', '0', 'sound_8']);
    const plays = await page.evaluate(() => (window as unknown as { __tonePlays: string[] }).__tonePlays);
    expect(plays).toEqual(['/audio/msg_sound_3.mp3', '/audio/call_sound_5.mp3']);
    const served = await page.evaluate(async (files) => Promise.all(files.map(async (file) => (await fetch(file)).headers.get('content-type'))), plays);
    expect(served).toEqual(['audio/mpeg', 'audio/mpeg']);
    await page.close();
  });
});
