import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { control } from '../../stand-ins/server/test-support';
import { PAGE_ORIGIN, servePage, startWorld, type E2eWorld } from './support';

// The main window's side bar in the browser build against the stand-in: tabs, the profile card,
// the lock dialog's refusal and signing out back to the sign-in view.
const SHOTS = resolve(__dirname, '../../build/e2e-shots/side-nav');

let world: E2eWorld;
let context: BrowserContext;
let page: Page;

async function signInAsAlice(): Promise<void> {
  await page.goto(`${PAGE_ORIGIN}/`);
  await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 20_000 });
  await page.fill('input[placeholder="Velm · ID / 手机号"]', 'alice');
  await page.fill('input[placeholder="密码"]', 'Alice#2025');
  await page.click('.login-submit');
  await page.click('text=同意并继续');
  await page.waitForSelector('[data-view="home"]', { timeout: 20_000 });
  await page.waitForSelector('.home-entering-overlay', { state: 'detached', timeout: 20_000 });
}

const tab = (id: string) => `.home-side-nav .side-nav-button[data-tab="${id}"]`;

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  world = await startWorld();
  await control(world.server, 'reset');
  await control(world.server, 'captcha', { enabled: false });
  context = await world.browser.newContext({ viewport: { width: 1280, height: 820 } });
  page = await context.newPage();
  await servePage(page, world.distDir);
  await signInAsAlice();
}, 180_000);

afterAll(async () => {
  await context?.close();
  await world?.dispose();
});

describe('the side bar of the main window', { timeout: 60_000 }, () => {
  it('switches tabs, with a placeholder where a tab has no pane yet', async () => {
    expect(await page.getAttribute(tab('chats'), 'class')).toContain('active');
    await page.click(tab('emoji'));
    await page.waitForSelector(`${tab('emoji')}.active`);
    expect(await page.locator('.conversation-list-pane').count()).toBe(0);
    await page.click(tab('mini-programs'));
    await page.waitForSelector('.placeholder-pane[data-tab="mini-programs"]');
    expect(await page.textContent('.placeholder-pane h2')).toBe('功能面板');
    await page.click(tab('chats'));
    await page.waitForSelector('.conversation-list-pane');
  });

  it('opens the profile card and closes it on a click outside', async () => {
    await page.click('.side-nav-avatar');
    await page.waitForSelector('.profile-card');
    expect(await page.textContent('.profile-card-id')).toContain('Velm · ID: alice');
    await page.screenshot({ path: resolve(SHOTS, 'card-light.png') });
    await page.click('.profile-card-signature');
    expect(await page.locator('.profile-card').count()).toBe(1);
    await page.click('.home-workspace', { position: { x: 600, y: 400 } });
    await page.waitForSelector('.profile-card', { state: 'detached' });
  });

  it('refuses a lock password of blanks and closes the lock dialog on Escape', async () => {
    await page.click(tab('more'));
    await page.click('.side-nav-menu >> text=锁定屏幕');
    await page.fill('input[placeholder="请输入锁屏密码"]', '   ');
    await page.click('text=确认锁屏');
    expect(await page.textContent('.lock-modal-error')).toBe('请输入锁屏密码');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.lock-modal-mask', { state: 'detached' });
    expect(await page.locator('[data-view="home"]').count()).toBe(1);
  });

  it('reads in the dark palette', async () => {
    await page.click(tab('more'));
    await page.waitForSelector('.side-nav-menu');
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode: 'dark' } })));
    await page.waitForFunction(() => document.documentElement.dataset['uiThemeResolved'] === 'dark');
    await page.screenshot({ path: resolve(SHOTS, 'menu-dark.png') });
    const label = await page.$eval(`${tab('chats')} .side-nav-label`, (element) => getComputedStyle(element).color);
    const background = await page.$eval('.home-side-nav', (element) => getComputedStyle(element).backgroundColor);
    expect(label).not.toBe(background);
    await page.keyboard.press('Escape');
    await page.click('.home-workspace', { position: { x: 600, y: 400 } });
  });
});
