import { readFileSync, rmSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { expect } from 'vitest';
import { control, startTestServer, type TestServer } from '../../stand-ins/server/test-support';
import { encodeRuntimePayload } from '../shell/config/runtimePayloadCodec';
import { lowContrastTexts } from './contrast';
import { buildWithConfig } from './sharedBuilds';

/** The stand-in allows this origin (the dev server's); pages are served to it by request interception. */
export const PAGE_ORIGIN = 'http://127.0.0.1:5173';
const WEB_ROOT = resolve(__dirname, '..');
const DEMO_CONFIG = resolve(WEB_ROOT, '../config/runtime-config/demo.json');

const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
};

export interface E2eWorld {
  server: TestServer;
  browser: Browser;
  distDir: string;
  /** The runtime configuration the page was built with, pointing at the stand-in. */
  configText: string;
  dispose(): Promise<void>;
}

/** A runtime configuration like the demo one, with the stand-in's address as its lines, its map service and its weather service. */
export function configFor(baseUrls: string[]): string {
  const demo = JSON.parse(readFileSync(DEMO_CONFIG, 'utf8')) as Record<string, unknown>;
  const first = baseUrls[0];
  const outsideServices = first ? { amapWebServiceBaseUrl: `${first}/amap`, weatherApiBaseUrl: first, weatherAssetBaseUrl: first } : {};
  return JSON.stringify({ ...demo, baseUrls, ...outsideServices }, null, 2);
}

/** `browserArgs` adds Chromium switches, such as its fake microphone and camera. */
export async function startWorld(options: { browserArgs?: string[] } = {}): Promise<E2eWorld> {
  const server = await startTestServer();
  const configText = configFor([server.url]);
  const distDir = await buildWithConfig('app', configText);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    // Pages fulfilled by interception have no address space of their own, so Chromium would treat
    // their calls to the loopback stand-in as local-network requests; the shell's origin never is one.
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-features=LocalNetworkAccessChecks,BlockInsecurePrivateNetworkRequests', ...(options.browserArgs ?? [])],
  });
  return {
    server,
    browser,
    distDir,
    configText,
    async dispose() {
      await browser.close();
      await server.dispose();
      rmSync(resolve(distDir, '..'), { recursive: true, force: true });
    },
  };
}

/** A world whose stand-in holds only its first data again and asks no captcha at sign-in, for flows that sign in through the page. */
export async function startSignInWorld(options: { browserArgs?: string[] } = {}): Promise<E2eWorld> {
  const world = await startWorld(options);
  await control(world.server, 'reset');
  await control(world.server, 'captcha', { enabled: false });
  return world;
}

/**
 * Resolves once the root view has mounted and its splash is gone, which is when it listens for
 * the session's end. The page mounts only after its storage and configuration are read, so on a
 * slow machine the splash may not exist yet when the load event has fired.
 */
export async function waitForBoot(page: Page, timeout?: number): Promise<void> {
  await page.waitForSelector('.app-shell', { state: 'attached', timeout });
  await page.waitForSelector('.splash-overlay', { state: 'detached', timeout });
}

/** Serves the built page at PAGE_ORIGIN from the dist folder; every path without a file gets index.html. */
export async function servePage(page: Page, distDir: string): Promise<void> {
  await page.route(`${PAGE_ORIGIN}/**`, async (route) => {
    const path = new URL(route.request().url()).pathname;
    const file = join(distDir, path);
    let body: Buffer;
    let type = CONTENT_TYPES[extname(file)] ?? 'application/octet-stream';
    try {
      body = readFileSync(file);
    } catch {
      body = readFileSync(join(distDir, 'index.html'));
      type = CONTENT_TYPES['.html']!;
    }
    await route.fulfill({ status: 200, body, headers: { 'Content-Type': type } });
  });
}

/** A browser page of its own, signed in with the password form of the real sign-in view. */
export async function signedInPage(world: E2eWorld, username: string, password: string, themeMode: 'light' | 'dark' = 'light'): Promise<Page> {
  const context = await world.browser.newContext({ viewport: { width: 1280, height: 820 } });
  if (themeMode === 'dark') await context.addInitScript(() => localStorage.setItem('ui_theme_mode', 'dark'));
  const page = await context.newPage();
  await servePage(page, world.distDir);
  await signInOnPage(page, username, password);
  return page;
}

