import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { control } from '../../stand-ins/server/test-support';
import { createLockVerifier } from '../shell/lock/lockVerifier';
import { PAGE_ORIGIN, servePage, signInOnPage, startWorld, toastAfter, waitForBoot, type E2eWorld } from './support';

// The sign-in roads of the browser build through its real root view (splash, paths, session
// restore), rather than a page of views.
const SHOTS = resolve(__dirname, '../../build/e2e-shots/app');
const HOME = '[data-view="home"]';
let world: E2eWorld;

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  world = await startWorld();
});

afterAll(async () => {
  await world?.dispose();
});

beforeEach(async () => {
  await control(world.server, 'reset');
});

async function openApp(path = '/', size = { width: 440, height: 900 }, themeMode: 'light' | 'dark' = 'light'): Promise<Page> {
  const context = await world.browser.newContext({ viewport: size });
  if (themeMode === 'dark') await context.addInitScript(() => localStorage.setItem('ui_theme_mode', 'dark'));
  const page = await context.newPage();
  await servePage(page, world.distDir);
  await page.goto(`${PAGE_ORIGIN}${path}`);
  await waitForBoot(page, 20_000);
  return page;
}

/** Asks for a fresh captcha with a click on the picture, so the one shown is the last one made. */
async function answerCaptcha(page: Page, button: string): Promise<void> {
  const shown = await page.getAttribute(`${button} img`, 'src');
  await page.click(button);
  await page.waitForFunction(([selector, before]) => document.querySelector(`${selector} img`)?.getAttribute('src') !== before, [button, shown] as const);
  await page.fill('input[placeholder="图形验证码"]', String((await control(world.server, 'captcha/last')).code));
}

async function lastCode(): Promise<string> {
  return String((await control(world.server, 'codes/last')).code);
}

describe('browser build, real root view', { timeout: 60_000 }, () => {
  it('a new user registers from the sign-in view and lands home; a reload restores the session into the stored lock', async () => {
    const page = await openApp();
    await page.click('text=更多选项');
    await page.click('text=注册账号');
    await page.waitForURL(`${PAGE_ORIGIN}/register`);
    await page.fill('input[placeholder="手机号"]', '13912340001');
    const toasts = await toastAfter(page, () => page.click('.row:has(input[placeholder="短信验证码"]) button'), (toast) => toast.kind !== '');
    expect(toasts.filter((toast) => toast.kind === 'error')).toEqual([]);
    await page.fill('input[placeholder="短信验证码"]', await lastCode());
    await page.fill('input[placeholder="邮箱"]', 'erin@velm.test');
    await page.click('.row:has(input[placeholder="邮箱验证码"]) button');
    // The button is disabled while the request is out too; its countdown starts once the code was sent.
    await page.waitForSelector('.row:has(input[placeholder="邮箱验证码"]) button >> text=/^\\d+s$/');
    await page.fill('input[placeholder="邮箱验证码"]', await lastCode());
    await page.fill('input[placeholder="密码（不少于6位）"]', 'Erin#2026');
    await answerCaptcha(page, 'button.captcha');
    await page.screenshot({ path: resolve(SHOTS, 'register.png') });
    await page.click('.register-submit');
    await page.waitForSelector(HOME, { timeout: 20_000 });

    // The user locked the screen; the lock is kept with the session.
    const verifier = await createLockVerifier('2468');
    await page.evaluate((stored) => {
      localStorage.setItem('lock_screen_enabled', '1');
      localStorage.setItem('lock_screen_password', stored);
    }, verifier);
    await page.reload();
    await page.waitForSelector('.lock-wallpaper', { timeout: 20_000 });
    await page.waitForSelector(HOME);
    await page.screenshot({ path: resolve(SHOTS, 'restored-locked.png') });
    await page.click('.lock-wallpaper');
    await page.fill('#lock-password-input', '2468');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.lock-screen-overlay', { state: 'detached' });
    await page.waitForSelector('text=欢迎回来');
    await page.context().close();
  });

  it('a forgotten password is reset at its own address, and the new one signs in from the sign-in view', async () => {
    const page = await openApp('/forgot-password');
    await page.fill('input[placeholder="请输入手机号"]', '13800000002');
    await page.click('text=发短信码');
    await page.waitForSelector('text=/\\d+s/');
    await page.fill('input[placeholder="6位短信验证码"]', await lastCode());
    await page.fill('input[placeholder="请输入邮箱"]', 'bob@velm.test');
    await page.click('text=发邮箱码');
    await expect.poll(async () => (await control(world.server, 'codes/last'))?.channel).toBe('email');
    await page.fill('input[placeholder="6位邮箱验证码"]', await lastCode());
    await page.fill('input[placeholder="新密码（至少6位）"]', 'Bob#2026');
    await page.fill('input[placeholder="确认新密码"]', 'Bob#2026');
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-view="login"]');
    expect(new URL(page.url()).pathname).toBe('/');
    await page.fill('input[placeholder="Velm · ID / 手机号"]', 'bob');
    await page.fill('input[placeholder="密码"]', 'Bob#2026');
    await answerCaptcha(page, '.captcha-button');
    await page.click('.login-submit');
    await page.click('text=同意并继续');
    await page.waitForSelector(`${HOME}, .vk-toast`, { timeout: 20_000 });
    await page.screenshot({ path: resolve(SHOTS, 'forgot-then-sign-in.png') });
    expect(await page.locator('.vk-toast-error').allTextContents()).toEqual([]);
    await page.waitForSelector(HOME, { timeout: 20_000 });
    await page.context().close();
  });
});

