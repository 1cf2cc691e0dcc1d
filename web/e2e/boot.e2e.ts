import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { control } from '../../stand-ins/server/test-support';
import { desktopShellScript, PAGE_ORIGIN, scrambled, servePage, startWorld, waitForBoot, type E2eWorld } from './support';

const SHOTS = resolve(__dirname, '../../build/e2e-shots');
let world: E2eWorld;

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  world = await startWorld();
});

afterAll(async () => {
  await world?.dispose();
});

async function newPage(width = 320, height = 530) {
  const context = await world.browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  await servePage(page, world.distDir);
  return { context, page };
}

describe('browser build', () => {
  it('boots through the splash to the sign-in view against the stand-in', async () => {
    await control(world.server, 'reset');
    const { context, page } = await newPage();
    await page.goto(`${PAGE_ORIGIN}/`);
    await page.waitForSelector('.splash-overlay .startup-splash');
    await page.waitForFunction(() => document.querySelector('.vekta-lottie svg') !== null);
    await page.screenshot({ path: resolve(SHOTS, 'splash.png') });
    await page.waitForSelector('.splash-overlay', { state: 'detached' });
    expect(await page.getAttribute('[data-view]', 'data-view')).toBe('login');
    expect(await page.title()).toBe('Velm - 登录');
    await page.screenshot({ path: resolve(SHOTS, 'first-view.png') });
    const lines = world.server.logLines.join('\n');
    expect(lines).toContain('GET /health -> 200');
    expect(lines).toContain('GET /app/setting/imConfig -> 200');
    await context.close();
  });

  it('signs in with a password through the business API and the stand-in chat cloud, reaching home', async () => {
    await control(world.server, 'reset');
    // The sign-in view and the root view's prefetch each load a captcha; without one the test
    // need not know which picture the view shows.
    await control(world.server, 'captcha', { enabled: false });
    const { context, page } = await newPage(420, 620);
    try {
      await page.goto(`${PAGE_ORIGIN}/`);
      await waitForBoot(page);
      await page.fill('input[placeholder="Velm · ID / 手机号"]', 'alice');
      await page.fill('input[placeholder="密码"]', 'Alice#2025');
      await page.click('.login-submit');
      await page.click('text=同意并继续');
      await page.waitForSelector('[data-view="home"]', { timeout: 20_000 });
      await page.screenshot({ path: resolve(SHOTS, 'home.png') });
      expect(await page.locator('.vk-toast-error').count()).toBe(0);
      expect(world.server.logLines.join('\n')).toContain('POST /auth/login -> 200');
    } finally {
      await context.close();
      await control(world.server, 'captcha', { enabled: true });
    }
  });

  it('asks to retry when no line answers, and probes again on consent', async () => {
    await control(world.server, 'line', { mode: 'fail' });
    const { context, page } = await newPage();
    await page.goto(`${PAGE_ORIGIN}/`);
    await page.waitForSelector('text=当前网络线路不可用，是否重试？');
    await page.screenshot({ path: resolve(SHOTS, 'line-retry.png') });
    // The splash's drift holds still under the dialog's blurred mask.
    expect(await page.evaluate(() => getComputedStyle(document.querySelector('.splash-overlay')!).animationPlayState)).toBe('paused');
    await control(world.server, 'line', { mode: 'ok' });
    await page.click('.vk-danger-dialog-confirm');
    await page.waitForSelector('.splash-overlay', { state: 'detached' });
    expect(await page.getAttribute('[data-view]', 'data-view')).toBe('login');
    await context.close();
  });
});

