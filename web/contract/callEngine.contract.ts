// @vitest-environment node
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ENGINE_INSTANCE_HOOKS, ENGINE_MODULE_OPERATIONS, ENGINE_OPERATIONS } from '../calls/service/callContext';
import { BOUND_ENGINE_EVENTS, type EngineEventKey } from '../calls/events/callEvents';
import { CALL_ID_KEYS, EVENT_USER_KEYS, EVENT_USER_LIST_KEYS, INVITEE_KEYS, INVITER_KEYS } from '../calls/service/callPayloads';
import { raisedPayload } from '../../stand-ins/sdk/call-engine/events';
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

/**
 * The vendor engine's own payload table, read from the module the page bundles: it builds every
 * payload it raises from the fields listed there for the event, by event name.
 */
function vendorPayloadFields(events: Record<string, string>): Record<string, string[]> {
  const source = readFileSync(createRequire(import.meta.url).resolve('@tencentcloud/call-engine-js'), 'utf8');
  const table: Record<string, string[]> = {};
  for (const [, key, list] of source.matchAll(/\[[\w.]*?\.(\w+)\]:\[((?:"\w*",?)*)\]/g)) {
    if (events[key!]) table[events[key!]!] = list!.split(',').filter((field) => field !== '').map((field) => JSON.parse(field) as string);
  }
  return table;
}

/** Events the vendor raises with another event's payload, as its observer does. */
const RAISED_WITH: Partial<Record<EngineEventKey, EngineEventKey>> = { INVITED: 'ON_CALL_RECEIVED' };

const USER = [...EVENT_USER_KEYS, ...EVENT_USER_LIST_KEYS];
/** What the page reads of each bound event's payload: for each value, the keys it tries in turn. */
const PAGE_READS: Record<EngineEventKey, (readonly string[])[]> = {
  ON_CALL_RECEIVED: [INVITER_KEYS, INVITEE_KEYS, ['callId', 'callID'], ['groupID', 'groupId', 'chatGroupID'], ['callType', 'callMediaType', 'type'], ['userData']],
  INVITED: [INVITER_KEYS, INVITEE_KEYS, ['callId', 'callID'], ['groupID', 'groupId', 'chatGroupID'], ['callType', 'callMediaType', 'type'], ['userData']],
  ON_USER_INVITING: [USER],
  USER_ACCEPT: [USER],
  USER_ENTER: [USER],
  USER_LEAVE: [['userID', 'userId']],
  USER_VIDEO_AVAILABLE: [['userID', 'userId'], ['isVideoAvailable']],
  USER_AUDIO_AVAILABLE: [['userID', 'userId'], ['isAudioAvailable']],
  USER_VOICE_VOLUME: [['userID', 'userId'], ['volume', 'userVolume', 'value', 'isVideoAvailable']],
  ON_CALL_BEGIN: [CALL_ID_KEYS],
  CALL_END: [CALL_ID_KEYS],
  CALLING_END: [CALL_ID_KEYS],
  REJECT: [USER],
  NO_RESP: [USER],
  LINE_BUSY: [USER],
  ON_CALL_NOT_CONNECTED: [CALL_ID_KEYS, ['code', 'reason']],
  ERROR: [['message', 'msg']],
};

describe('call-event payloads against the vendor engine’s own table', () => {
  function fieldsOf(key: EngineEventKey, table: Record<string, string[]>): string[] | null {
    return table[report.vendor.events[RAISED_WITH[key] ?? key]!] ?? null;
  }

  it('the vendor raises every bound event with a payload of its table, and each value the page reads is in it', () => {
    const table = vendorPayloadFields(report.vendor.events);
    const unread = BOUND_ENGINE_EVENTS.flatMap((key) => {
      const fields = fieldsOf(key, table);
      if (!fields) return [`${key}: no payload table`];
      return PAGE_READS[key].filter((keys) => !keys.some((name) => fields.includes(name))).map((keys) => `${key}: none of ${keys.join('/')}`);
    });
    expect(unread).toEqual([]);
  });

  it('the stand-in raises each bound event with exactly the vendor’s fields, in its order', () => {
    const table = vendorPayloadFields(report.vendor.events);
    const differing = BOUND_ENGINE_EVENTS.map((key) => [key, Object.keys(raisedPayload(key, {})), fieldsOf(key, table)] as const).filter(
      ([, ours, theirs]) => JSON.stringify(ours) !== JSON.stringify(theirs),
    );
    expect(differing).toEqual([]);
  });

  it('names two events it never raises, which the page does not bind', () => {
    const table = vendorPayloadFields(report.vendor.events);
    const neverRaised = ['GROUP_CALL_INVITEE_LIST_UPDATE', 'MESSAGE_SENT_BY_ME'];
    expect(neverRaised.map((key) => [key in report.vendor.events, table[report.vendor.events[key]!] ?? null])).toEqual([
      [true, null],
      [true, null],
    ]);
    expect(BOUND_ENGINE_EVENTS.filter((key) => neverRaised.includes(key))).toEqual([]);
    const source = readFileSync(createRequire(import.meta.url).resolve('@tencentcloud/call-engine-js'), 'utf8');
    expect(neverRaised.filter((key) => new RegExp(`emit\\(\\w+\\.${key}\\b`).test(source))).toEqual([]);
  });
});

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