/** A user with nothing yet must reach the list and its "+" without waiting for a first message. */
async function expectUsableEmptyHome(page: Page, shot: string): Promise<void> {
  await page.waitForSelector(HOME, { timeout: 20_000 });
  await page.waitForSelector('.home-entering-overlay', { state: 'detached', timeout: 5_000 });
  await page.waitForSelector('text=还没有最近会话');
  await page.click('.list-toolbar-plus');
  await page.click('.list-toolbar-menu >> text=加好友/群');
  await page.waitForSelector('[data-dialog="add-friend-group"]');
  await page.screenshot({ path: resolve(SHOTS, shot) });
  await page.click('[data-dialog="add-friend-group"] .vk-contact-close');
  await page.waitForSelector('[data-dialog="add-friend-group"]', { state: 'detached' });
}

describe('first run of an account with no conversation', { timeout: 90_000 }, () => {
  it.each([
    ['light', '13912340011', 'frank@velm.test'],
    ['dark', '13912340012', 'grace@velm.test'],
  ] as const)('in the %s palette: registered, reloaded and signed in again, the list and its "+" are usable at once', async (theme, phone, email) => {
    const page = await openApp('/register', { width: 1280, height: 820 }, theme);
    await page.fill('input[placeholder="手机号"]', phone);
    await page.click('.row:has(input[placeholder="短信验证码"]) button');
    await expect.poll(async () => (await control(world.server, 'codes/last'))?.channel).toBe('sms');
    await page.fill('input[placeholder="短信验证码"]', await lastCode());
    await page.fill('input[placeholder="邮箱"]', email);
    await page.click('.row:has(input[placeholder="邮箱验证码"]) button');
    await page.waitForSelector('.row:has(input[placeholder="邮箱验证码"]) button >> text=/^\\d+s$/');
    await page.fill('input[placeholder="邮箱验证码"]', await lastCode());
    await page.fill('input[placeholder="密码（不少于6位）"]', 'First#2026');
    await answerCaptcha(page, 'button.captcha');
    await page.click('.register-submit');
    await expectUsableEmptyHome(page, `first-run-registered-${theme}.png`);

    await page.reload();
    await expectUsableEmptyHome(page, `first-run-restored-${theme}.png`);

    await page.click('.home-side-nav .side-nav-button[data-tab="more"]');
    await page.click('.side-nav-menu >> text=退出登录');
    await page.waitForSelector('[data-view="login"]', { timeout: 20_000 });
    await page.fill('input[placeholder="Velm · ID / 手机号"]', phone);
    await page.fill('input[placeholder="密码"]', 'First#2026');
    await answerCaptcha(page, '.captcha-button');
    await page.click('.login-submit');
    await page.click('text=同意并继续');
    await expectUsableEmptyHome(page, `first-run-signed-in-${theme}.png`);
    await page.context().close();
  });
});

describe('two tabs of one account', { timeout: 90_000 }, () => {
  it('confirming the kicked notice in the old tab leaves the new tab signed in', async () => {
    await control(world.server, 'captcha', { enabled: false });
    try {
      const context = await world.browser.newContext({ viewport: { width: 1280, height: 820 } });
      const [oldTab, newTab] = [await context.newPage(), await context.newPage()];
      for (const page of [oldTab, newTab]) await servePage(page, world.distDir);
      await signInOnPage(oldTab, 'alice', 'Alice#2025');
      // The new tab takes up the stored sign-in the tabs share, and its chat sign-in replaces the old tab's.
      await newTab.goto(`${PAGE_ORIGIN}/`);
      await newTab.waitForSelector(HOME, { timeout: 30_000 });
      await oldTab.waitForSelector('.im-kicked-mask', { timeout: 20_000 });
      await oldTab.click('.im-kicked-card button');
      await oldTab.waitForSelector('[data-view="login"]', { timeout: 20_000 });

      expect(await newTab.evaluate(() => localStorage.getItem('access_token'))).not.toBeNull();
      await newTab.reload();
      // A reload boots the page and signs in again, as the first open of the tab did.
      await newTab.waitForSelector(HOME, { timeout: 30_000 });
      await newTab.waitForSelector('.home-entering-overlay', { state: 'detached', timeout: 30_000 });
      await newTab.click('.home-side-nav .side-nav-button[data-tab="contacts"]');
      await newTab.waitForSelector('text=我的好友');
      expect(await newTab.locator('text=登录已过期').count()).toBe(0);
      await context.close();
    } finally {
      await control(world.server, 'captcha', { enabled: true });
    }
  });
});