describe('session-end roads of the root view', () => {
  it('shows the kicked notice with the default reason and returns to the sign-in view on confirm', async () => {
    await control(world.server, 'reset');
    const { context, page } = await newPage();
    await page.goto(`${PAGE_ORIGIN}/`);
    await waitForBoot(page);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vk:im-kicked', { detail: { reason: '  ' } })));
    await page.waitForSelector('.im-kicked-mask');
    expect(await page.textContent('.im-kicked-card p')).toBe('您的账号在别的地方登录，本机已下线');
    await page.screenshot({ path: resolve(SHOTS, 'kicked.png') });
    const invalidated = page.evaluate(() => new Promise<boolean>((done) => window.addEventListener('vk:session-invalidated', () => done(true))));
    await page.click('.im-kicked-card button');
    expect(await invalidated).toBe(true);
    await page.waitForSelector('.splash-overlay', { state: 'detached' });
    expect(await page.locator('.im-kicked-mask').count()).toBe(0);
    await page.waitForSelector('[data-view="login"]');
    await context.close();
  });

  it('opened at /register, waits for the register configuration, and still hears expiry and kicks', async () => {
    await control(world.server, 'reset');
    const { context, page } = await newPage(420, 720);
    let release: () => void = () => undefined;
    const held = new Promise<void>((done) => (release = done));
    let asked = false;
    await page.route('**/auth/register/config*', async (route) => {
      asked = true;
      await held;
      await route.continue();
    });
    await page.goto(`${PAGE_ORIGIN}/register`);
    await expect.poll(() => asked).toBe(true);
    expect(await page.locator('[data-view="register"]').count()).toBe(0);
    release();
    await page.waitForSelector('[data-view="register"]');
    await page.waitForSelector('.splash-overlay', { state: 'detached' });

    await page.evaluate(() => window.dispatchEvent(new Event('vk:unauthorized')));
    await page.waitForSelector('text=当前登录状态已失效，是否重新登录？');
    await page.click('.vk-danger-dialog-actions .vk-danger-dialog-muted');
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vk:im-kicked', { detail: { reason: '另一台设备登录' } })));
    expect(await page.textContent('.im-kicked-card p')).toBe('另一台设备登录');
    await context.close();
  });

  it('asks before ending an expired session in the browser build, and declining keeps the view', async () => {
    await control(world.server, 'reset');
    const { context, page } = await newPage();
    await page.goto(`${PAGE_ORIGIN}/`);
    await waitForBoot(page);
    await page.evaluate(() => window.dispatchEvent(new Event('vk:unauthorized')));
    await page.waitForSelector('text=当前登录状态已失效，是否重新登录？');
    await page.click('.vk-danger-dialog-actions .vk-danger-dialog-muted');
    await page.waitForSelector('.vk-danger-dialog-mask', { state: 'detached' });
    expect(await page.locator('.splash-overlay').count()).toBe(0);
    await page.evaluate(() => window.dispatchEvent(new Event('vk:unauthorized')));
    await page.waitForSelector('text=当前登录状态已失效，是否重新登录？');
    await context.close();
  });
});

describe('desktop branch with the page shell object', () => {
  it('hydrates storage, reads the native runtime configuration and frames the window', async () => {
    await control(world.server, 'reset');
    const { context, page } = await newPage();
    await page.addInitScript(desktopShellScript(scrambled(world.configText), [{ key: 'best_base_url', value: world.server.url }]));
    await page.goto(`${PAGE_ORIGIN}/`);
    await waitForBoot(page);
    expect(await page.getAttribute('[data-view]', 'data-view')).toBe('login');
    const commands = await page.evaluate(() => (window as unknown as { __shellCalls: { cmd: string }[] }).__shellCalls.map((call) => call.cmd));
    expect(commands.slice(0, 2)).toEqual(['list_auth_storage_entries', 'load_runtime_secret_payload']);
    expect(commands).toContain('apply_windows_rounded_corners');
    expect(commands).toContain('set_auth_storage_value');
    await context.close();
  });

  it('drags the frameless sign-in window from its panel, and destroys it when ending the program fails', async () => {
    const { context, page } = await newPage();
    await page.addInitScript(desktopShellScript(scrambled(world.configText), [], { 'plugin:process|exit': 'exit refused' }));
    await page.goto(`${PAGE_ORIGIN}/`);
    await waitForBoot(page);
    const commands = () => page.evaluate(() => (window as unknown as { __shellCalls: { cmd: string }[] }).__shellCalls.map((call) => call.cmd));
    const drags = async () => (await commands()).filter((cmd) => cmd === 'plugin:window|start_dragging').length;
    await page.click('.login-input');
    expect(await drags()).toBe(0);
    await page.click('.methods-heading');
    expect(await drags()).toBe(1);

    await page.click('.login-titlebar [aria-label="close"]');
    await page.waitForFunction(() => (window as unknown as { __shellCalls: { cmd: string }[] }).__shellCalls.some((call) => call.cmd === 'plugin:window|destroy'));
    const closing = (await commands()).filter((cmd) => cmd.startsWith('plugin:process|') || cmd === 'plugin:window|close' || cmd === 'plugin:window|destroy');
    expect(closing).toEqual(['plugin:process|exit', 'plugin:window|destroy']);
    await context.close();
  });

  it('opens a popup window on its view without the splash', async () => {
    const { context, page } = await newPage(840, 840);
    await page.addInitScript(desktopShellScript(scrambled(world.configText), []));
    await page.goto(`${PAGE_ORIGIN}/index.html?settingsPopup=1`);
    await page.waitForSelector('[data-view="settings-popup"]');
    expect(await page.locator('.splash-overlay').count()).toBe(0);
    expect(await page.title()).toBe('Velm - 设置');
    await context.close();
  });
});
