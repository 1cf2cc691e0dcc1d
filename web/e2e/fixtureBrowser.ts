import { join } from 'node:path';
import { afterAll, beforeAll } from 'vitest';
import { chromium, type Browser } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';

const WEB_ROOT = join(import.meta.dirname, '..');

export interface FixtureBrowser {
  /** The Vite dev server's address, ending in "/". */
  readonly address: string;
  readonly browser: Browser;
}

/** The fixture pages on a Vite dev server and headless Chromium, for the whole test file. */
export function useFixtureBrowser(): FixtureBrowser {
  let server: ViteDevServer | undefined;
  let browser: Browser | undefined;
  let address = '';
  beforeAll(async () => {
    server = await createServer({ root: WEB_ROOT, configFile: join(WEB_ROOT, 'vite.config.ts'), server: { port: 0, strictPort: false }, logLevel: 'error' });
    await server.listen();
    address = server.resolvedUrls?.local[0] ?? '';
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking'],
    });
  }, 60000);
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  return {
    get address() {
      return address;
    },
    get browser() {
      return browser!;
    },
  };
}
