import { afterAll, beforeAll } from 'vitest';
import { chromium, type Browser, type Page } from 'playwright-core';
import type { PreviewServer } from 'vite';
import { servePreview, sharedBuild } from '../e2e/sharedBuilds';

/** Chromium with no name resolving but the loopback's: the vendor packages' sockets find no cloud. */
export const CONTRACT_BROWSER_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
] as const;

export interface ContractPage {
  readonly page: Page;
  /** Every WebSocket the page opened, by address; none reaches anywhere. */
  readonly webSockets: string[];
  /** Every request the page made off the contract server, refused. */
  readonly refusedRequests: string[];
  readonly consoleLines: string[];
  /** Errors nothing in the page caught. */
  readonly pageErrors: string[];
}

/**
 * The contract page (the vendor packages as the page loads them, beside our stand-ins) in headless
 * Chromium, one page for the test file. Nothing leaves the machine: the page's requests to the
 * vendor cloud are refused and its WebSockets find no address; each is written down.
 */
export function useContractPage(): ContractPage {
  let server: PreviewServer | undefined;
  let browser: Browser | undefined;
  let page: Page | undefined;
  const webSockets: string[] = [];
  const refusedRequests: string[] = [];
  const consoleLines: string[] = [];
  const pageErrors: string[] = [];
  beforeAll(async () => {
    const outDir = await sharedBuild('contract');
    server = await servePreview(outDir);
    const address = server.resolvedUrls?.local[0] ?? '';
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: [...CONTRACT_BROWSER_ARGS],
    });
    page = await browser.newPage();
    page.on('console', (message) => consoleLines.push(message.text()));
    page.on('pageerror', (error) => pageErrors.push(error.message));
    page.on('websocket', (socket) => webSockets.push(socket.url()));
    await page.route('**/*', async (route) => {
      if (route.request().url().startsWith(address)) return route.continue();
      refusedRequests.push(route.request().url());
      return route.abort('internetdisconnected');
    });
    await page.goto(`${address}contract/contract-fixture.html`);
    await page.waitForFunction(() => 'velmContract' in window);
  }, 120_000);
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  return {
    get page() {
      return page!;
    },
    webSockets,
    refusedRequests,
    consoleLines,
    pageErrors,
  };
}
