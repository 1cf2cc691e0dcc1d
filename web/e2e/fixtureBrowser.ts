import { afterAll, beforeAll } from 'vitest';
import { chromium, type Browser } from 'playwright-core';
import type { PreviewServer } from 'vite';
import { servePreview, sharedBuild } from './sharedBuilds';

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
    server = await servePreview(outDir);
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
