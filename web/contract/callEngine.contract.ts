// @vitest-environment node
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ENGINE_INSTANCE_HOOKS, ENGINE_MODULE_OPERATIONS, ENGINE_OPERATIONS } from '../calls/callContext';
import { BOUND_ENGINE_EVENTS } from '../calls/callEvents';
import { servePreview } from '../e2e/sharedBuilds';
import type { CallEngineContractReport } from './callEnginePage';
import { CONTRACT_BROWSER_ARGS } from './contractBrowser';

// The vendor call engine (the real package) and our stand-in, loaded side by side in headless
// Chromium from a page built with the production build configuration. Nothing outside the page's
// own server resolves: the engine and the chat SDK try to reach their clouds and are refused.
const WEB_ROOT = join(import.meta.dirname, '..');
const outDir = mkdtempSync(join(tmpdir(), 'velm-contract-'));
let report: CallEngineContractReport;

beforeAll(async () => {
  await build({
    root: WEB_ROOT,
    configFile: join(WEB_ROOT, 'vite.config.ts'),
    logLevel: 'error',
    build: { outDir, emptyOutDir: true, rollupOptions: { input: [join(WEB_ROOT, 'contract/call-engine.html')] } },
  });
  const server = await servePreview(outDir);
  const address = new URL(server.resolvedUrls?.local[0] ?? '');
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      ...CONTRACT_BROWSER_ARGS,
      // A microphone for the engine's device check, which runs before its login check.
      '--use-fake-device-for-media-stream',
      '--use-fake-ui-for-media-stream',
    ],
  });
  try {
    const page = await browser.newPage();
    await page.route('**/*', (route) => (new URL(route.request().url()).host === address.host ? route.continue() : route.abort()));
    await page.goto(new URL('contract/call-engine.html', address).href);
    report = (await page.evaluate(() => window.velmCallEngineContract)) as CallEngineContractReport;
  } finally {
    await browser.close();
    await server.close();
  }
}, 240_000);

afterAll(() => rmSync(outDir, { recursive: true, force: true }));

describe('the call engine against @tencentcloud/call-engine-js 3.3.4', () => {
  it('has every event the service binds, and the stand-in gives each the vendor’s value', () => {
    const table = BOUND_ENGINE_EVENTS.map((key) => [key, report.vendor.events[key] ?? null, report.standIn.events[key] ?? null]);
    expect(table.filter(([, vendorValue, standInValue]) => vendorValue === null || standInValue !== vendorValue)).toEqual([]);
  });

  it('the stand-in names no event and no call type the vendor lacks, or with another value', () => {
    const differs = (ours: Record<string, unknown>, theirs: Record<string, unknown>) => Object.entries(ours).filter(([key, value]) => theirs[key] !== value);
    expect({ events: differs(report.standIn.events, report.vendor.events), callTypes: differs(report.standIn.callTypes, report.vendor.callTypes) }).toEqual({ events: [], callTypes: [] });
  });

  it('has every operation the service calls, on the module and on an instance, and so has the stand-in', () => {
    const missing = (surface: CallEngineContractReport['vendor']) => [
      ...ENGINE_MODULE_OPERATIONS.filter((name) => !surface.staticOperations.includes(name)),
      ...[...ENGINE_OPERATIONS, ...ENGINE_INSTANCE_HOOKS].filter((name) => !surface.operations.includes(name)),
    ];
    expect({ vendor: missing(report.vendor), standIn: missing(report.standIn) }).toEqual({ vendor: [], standIn: [] });
  });

  it('refuses calls and joins before its login as the stand-in does', () => {
    expect(report.beforeLogin.vendor['call']).toEqual({ code: -1, isError: true });
    expect(report.beforeLogin.standIn).toEqual(report.beforeLogin.vendor);
  });

  it('starts on the chat instance it is given, with the lite SDK standing for the full one it imports', () => {
    expect([report.startedOnGivenInstance, report.engineChatModuleVersion]).toEqual([true, report.liteChatVersion]);
    const fullSdkBanner = 'TencentCloudChat.VERSION';
    const scripts = readdirSync(join(outDir, 'assets')).filter((name) => name.endsWith('.js'));
    expect(scripts.filter((name) => readFileSync(join(outDir, 'assets', name), 'utf8').includes(fullSdkBanner))).toEqual([]);
  });
});
