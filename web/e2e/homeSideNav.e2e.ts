import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { backgroundAlpha } from './contrast';
import { desktopShellScript, scrambled, screenshotBothPalettes, servePage, signInOnPage, startSignInWorld, type E2eWorld } from './support';

// The main window's side bar against the stand-in: in the browser build tabs, the profile card,
// the lock dialog's refusal, the settings modal and signing out back to the sign-in view; under
// the Windows shell object the close prompt, the update prompt and the chat header beside the
// window controls.
const SHOTS = resolve(__dirname, '../../build/e2e-shots/side-nav');

let world: E2eWorld;
let context: BrowserContext;
let page: Page;

const signInAsAlice = (target: Page) => signInOnPage(target, 'alice', 'Alice#2025');

const tab = (id: string) => `.home-side-nav .side-nav-button[data-tab="${id}"]`;

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  world = await startSignInWorld();
  context = await world.browser.newContext({ viewport: { width: 1280, height: 820 } });
  page = await context.newPage();
  await servePage(page, world.distDir);
  await signInAsAlice(page);
}, 180_000);

afterAll(async () => {
  await context?.close();
  await world?.dispose();
});

describe('the side bar of the main window', { timeout: 60_000 }, () => {
  it('switches tabs, each to its own pane', async () => {
    expect(await page.getAttribute(tab('chats'), 'class')).toContain('active');
    await page.click(tab('emoji'));
    await page.waitForSelector(`${tab('emoji')}.active`);
    expect(await page.locator('.conversation-list-pane').count()).toBe(0);
    await page.click(tab('mini-programs'));
    await page.waitForSelector('.mini-pane[data-pane="mini-programs"]');
    expect(await page.locator('.placeholder-pane').count()).toBe(0);
    await page.click(tab('chats'));
    await page.waitForSelector('.conversation-list-pane');
  });

  it('shows each button tooltip beside the bar, clear of the button label', async () => {
    for (const [id, text] of [['more', '更多'], ['favorites', '收藏列表']] as const) {
      // Until hovered the tip is not drawn at all: a hidden one left in the layout is redrawn with every layout of the page.
      expect(await page.$eval(tab(id), (button) => getComputedStyle(button, '::after').display)).toBe('none');
      await page.hover(tab(id));
      // No title: the native tooltip would open under the pointer, over the label.
      expect(await page.getAttribute(tab(id), 'title')).toBeNull();
      await page.waitForFunction((selector) => getComputedStyle(document.querySelector(selector)!, '::after').opacity === '1', tab(id));
      const placed = await page.$eval(tab(id), (button) => {
        const tip = getComputedStyle(button, '::after');
        const box = button.getBoundingClientRect();
        return { text: tip.content, tipLeft: box.left + parseFloat(tip.left), labelRight: button.querySelector('.side-nav-label')!.getBoundingClientRect().right, navRight: document.querySelector('.home-side-nav')!.getBoundingClientRect().right };
      });
      expect(placed.text).toBe(`"${text}"`);
      expect(placed.tipLeft).toBeGreaterThan(placed.labelRight);
      expect(placed.tipLeft).toBeGreaterThanOrEqual(placed.navRight);
    }
    await page.mouse.move(640, 400);
  });

  it('opens the profile card and closes it on a click outside', async () => {
    // The page draws the avatar's tooltip: a native one would stay up over the card while the pointer rests.
    await page.hover('.side-nav-avatar');
    expect(await page.getAttribute('.side-nav-avatar', 'title')).toBeNull();
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.side-nav-avatar')!, '::after').content === '"个人信息"');
    await page.click('.side-nav-avatar');
    await page.waitForSelector('.profile-card');
    await page.screenshot({ path: resolve(SHOTS, 'card-over-tooltip.png') });
    expect(await page.textContent('.profile-card-id')).toContain('Velm · ID: alice');
    // The card lies over the conversation list, which must not show through it.
    expect(await backgroundAlpha(page, '.profile-card')).toBe(1);
    await page.screenshot({ path: resolve(SHOTS, 'card-light.png') });
    await page.click('.profile-card-signature');
    expect(await page.locator('.profile-card').count()).toBe(1);
    await page.click('.home-workspace', { position: { x: 600, y: 400 } });
    await page.waitForSelector('.profile-card', { state: 'detached' });
  });

  it('refuses a lock password of blanks, closes the lock dialog on Escape, and locks with a password', async () => {
    const openLockDialog = async () => {
      await page.click(tab('more'));
      await page.click('.side-nav-menu >> text=锁定屏幕');
    };
    await openLockDialog();
    await page.fill('.lock-modal-card input[placeholder="请输入锁屏密码"]', '   ');
    await page.click('text=确认锁屏');
    expect(await page.textContent('.lock-modal-error')).toBe('请输入锁屏密码');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.lock-modal-mask', { state: 'detached' });
    expect(await page.locator('[data-view="home"]').count()).toBe(1);

    await openLockDialog();
    await page.fill('.lock-modal-card input[placeholder="请输入锁屏密码"]', ' 2468 ');
    await page.fill('.lock-modal-card input[placeholder="锁屏提示语（可选）"]', '生日');
    await page.press('.lock-modal-card input[placeholder="锁屏提示语（可选）"]', 'Enter');
    await page.waitForSelector('.lock-screen-overlay .lock-hint-card:has-text("生日")');
    await page.click('.lock-wallpaper');
    await page.fill('.lock-panel input[placeholder="请输入锁屏密码"]', '2468');
    await page.click('.lock-panel [aria-label="unlock"]');
    await page.waitForSelector('.lock-screen-overlay', { state: 'detached' });
    expect(await page.locator('[data-view="home"]').count()).toBe(1);
  });

  it('reads in the dark palette', async () => {
    await page.click(tab('more'));
    await page.waitForSelector('.side-nav-menu');
    expect(await backgroundAlpha(page, '.side-nav-menu')).toBe(1);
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

describe('in-page settings and signing out', { timeout: 60_000 }, () => {
  it('opens the settings modal over the list, which Escape closes', async () => {
    await page.click(tab('more'));
    await page.click('.side-nav-menu >> text=设置');
    await page.waitForSelector('.web-profile-modal-mask [data-view="settings-popup"]');
    expect(await page.locator('.conversation-list-pane').count()).toBe(1);
    await page.screenshot({ path: resolve(SHOTS, 'settings-modal-dark.png') });
    await page.keyboard.press('Escape');
    await page.waitForSelector('.web-profile-modal-mask', { state: 'detached' });
  });

  it('signs out to the sign-in view with the stored sign-in gone', async () => {
    expect(await page.evaluate(() => localStorage.getItem('access_token'))).not.toBeNull();
    await page.click(tab('more'));
    await page.click('.side-nav-menu >> text=退出登录');
    await page.waitForSelector('[data-view="login"]', { timeout: 20_000 });
    expect(await page.locator('[data-view="home"]').count()).toBe(0);
    expect(await page.evaluate(() => [localStorage.getItem('access_token'), localStorage.getItem('refresh_token')])).toEqual([null, null]);
  });
});

describe('the main window under the Windows shell', { timeout: 60_000 }, () => {
  type ShellCall = { cmd: string; args: Record<string, unknown> };
  let desktopContext: BrowserContext;
  let desktop: Page;
  const calls = () => desktop.evaluate(() => (window as unknown as { __shellCalls: ShellCall[] }).__shellCalls);
  const argsOf = async (command: string, field: string) => (await calls()).filter((call) => call.cmd === command).map((call) => call.args[field]);

  beforeAll(async () => {
    desktopContext = await world.browser.newContext({ viewport: { width: 1180, height: 780 } });
    desktop = await desktopContext.newPage();
    await servePage(desktop, world.distDir);
    await desktop.addInitScript(desktopShellScript(scrambled(world.configText), [{ key: 'best_base_url', value: world.server.url }]));
    await signInAsAlice(desktop);
  }, 60_000);

  afterAll(async () => {
    await desktopContext?.close();
  });

  it('asks with minimize preselected, keeps a ticked choice and then closes without asking', async () => {
    await desktop.click('.home-window-controls [aria-label="close"]');
    await desktop.waitForSelector('.close-prompt-mask');
    expect(await desktop.isChecked('.close-prompt-option[data-choice="minimize"] input')).toBe(true);
    expect(await desktop.isChecked('.close-prompt-remember input')).toBe(false);
    await desktop.screenshot({ path: resolve(SHOTS, 'close-prompt-light.png') });
    await desktop.keyboard.press('Escape');
    await desktop.waitForSelector('.close-prompt-mask', { state: 'detached' });
    expect(await argsOf('apply_main_window_close_behavior', 'behavior')).toEqual([]);

    await desktop.keyboard.press('Escape');
    await desktop.waitForSelector('.close-prompt-mask');
    await desktop.check('.close-prompt-option[data-choice="exit"] input');
    await desktop.check('.close-prompt-remember input');
    await desktop.click('text=确认选择');
    await desktop.waitForSelector('.close-prompt-mask', { state: 'detached' });
    expect(await argsOf('apply_main_window_close_behavior', 'behavior')).toEqual(['exit']);
    const stored = (await calls()).filter((call) => call.cmd === 'set_auth_storage_value' && String(call.args['key']).startsWith('window_close')).map((call) => [call.args['key'], call.args['value']]);
    expect(stored).toEqual([
      ['window_close_action', 'exit'],
      ['window_close_no_prompt', '1'],
    ]);

    await desktop.click('.home-window-controls [aria-label="close"]');
    await desktop.waitForFunction(() => (window as unknown as { __shellCalls: ShellCall[] }).__shellCalls.filter((call) => call.cmd === 'apply_main_window_close_behavior').length === 2);
    expect(await desktop.locator('.close-prompt-mask').count()).toBe(0);
  });

  it('offers an update with its change log made harmless, and opens only web addresses', async () => {
    // The window's own silent check comes first, so that its prompt cannot cover the menu.
    await desktop.waitForFunction(() => performance.getEntriesByType('resource').some((entry) => entry.name.includes('/app/setting/checkUpdate')), undefined, { timeout: 20_000 });
    await desktop.route('**/app/setting/checkUpdate**', async (route) => {
      const response = await route.fetch();
      const changelogHtml = '<h3>新版本</h3><p onclick="window.__pwned = 1">更稳定<script>window.__pwned = 2</script></p><ul><li><a href="https://velm.test/notes">更新说明</a></li><li><a href="javascript:window.__pwned = 3">别点</a></li></ul>';
      await route.fulfill({ response, json: { code: 200, msg: 'ok', data: { hasUpdate: true, forceUpdate: false, latestVersion: '2.1.0', latestBuild: '102', updateUrl: 'https://dl.velm.test/2.1.0', changelogHtml } } });
    });
    await desktop.click(tab('more'));
    await desktop.click('.side-nav-menu >> text=检查更新');
    await desktop.waitForSelector('.update-modal-mask');
    expect(await desktop.textContent('.update-modal-version.latest strong')).toBe('2.1.0(102)');
    const changelog = await desktop.innerHTML('.update-modal-changelog');
    for (const gone of ['onclick', '<script', 'javascript:']) expect(changelog).not.toContain(gone);
    await desktop.screenshot({ path: resolve(SHOTS, 'update-prompt-light.png') });

    await desktop.click('.update-modal-changelog >> text=更新说明');
    await desktop.click('.update-modal-changelog >> text=别点');
    await desktop.click('text=立即更新');
    await desktop.waitForSelector('.update-modal-mask', { state: 'detached' });
    expect(await argsOf('plugin:opener|open_url', 'url')).toEqual(['https://velm.test/notes', 'https://dl.velm.test/2.1.0']);
    expect(await desktop.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
  });

  it('keeps the chat header buttons out from under the window controls, narrow and wide', async () => {
    const chats = [
      { row: '[data-conversation-id="C2C10002"]', shot: 'friend', video: '视频通话' },
      { row: '[data-conversation-id^="GROUP"]', shot: 'group', video: '群视频通话' },
    ];
    for (const chat of chats) {
      await desktop.click(`.conversation-row${chat.row}`);
      await desktop.waitForSelector(`.chat-session-header [aria-label="${chat.video}"]`);
      for (const width of [980, 1280]) {
        await desktop.setViewportSize({ width, height: 780 });
        const layout = await desktop.evaluate(() => {
          const strip = document.querySelector('.home-window-controls-bar')!.getBoundingClientRect();
          const header = document.querySelector('.chat-session-header')!.getBoundingClientRect();
          const buttons = [...document.querySelectorAll<HTMLElement>('.chat-session-header button')].map((button) => ({ label: button.getAttribute('aria-label') ?? button.textContent, box: button.getBoundingClientRect() }));
          const meets = (a: DOMRect, b: DOMRect) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
          return {
            stripHeight: strip.height,
            labels: buttons.map((button) => button.label),
            underStrip: buttons.filter((button) => meets(button.box, strip)).map((button) => button.label),
            outsideHeader: buttons.filter((button) => button.box.top < header.top || button.box.bottom > header.bottom).map((button) => button.label),
          };
        });
        expect(layout.stripHeight).toBe(30);
        expect(layout.labels).toEqual(expect.arrayContaining(['搜索消息', chat.video, '更多']));
        expect(layout.underStrip).toEqual([]);
        expect(layout.outsideHeader).toEqual([]);
        await screenshotBothPalettes(desktop, resolve(SHOTS, `chat-header-${chat.shot}-${width}`));
      }
    }

    // The menu opens below its button, clear of the strip as well.
    await desktop.click('.chat-session-header [aria-label="更多"]');
    const more = (await desktop.locator('.chat-session-header [aria-label="更多"]').boundingBox())!;
    const menu = (await desktop.locator('.chat-session-menu').boundingBox())!;
    expect(menu.y).toBeGreaterThanOrEqual(more.y + more.height);
    await desktop.screenshot({ path: resolve(SHOTS, 'chat-header-menu-light.png') });
    await desktop.keyboard.press('Escape');
    await desktop.waitForSelector('.chat-session-menu', { state: 'detached' });
  });
});
