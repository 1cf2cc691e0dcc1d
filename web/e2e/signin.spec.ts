// @vitest-environment node
import { mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { chromium, type Browser, type Page } from 'playwright-core';
import { control, startTestServer, type TestServer } from '../../stand-ins/server/test-support';
import { lowContrastTexts } from './contrast';
import { buildWithConfig } from './sharedBuilds';
import { configFor, PAGE_ORIGIN, servePage, toastAfter } from './support';

const SHOTS = join(tmpdir(), 'velm-e2e', 'signin');
const FIXTURE = `${PAGE_ORIGIN}/e2e/signin-fixture.html`;

let server: TestServer;
let browser: Browser;
let distDir = '';

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  server = await startTestServer();
  distDir = await buildWithConfig('fixtures', configFor([server.url]));
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-features=LocalNetworkAccessChecks,BlockInsecurePrivateNetworkRequests'],
  });
}, 180_000);

afterAll(async () => {
  await browser?.close();
  await server?.dispose();
  if (distDir) rmSync(resolve(distDir, '..'), { recursive: true, force: true });
});

beforeEach(async () => {
  await control(server, 'reset');
});

async function open(view = 'login', storage: Record<string, string> = {}, size = { width: 420, height: 620 }, colorScheme: 'light' | 'dark' = 'light'): Promise<Page> {
  const context = await browser.newContext({ viewport: size, colorScheme });
  const page = await context.newPage();
  await servePage(page, distDir);
  await page.addInitScript((entries) => {
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, storage);
  await page.goto(`${FIXTURE}?view=${view}`);
  return page;
}

async function typeCaptcha(page: Page): Promise<void> {
  await page.waitForSelector('img[alt="captcha"]');
  const { code } = await control(server, 'captcha/last');
  await page.fill('input[placeholder="图形验证码"]', String(code));
}

async function expectHome(page: Page, userId: string | RegExp): Promise<void> {
  await page.waitForSelector('[data-view="home"]', { timeout: 20_000 });
  expect(await page.textContent('.home-user')).toMatch(userId);
}

describe('sign-in flows in Chromium against the stand-in', { timeout: 30_000 }, () => {
  it('password sign-in asks for the agreement, then signs in with the captcha', async () => {
    const page = await open();
    await page.fill('input[placeholder="Velm · ID / 手机号"]', 'alice');
    await page.fill('input[placeholder="密码"]', 'Alice#2025');
    await typeCaptcha(page);
    await page.screenshot({ path: join(SHOTS, 'login-password.png') });
    await page.click('.login-submit');
    await page.waitForSelector('.protocol-confirm-modal');
    await page.screenshot({ path: join(SHOTS, 'login-agreement.png') });
    await page.click('text=同意并继续');
    await expectHome(page, /\S/);
    expect(await page.evaluate(() => localStorage.getItem('protocol_agreed'))).toBe('1');
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('remembered_accounts') ?? '[]'))).toEqual([
      expect.objectContaining({ u: 'alice', p: '', n: 'Alice' }),
    ]);
    await page.context().close();
  });

  it('a wrong password shows the server text and loads a new captcha', async () => {
    const page = await open('login', { protocol_agreed: '1' });
    await page.fill('input[placeholder="Velm · ID / 手机号"]', 'alice');
    await page.fill('input[placeholder="密码"]', 'wrong-password');
    await typeCaptcha(page);
    const before = (await control(server, 'captcha/last')).uuid;
    await page.click('.login-submit');
    await page.waitForSelector('.vk-toast-error >> text=用户名或密码错误');
    await expect.poll(async () => (await control(server, 'captcha/last')).uuid).not.toBe(before);
    await page.context().close();
  });

  it('signs in with the keyboard alone: the buttons inside the fields take no Tab stop', async () => {
    const page = await open('login', { protocol_agreed: '1' });
    await page.waitForSelector('img[alt="captcha"]');
    await page.focus('input[placeholder="Velm · ID / 手机号"]');
    await page.keyboard.type('alice');
    await page.keyboard.press('Tab');
    await page.keyboard.type('Alice#2025');
    await page.keyboard.press('Tab');
    await page.keyboard.type(String((await control(server, 'captcha/last')).code));
    expect(await page.inputValue('input[placeholder="密码"]')).toBe('Alice#2025');
    await page.keyboard.press('Enter');
    await expectHome(page, /\S/);
    await page.context().close();
  });

  it('a clear button empties its field and leaves the focus there', async () => {
    const page = await open('login', { protocol_agreed: '1' });
    await page.fill('input[placeholder="密码"]', 'secret');
    await page.click('button[aria-label="clear password"]');
    expect(await page.inputValue('input[placeholder="密码"]')).toBe('');
    expect(await page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.placeholder)).toBe('密码');
    await page.context().close();
  });

  it.each([
    ['邮箱验证码登录', 'alice@velm.test', 'email'],
    ['手机验证码登录', '13800000002', 'sms'],
  ])('%s with the code read from the control endpoint', async (method, address, shot) => {
    const page = await open('login', { protocol_agreed: '1' });
    await page.click(`button[aria-label="${method}"]`);
    await page.fill('.code-box input >> nth=0', address);
    await page.click('.code-send');
    // Disabled while the request is out as well; the countdown shows once the code was sent.
    await page.waitForSelector('.code-send >> text=/^\\d+s$/');
    const { code } = await control(server, 'codes/last');
    await page.fill('input[placeholder="验证码"]', String(code));
    await page.screenshot({ path: join(SHOTS, `login-${shot}.png`) });
    await page.click('.login-submit');
    await expectHome(page, /\S/);
    expect(await page.evaluate(() => localStorage.getItem('last_grant_type'))).toBe(shot === 'email' ? 'frontendEmail' : 'frontendSms');
    await page.context().close();
  });

  it('QR sign-in confirmed through the control endpoint', async () => {
    const page = await open();
    await page.click('button[aria-label="扫码登录"]');
    await page.waitForSelector('img[alt="scan login qr"]');
    await page.screenshot({ path: join(SHOTS, 'login-scan.png') });
    await control(server, 'scan/confirm', { username: 'carol' });
    await expectHome(page, /\S/);
    expect(await page.evaluate(() => localStorage.getItem('last_grant_type'))).toBe('frontendScanLogin');
    expect(await page.evaluate(() => localStorage.getItem('auto_login_enabled'))).toBe('0');
    await page.context().close();
  });

  it('remembered account fills the fields for a quick sign-in', async () => {
    const remembered = JSON.stringify([{ u: 'bob', p: '' }, { u: 'alice', p: '' }]);
    const page = await open('login', { protocol_agreed: '1', remembered_accounts: remembered, selected_username: 'alice' });
    await page.waitForFunction(() => (document.querySelector('input[placeholder="Velm · ID / 手机号"]') as HTMLInputElement | null)?.value === 'alice');
    await page.fill('input[placeholder="密码"]', 'Alice#2025');
    await typeCaptcha(page);
    await page.keyboard.press('Enter');
    await expectHome(page, /\S/);
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('remembered_accounts') ?? '[]').map((item: { u: string }) => item.u))).toEqual(['alice', 'bob']);
    await page.context().close();
  });

  it('registers a new account with e-mail and SMS codes and signs it in', async () => {
    const page = await open('login', {}, { width: 440, height: 900 });
    await page.click('text=更多选项');
    await page.click('text=注册账号');
    await page.waitForSelector('[data-view="register"] input[placeholder="手机号"]');
    await page.fill('input[placeholder="手机号"]', '13912345678');
    await toastAfter(page, () => page.click('.row:has(input[placeholder="短信验证码"]) button'), (toast) => toast.kind === 'success');
    await page.fill('input[placeholder="短信验证码"]', String((await control(server, 'codes/last')).code));
    await page.fill('input[placeholder="邮箱"]', 'dora@velm.test');
    await page.click('.row:has(input[placeholder="邮箱验证码"]) button');
    // The button is disabled while the request is out too; its countdown starts once the code was sent.
    await page.waitForSelector('.row:has(input[placeholder="邮箱验证码"]) button >> text=/^\\d+s$/');
    await page.fill('input[placeholder="邮箱验证码"]', String((await control(server, 'codes/last')).code));
    await page.fill('input[placeholder="密码（不少于6位）"]', 'Dora#2025');
    await typeCaptcha(page);
    await page.screenshot({ path: join(SHOTS, 'register.png') });
    await page.click('.register-submit');
    await expectHome(page, /\S/);
    await page.context().close();
  });

  it('resets a forgotten password, and the new one signs in', async () => {
    const page = await open('forgot', {}, { width: 420, height: 760 });
    await page.waitForSelector('input[placeholder="请输入邮箱"]');
    await page.fill('input[placeholder="请输入手机号"]', '13800000003');
    await page.click('text=发短信码');
    await page.waitForSelector('text=/\\d+s/');
    await page.fill('input[placeholder="6位短信验证码"]', String((await control(server, 'codes/last')).code));
    await page.fill('input[placeholder="请输入邮箱"]', 'carol@velm.test');
    await page.click('text=发邮箱码');
    await expect.poll(async () => (await control(server, 'codes/last'))?.channel).toBe('email');
    await page.fill('input[placeholder="6位邮箱验证码"]', String((await control(server, 'codes/last')).code));
    await page.fill('input[placeholder="新密码（至少6位）"]', 'Carol#2026');
    await page.fill('input[placeholder="确认新密码"]', 'Carol#2026');
    await page.screenshot({ path: join(SHOTS, 'forgot.png') });
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-view="login"]');
    await page.fill('input[placeholder="Velm · ID / 手机号"]', 'carol');
    await page.fill('input[placeholder="密码"]', 'Carol#2026');
    await typeCaptcha(page);
    await page.click('.login-submit');
    await page.click('text=同意并继续');
    await expectHome(page, /\S/);
    await page.context().close();
  });

  it('locks and unlocks with the lock password, refusing a wrong one', async () => {
    const page = await open('login', { protocol_agreed: '1' }, { width: 900, height: 620 });
    await page.fill('input[placeholder="Velm · ID / 手机号"]', 'alice');
    await page.fill('input[placeholder="密码"]', 'Alice#2025');
    await typeCaptcha(page);
    await page.click('.login-submit');
    await expectHome(page, /\S/);
    await page.click('.home-lock');
    await page.waitForSelector('.lock-wallpaper');
    await page.waitForFunction(() => document.querySelector('.lock-time')?.textContent !== '--:--');
    await page.screenshot({ path: join(SHOTS, 'lock-wallpaper.png') });
    expect(await page.evaluate(() => localStorage.getItem('lock_screen_password'))).toMatch(/^pbkdf2-sha256\$/);
    await page.keyboard.press('Enter');
    await page.waitForSelector('#lock-password-input:focus');
    await page.keyboard.type('1357');
    await page.keyboard.press('Enter');
    await page.waitForSelector('text=密码错误，请重试');
    await page.screenshot({ path: join(SHOTS, 'lock-panel.png') });
    await page.fill('#lock-password-input', '2468');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.lock-screen-overlay', { state: 'detached' });
    await page.waitForSelector('text=欢迎回来');
    expect(await page.evaluate(() => localStorage.getItem('lock_screen_enabled'))).toBe('0');
    await page.context().close();
  });
});

describe('the sign-in views in every palette', { timeout: 60_000 }, () => {
  it.each([
    ['light', 'default', 'light'],
    ['light', 'green', 'light'],
    ['light', 'yellow', 'light'],
    ['system', 'default', 'dark'],
  ] as const)('mode %s, light theme %s, desktop %s: every text is readable', async (mode, lightThemeId, scheme) => {
    const failures: Record<string, unknown> = {};
    for (const [view, selector] of [
      ['login', '[data-view="login"]'],
      ['register', '[data-view="register"]'],
      ['forgot', '[data-view="forgot-password"]'],
    ] as const) {
      const page = await open(view, { ui_theme_mode: mode, ui_light_theme_id: lightThemeId }, { width: 420, height: 720 }, scheme);
      await page.waitForSelector(selector);
      await page.waitForSelector('.register-mask, .forgot-mask', { state: 'detached' });
      await page.screenshot({ path: join(SHOTS, `palette-${mode}-${lightThemeId}-${scheme}-${view}.png`) });
      const low = await lowContrastTexts(page);
      if (low.length > 0) failures[view] = low;
      await page.context().close();
    }
    expect(failures).toEqual({});
  });
});
