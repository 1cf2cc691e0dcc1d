import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { control, startTestServer, type TestServer } from '../../stand-ins/server/test-support';
import { CONTRACT_BROWSER_ARGS } from '../contract/contractBrowser';
import { buildWithConfig } from './sharedBuilds';
import { configFor, PAGE_ORIGIN, servePage, toastAfter, type ShownToast } from './support';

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

  // The vendor SDK's sign-in never settles without its cloud: the failure comes from the page's
  // own time limit. The page's time is moved on a second at a time until the failure shows, so
  // the limit passes however long the machine takes to reach the chat sign-in.
  const failure = '聊天服务登录失败，请重新登录';
  const failureShown = () => page.evaluate((text) => (window as unknown as { __toastsShown: ShownToast[] }).__toastsShown.some((toast) => toast.text.includes(text)), failure);
  await toastAfter(
    page,
    async () => {
      await page.click('.login-submit');
      await page.click('text=同意并继续');
      await expect
        .poll(async () => {
          if (await failureShown()) return true;
          await page.clock.runFor(1_000);
          return false;
        })
        .toBe(true);
    },
    failure,
  );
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