/** Opens the served page and signs in with the password form, until the main window has loaded. */
export async function signInOnPage(page: Page, username: string, password: string): Promise<void> {
  await page.goto(`${PAGE_ORIGIN}/`);
  await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 30_000 });
  await page.fill('input[placeholder="Velm · ID / 手机号"]', username);
  await page.fill('input[placeholder="密码"]', password);
  await page.click('.login-submit');
  await page.click('text=同意并继续');
  await page.waitForSelector('[data-view="home"]', { timeout: 30_000 });
  await page.waitForSelector('.home-entering-overlay', { state: 'detached', timeout: 30_000 });
}

/**
 * Screenshots of the page in the light and the dark palette, at `${pathPrefix}-light.png` and
 * `-dark.png`, each followed by `check` in that palette; the page ends light.
 */
export async function screenshotBothPalettes(page: Page, pathPrefix: string, check: (theme: 'light' | 'dark') => Promise<void> = async () => undefined): Promise<void> {
  for (const theme of ['light', 'dark'] as const) {
    await page.evaluate((themeMode) => window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode } })), theme);
    await page.waitForFunction((value) => document.documentElement.dataset['uiThemeResolved'] === value, theme);
    await page.screenshot({ path: `${pathPrefix}-${theme}.png` });
    await check(theme);
  }
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode: 'light' } })));
}

/** Screenshots as screenshotBothPalettes does, where every text inside `within` must be readable in each palette. */
export function readableInBothPalettes(page: Page, pathPrefix: string, within: string): Promise<void> {
  return screenshotBothPalettes(page, pathPrefix, async (theme) => {
    expect(await lowContrastTexts(page, 4.5, within), theme).toEqual([]);
  });
}

export interface ShownToast {
  kind: string;
  text: string;
}

/**
 * Runs the action and waits until the page shows a toast that matches (a text it contains, or a
 * test); answers every toast shown meanwhile. A toast goes after two seconds, which a loaded
 * machine may take to look for it, so the page writes down each toast as it is added.
 */
export async function toastAfter(page: Page, action: () => Promise<unknown>, wanted: string | ((toast: ShownToast) => boolean)): Promise<ShownToast[]> {
  await page.evaluate(() => {
    const record = window as unknown as { __toastsShown?: { kind: string; text: string }[] };
    if (!record.__toastsShown) {
      new MutationObserver((changes) => {
        for (const change of changes) {
          for (const node of change.addedNodes) {
            if (!(node instanceof HTMLElement)) continue;
            for (const toast of [node, ...node.querySelectorAll<HTMLElement>('.vk-toast')].filter((element) => element.matches('.vk-toast'))) {
              const kind = [...toast.classList].find((name) => /^vk-toast-(success|error|warning|info)$/.test(name))?.slice('vk-toast-'.length) ?? '';
              record.__toastsShown?.push({ kind, text: toast.textContent?.trim() ?? '' });
            }
          }
        }
      }).observe(document.body, { subtree: true, childList: true });
    }
    record.__toastsShown = [];
  });
  const shown = () => page.evaluate(() => (window as unknown as { __toastsShown: ShownToast[] }).__toastsShown);
  const matches = typeof wanted === 'string' ? (toast: ShownToast) => toast.text.includes(wanted) : wanted;
  await action();
  try {
    await expect.poll(async () => (await shown()).some(matches)).toBe(true);
  } catch {
    throw new Error(`no toast ${typeof wanted === 'string' ? `with "${wanted}"` : 'of the kind'} showed; the toasts shown: ${JSON.stringify(await shown())}`);
  }
  return shown();
}

/** The page's shell object, as the desktop shell injects it, answering from a fixed table; `failing` commands reject with their text. */
export function desktopShellScript(payload: string, entries: { key: string; value: string }[], failing: Record<string, string> = {}): string {
  return `(() => {
    const calls = [];
    window.__shellCalls = calls;
    window.__VELM_SHELL__ = {
      platformFamily: 'windows',
      windowLabel: 'main',
      invoke(cmd, args) {
        calls.push({ cmd, args: args ?? {} });
        const failing = ${JSON.stringify(failing)};
        if (Object.hasOwn(failing, cmd)) return Promise.reject(failing[cmd]);
        if (cmd === 'list_auth_storage_entries') return Promise.resolve(${JSON.stringify(entries)});
        if (cmd === 'load_runtime_secret_payload') return Promise.resolve(${JSON.stringify(payload)});
        if (cmd === 'list_remembered_accounts' || cmd === 'plugin:window|get_all_windows') return Promise.resolve([]);
        return Promise.resolve(null);
      },
      listen() { return Promise.resolve(() => Promise.resolve()); },
      emit() { return Promise.resolve(); },
      emitTo() { return Promise.resolve(); },
    };
  })();`;
}

export function scrambled(configText: string): string {
  return encodeRuntimePayload(configText);
}
