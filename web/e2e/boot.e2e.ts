import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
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

/** Holds the app's line probe until the returned release: the app's splash stays up meanwhile. */
async function holdLineProbe(page: Page): Promise<() => void> {
  let release: () => void = () => undefined;
  const held = new Promise<void>((done) => (release = done));
  await page.route('**/health', async (route) => {
    await held;
    await route.continue();
  });
  return release;
}

describe('browser build', () => {
  it('boots through the splash to the sign-in view against the stand-in', async () => {
    await control(world.server, 'reset');
    const { context, page } = await newPage();
    // The line probe is held until the splash's animation has been drawn and taken, so that the
    // splash is still there however slowly the animation starts.
    const releaseProbe = await holdLineProbe(page);
    try {
      await page.goto(`${PAGE_ORIGIN}/`);
      await page.waitForSelector('.splash-overlay .startup-splash');
      await page.waitForFunction(() => document.querySelector('.vekta-lottie svg') !== null);
      await page.screenshot({ path: resolve(SHOTS, 'splash.png') });
    } finally {
      releaseProbe();
    }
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

describe("the page's own first splash", () => {
  // What a user sees of the splash, element by element; the animation box is left to the player.
  const SPLASH_LOOK = `(() => {
    const overlay = document.querySelector('.splash-overlay');
    const look = (selector, ...properties) => {
      const element = overlay.querySelector(selector);
      const style = getComputedStyle(element);
      const box = element.getBoundingClientRect();
      return [selector, element.textContent, Math.round(box.x), Math.round(box.y), Math.round(box.width), Math.round(box.height), ...properties.map((name) => style.getPropertyValue(name))];
    };
    const style = getComputedStyle(overlay);
    return [
      [style.backgroundColor, style.backgroundImage, style.backgroundSize, style.backgroundPosition, style.zIndex],
      look('.startup-title', 'color', 'font-size', 'font-weight'),
      look('.startup-progress-track', 'background-color', 'border-radius'),
      look('.startup-progress-fill', 'background-color', 'transform'),
      look('.startup-hint', 'color', 'font-size'),
    ];
  })()`;
  const APP_SCRIPT = `${PAGE_ORIGIN}/assets/app-*.js`;

  /** The faces the texts of the splash are drawn in: the stacks may differ, never the faces. */
  async function usedFaces(page: Page, overlay: string) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument');
    const faces = [];
    for (const text of ['.startup-title', '.startup-hint']) {
      const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: `${overlay} ${text}` });
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      faces.push([text, fonts.map((font) => font.postScriptName).sort()]);
    }
    await cdp.detach();
    return faces;
  }

  async function lookWithoutScripts(url: string, appearance?: Record<string, string>) {
    const { context, page } = await newPage();
    if (appearance) await context.addInitScript((stored) => localStorage.setItem('velm_boot_appearance', stored), JSON.stringify(appearance));
    // The look at the start of the first frame that holds the splash, before that frame is drawn.
    await context.addInitScript(`(function read() {
      requestAnimationFrame(() => {
        if (document.querySelector('.splash-overlay')) window.__firstFrameLook = ${SPLASH_LOOK};
        else read();
      });
    })();`);
    await page.route(APP_SCRIPT, (route) => route.abort());
    await page.goto(url);
    return { context, page };
  }

  const DEFAULT_STACK = "-apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif";
  const PINGFANG_STACK = "'PingFang', 'PingFang SC', 'Hiragino Sans GB', 'Microsoft YaHei', sans-serif";
  // The stack the page's splash is drawn in: the default one as the faces the desktop has of it.
  it.each([
    ['the default look', undefined, 'sans-serif'],
    ['the dark palette', { themeMode: 'dark', lightThemeId: 'default', fontFamily: DEFAULT_STACK, fontScale: '1.00' }, 'sans-serif'],
    ['the green palette at a larger type', { themeMode: 'light', lightThemeId: 'green', fontFamily: DEFAULT_STACK, fontScale: '1.15' }, 'sans-serif'],
  ])('is drawn before any module runs and looks as the app then draws it, in %s', async (_name, appearance, splashStack) => {
    const first = await lookWithoutScripts(`${PAGE_ORIGIN}/`, appearance);
    await first.page.waitForSelector('.boot-splash .startup-hint:not(:empty)');
    const drawnByPage = await first.page.evaluate(SPLASH_LOOK);
    // The first frame already has the palette, the type and the places; only the hint comes later.
    const firstFrame = (await first.page.evaluate(() => (window as unknown as { __firstFrameLook: unknown[] }).__firstFrameLook)) as unknown[];
    expect(firstFrame.slice(0, 4)).toEqual((drawnByPage as unknown[]).slice(0, 4));
    expect(await first.page.evaluate(() => getComputedStyle(document.querySelector('.boot-splash .startup-title')!).fontFamily)).toBe(splashStack);
    const facesOfPage = await usedFaces(first.page, '.boot-splash');
    await first.context.close();

    const { context, page } = await newPage();
    if (appearance) {
      await context.addInitScript((chosen) => {
        localStorage.setItem('ui_theme_mode', chosen.themeMode);
        localStorage.setItem('ui_light_theme_id', chosen.lightThemeId);
        localStorage.setItem('ui_font_scale', chosen.fontScale);
      }, appearance);
    }
    // The app's splash as it first shows, read as soon as the app has put it in the page.
    await context.addInitScript(`new MutationObserver((_records, observer) => {
      if (!document.querySelector('.splash-overlay:not(.boot-splash) .startup-splash')) return;
      observer.disconnect();
      window.__appSplashLook = ${SPLASH_LOOK};
    }).observe(document, { childList: true, subtree: true });`);
    // The line probe is held until the faces are read, so that the app's splash is still there
    // to be asked about however long the reading takes.
    const releaseProbe = await holdLineProbe(page);
    try {
      await page.goto(`${PAGE_ORIGIN}/`);
      await page.waitForFunction(() => '__appSplashLook' in window);
      expect(await page.evaluate(() => (window as unknown as { __appSplashLook: unknown }).__appSplashLook)).toEqual(drawnByPage);
      expect(await usedFaces(page, '.splash-overlay:not(.boot-splash)')).toEqual(facesOfPage);
    } finally {
      releaseProbe();
      await context.close();
    }
  });

  it('is drawn in the font stack the user chose', async () => {
    const { context, page } = await lookWithoutScripts(`${PAGE_ORIGIN}/`, { themeMode: 'light', lightThemeId: 'default', fontFamily: PINGFANG_STACK, fontScale: '1.00' });
    await page.waitForSelector('.boot-splash .startup-hint');
    const stack = await page.evaluate(() => getComputedStyle(document.querySelector('.boot-splash .startup-title')!).fontFamily);
    expect(stack).toBe('PingFang, "PingFang SC", "Hiragino Sans GB", "Microsoft YaHei", sans-serif');
    await context.close();
  });

  // Holds the page's animation frames back until the test lets them run.
  const HELD_FRAMES = `(() => {
    const held = [];
    window.requestAnimationFrame = (callback) => held.push(callback);
    window.__releaseFrames = () => held.splice(0).forEach((callback) => callback(performance.now()));
  })();`;
  const modulePreloads = (page: Page) => page.locator('link[rel="modulepreload"]').count();
  const entryScripts = (page: Page) => page.locator('script[type="module"]').count();

  // A page told it is hidden: it draws no frame to wait for.
  const HIDDEN_PAGE = `Object.defineProperty(document, 'visibilityState', { get: () => 'hidden' });`;

  it.each([
    ['in the browser', false],
    ['in the desktop shell', true],
  ])('asks for the entry script and the boot modules only once the splash has been drawn, %s', async (_name, inShell) => {
    const { context, page } = await newPage();
    if (inShell) await page.addInitScript(desktopShellScript(scrambled(world.configText), []));
    await page.addInitScript(HELD_FRAMES);
    await page.route(APP_SCRIPT, (route) => route.abort());
    await page.goto(`${PAGE_ORIGIN}/`);
    expect(await modulePreloads(page)).toBe(0);
    expect(await entryScripts(page)).toBe(0);
    // The page asks for them in a task after the frame: a task queued after the frame's runs
    // once that one has.
    await page.evaluate(() => {
      (window as unknown as { __releaseFrames: () => void }).__releaseFrames();
      return new Promise((done) => setTimeout(done, 0));
    });
    expect(await entryScripts(page)).toBe(1);
    // The entry's own imports and at least one boot module below the splash.
    expect(await modulePreloads(page)).toBeGreaterThan(1);
    await context.close();
  });

  it('asks for the entry script at once in a desktop window that is hidden', async () => {
    const { context, page } = await newPage();
    await page.addInitScript(desktopShellScript(scrambled(world.configText), []));
    await page.addInitScript(HIDDEN_PAGE);
    await page.addInitScript(HELD_FRAMES);
    await page.route(APP_SCRIPT, (route) => route.abort());
    await page.goto(`${PAGE_ORIGIN}/`);
    expect(await entryScripts(page)).toBe(1);
    expect(await modulePreloads(page)).toBeGreaterThan(1);
    await context.close();
  });

  // Where the splash's title and bar stand, the line the hint takes, and the hint's text (an
  // empty hint is narrower: its line is what must not move).
  const SPLASH_BOXES = `(() => {
    const box = (selector) => document.querySelector('.boot-splash ' + selector).getBoundingClientRect();
    const hint = box('.startup-hint');
    return [
      ...['.startup-title', '.startup-progress'].map((selector) => [selector, box(selector).x, box(selector).y, box(selector).width, box(selector).height]),
      ['.startup-hint', hint.y, hint.height],
      document.querySelector('.boot-splash .startup-hint').textContent,
    ];
  })()`;

  it.each([
    ['the default type', '1.00'],
    ['a larger type', '1.15'],
  ])('writes the hint in a frame after the first, into the line it held from the first, at %s', async (_name, fontScale) => {
    const { context, page } = await newPage();
    await context.addInitScript((stored) => localStorage.setItem('velm_boot_appearance', stored), JSON.stringify({ themeMode: 'light', lightThemeId: 'default', fontFamily: DEFAULT_STACK, fontScale }));
    await page.addInitScript(HELD_FRAMES);
    await page.route(APP_SCRIPT, (route) => route.abort());
    await page.goto(`${PAGE_ORIGIN}/`);
    const first = (await page.evaluate(SPLASH_BOXES)) as unknown[];
    await page.evaluate(() => {
      (window as unknown as { __releaseFrames: () => void }).__releaseFrames();
      return new Promise((done) => setTimeout(done, 0));
    });
    const next = (await page.evaluate(SPLASH_BOXES)) as unknown[];
    expect(first.at(-1)).toBe('');
    expect(next.at(-1)).toBe('正在启动...');
    expect(next.slice(0, -1)).toEqual(first.slice(0, -1));
    await context.close();
  });

  it('stays out of a popup window', async () => {
    const { context, page } = await lookWithoutScripts(`${PAGE_ORIGIN}/index.html?profileEditPopup=1`);
    await page.waitForLoadState('domcontentloaded');
    expect(await page.locator('.boot-splash').isVisible()).toBe(false);
    await context.close();
  });
});
