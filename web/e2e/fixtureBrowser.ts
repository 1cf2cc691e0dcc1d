import { join } from 'node:path';
import { afterAll, beforeAll } from 'vitest';
import { chromium, type Browser } from 'playwright-core';
import { preview, type PreviewServer } from 'vite';
import { sharedBuild } from './sharedBuilds';

const WEB_ROOT = join(import.meta.dirname, '..');

export interface FixtureBrowser {
  /** The fixture server's address, ending in "/". */
  readonly address: string;
  readonly browser: Browser;
}

/**
 * The fixture pages, built once for the run and served by Vite's preview server, and headless
 * Chromium, for the whole test file. Built pages load in a few requests, where the development
 * server sends each page its hundreds of modules one by one.
 */
export function useFixtureBrowser(): FixtureBrowser {
  let server: PreviewServer | undefined;
  let browser: Browser | undefined;
  let address = '';
  beforeAll(async () => {
    const outDir = await sharedBuild('fixtures');
    server = await preview({
      root: WEB_ROOT,
      configFile: join(WEB_ROOT, 'vite.config.ts'),
      logLevel: 'error',
      build: { outDir },
      preview: { host: '127.0.0.1', port: 0, strictPort: false },
    });
    address = server.resolvedUrls?.local[0] ?? '';
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking'],
    });
  }, 120_000);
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
