import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { control, startTestServer, type TestServer } from '../../stand-ins/server/test-support';
import { SDK_LOGIN_TIMEOUT_MS } from '../chat-service/sign-in';
import { CONTRACT_BROWSER_ARGS } from '../contract/contractBrowser';
import { buildWithConfig } from './sharedBuilds';
import { configFor, PAGE_ORIGIN, servePage, toastAfter } from './support';

// The page as a deployment builds it, with the vendor chat SDK, against the stand-in business
// server and no chat cloud to reach: the chat sign-in fails, and the page stops dialling.
const RECONNECT_WINDOW_MS = 60_000;

let server: TestServer;
let browser: Browser;
let distDir = '';

beforeAll(async () => {
  server = await startTestServer();
  await control(server, 'reset');
  await control(server, 'captcha', { enabled: false });
  distDir = await buildWithConfig('vendor-app', configFor([server.url]));
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [...CONTRACT_BROWSER_ARGS, '--disable-features=LocalNetworkAccessChecks,BlockInsecurePrivateNetworkRequests'],
  });
}, 240_000);

afterAll(async () => {
  await browser?.close();
  await server?.dispose();
});

/** Every user signature the business server handed the page. */
function collectSignatures(page: Page): string[] {
  const signatures: string[] = [];
  page.on('response', async (response) => {
    const text = await response.text().catch(() => '');
    for (const match of text.matchAll(/"user_?[sS]ig"\s*:\s*"([^"]+)"/g)) signatures.push(match[1]!);
  });
  return signatures;
}

it('a failed chat sign-in shows its text, gives the form back, stops dialling and leaves no signature in the console', { timeout: 180_000 }, async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  const consoleLines: string[] = [];
  const sockets: string[] = [];
  page.on('console', (message) => consoleLines.push(message.text()));
  page.on('websocket', (socket) => sockets.push(socket.url()));
  const signatures = collectSignatures(page);
  // The page's clock runs as usual until the minute after the failure is skipped through.
  await page.clock.install();
  await servePage(page, distDir);
  await page.goto(`${PAGE_ORIGIN}/`);
  await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 30_000 });
  await page.fill('input[placeholder="Velm · ID / 手机号"]', 'alice');
  await page.fill('input[placeholder="密码"]', 'Alice#2025');

  const started = Date.now();
  await toastAfter(
    page,
    async () => {
      await page.click('.login-submit');
      await page.click('text=同意并继续');
    },
    '聊天服务登录失败，请重新登录',
  );
  expect(Date.now() - started).toBeLessThan(SDK_LOGIN_TIMEOUT_MS + 10_000);
  await page.waitForSelector('.login-submit:not([disabled]):has-text("立即登录")');
  expect(await page.isVisible('input[placeholder="密码"]')).toBe(true);
  expect(sockets.length).toBeGreaterThan(0);

  const dialledBefore = sockets.length;
  await page.clock.runFor(RECONNECT_WINDOW_MS);
  // Events reach the test in order: whatever the minute opened has been counted once the page answers.
  await page.evaluate(() => document.readyState);
  expect(sockets.slice(dialledBefore)).toEqual([]);

  expect(signatures.length).toBeGreaterThan(0);
  expect(consoleLines.filter((line) => signatures.some((signature) => line.includes(signature)))).toEqual([]);
  await page.close();
});
