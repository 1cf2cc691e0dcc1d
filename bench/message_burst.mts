// A peer's burst of texts into the open conversation, in headless Chromium against the stand-in
// server: bob's page has alice's conversation open while alice, driven from Node with the
// stand-in SDK, sends 200 and then 1,000 texts as fast as the cloud takes them. Prints the time
// from the last send until the last text shows and the page's worst long task during the burst,
// each with its target and ratio, and how many of the texts the open conversation's history holds
// afterwards. Run with
// `npm run bench:burst -w web` (or `make bench`); VELM_BURST_PROFILE=<path prefix> also writes the
// page's CPU profile of each burst, and VELM_BURSTS=<sizes> picks the burst sizes.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import WebSocket from 'ws';
import type { RunningServer } from '../stand-ins/server/app';
import { call, signIn } from '../stand-ins/server/test-support';
import { createStandInSdk, type SdkInstance } from '../stand-ins/sdk/module';
import { WebSocketLink, type SocketLike } from '../stand-ins/sdk/websocket-link';
// @ts-expect-error the page benchmarks' helpers are plain JavaScript
import { buildPage, disableCaptcha, freePort, launchChromiumForBuiltPage, PAGE_ORIGIN, serveBuiltPage, startStandIn, stopStandIn } from './support.mjs';

const BURSTS = (process.env.VELM_BURSTS ?? "200,1000").split(",").map(Number);
const BOB = '10002';
/** The last text of a burst shows within this long after the last send. */
const SHOWN_TARGET_MS = 2_000;
/** No task of the page runs longer than this during a burst. */
const LONG_TASK_TARGET_MS = 100;

interface LongTasks {
  count: number;
  totalMs: number;
  worstMs: number;
}

async function peer(server: RunningServer, username: string, password: string): Promise<Required<SdkInstance>> {
  const cloudUrl = (await call(server, '/app/setting/imConfig')).envelope.data.cloudUrl as string;
  const appId = (await call(server, '/app/setting/imConfig')).envelope.data.appId as number;
  const { sdk } = createStandInSdk({ links: () => new WebSocketLink(cloudUrl, (url) => new WebSocket(url) as unknown as SocketLike) });
  const { user_sig, im_user_id } = await signIn(server, username, password);
  const tim = sdk.create({ SDKAppID: appId }) as Required<SdkInstance>;
  const ready = new Promise<void>((resolve) => tim.on(sdk.EVENT.SDK_READY, () => resolve()));
  await tim.login({ userID: im_user_id, userSig: user_sig });
  await ready;
  return tim;
}

async function signedInPage(page: Page, distDir: string): Promise<void> {
  await serveBuiltPage(page, distDir);
  await page.goto(`${PAGE_ORIGIN}/`);
  await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 60_000 });
  await page.fill('input[placeholder="Velm · ID / 手机号"]', 'bob');
  await page.fill('input[placeholder="密码"]', 'Bob#2025');
  await page.click('.login-submit');
  await page.click('text=同意并继续');
  await page.waitForSelector('.home-entering-overlay', { state: 'detached', timeout: 60_000 });
  await page.click('.conversation-row[data-conversation-id="C2C10001"]');
  await page.waitForSelector('.message-scroll [data-overlayscrollbars-viewport]');
}

function watchLongTasks(page: Page): Promise<void> {
  return page.evaluate(() => {
    const record = { count: 0, totalMs: 0, worstMs: 0 };
    (window as unknown as { burstLongTasks: typeof record }).burstLongTasks = record;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        record.count += 1;
        record.totalMs += entry.duration;
        record.worstMs = Math.max(record.worstMs, entry.duration);
      }
    }).observe({ type: 'longtask' });
  });
}

/**
 * The burst's texts that the open conversation holds, read by scrolling its list from the newest
 * to the oldest. Handed over as source, so that the bundler's function names stay out of the page.
 */
function textsInHistory(page: Page, prefix: string): Promise<number> {
  return page.evaluate(`new Promise((done) => {
    const viewport = document.querySelector('.message-scroll [data-overlayscrollbars-viewport]');
    const pattern = new RegExp(${JSON.stringify(prefix)} + ' [0-9]+');
    const seen = new Set();
    let quiet = 0;
    const collect = () => {
      for (const row of document.querySelectorAll('.message-row')) {
        const match = row.textContent.match(pattern);
        if (match) seen.add(match[0]);
      }
      const before = viewport.scrollTop;
      viewport.scrollTop = Math.max(0, before - viewport.clientHeight / 2);
      quiet = viewport.scrollTop === before ? quiet + 1 : 0;
      if (quiet > 30) done(seen.size);
      else requestAnimationFrame(collect);
    };
    viewport.scrollTop = viewport.scrollHeight;
    requestAnimationFrame(collect);
  })`) as Promise<number>;
}

const workDir = mkdtempSync(join(tmpdir(), 'velm-burst-bench-'));
const port = await freePort();
const server = await startStandIn(port, join(workDir, 'data'));
let browser: Awaited<ReturnType<typeof launchChromiumForBuiltPage>> | undefined;
let alice: Required<SdkInstance> | undefined;
try {
  const baseUrl = `http://127.0.0.1:${port}`;
  const standIn = { url: baseUrl } as RunningServer;
  const distDir = buildPage(workDir, baseUrl);
  browser = await launchChromiumForBuiltPage();
  alice = await peer(standIn, 'alice', 'Alice#2025');
  await disableCaptcha(baseUrl);
  for (const size of BURSTS) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
    const page = await context.newPage();
    await signedInPage(page, distDir);
    await watchLongTasks(page);
    const prefix = `burst ${'abcdefghij'[BURSTS.indexOf(size)]}`;
    const profiler = process.env.VELM_BURST_PROFILE ? await context.newCDPSession(page) : null;
    if (profiler) {
      await profiler.send('Profiler.enable');
      await profiler.send('Profiler.start');
    }
    const started = performance.now();
    for (let index = 1; index <= size; index += 1) {
      const text = alice.createTextMessage({ to: BOB, conversationType: 'C2C', payload: { text: `${prefix} ${index}` } });
      await alice.sendMessage(text);
    }
    const sent = performance.now();
    await page.waitForFunction(
      (last) => [...document.querySelectorAll('.message-row')].some((row) => row.textContent?.includes(last)),
      `${prefix} ${size}`,
      { timeout: 300_000, polling: 'raf' },
    );
    const shownAfterMs = performance.now() - sent;
    if (profiler) {
      const { profile } = await profiler.send('Profiler.stop');
      writeFileSync(`${process.env.VELM_BURST_PROFILE}-${size}.cpuprofile`, JSON.stringify(profile));
    }
    const longTasks = (await page.evaluate(() => (window as unknown as { burstLongTasks: LongTasks }).burstLongTasks)) as LongTasks;
    const held = await textsInHistory(page, prefix);
    console.log(
      `${String(size).padStart(5)} texts: sent in ${(sent - started).toFixed(0)} ms, last shown ${shownAfterMs.toFixed(0)} ms after the last send ` +
        `(target ≤ ${SHOWN_TARGET_MS} ms, ratio ${(shownAfterMs / SHOWN_TARGET_MS).toFixed(2)}); long tasks ${longTasks.count} (${longTasks.totalMs.toFixed(0)} ms, ` +
        `worst ${longTasks.worstMs.toFixed(0)} ms, target ≤ ${LONG_TASK_TARGET_MS} ms, ratio ${(longTasks.worstMs / LONG_TASK_TARGET_MS).toFixed(2)}); ` +
        `${held} of ${size} in the history${held === size ? '' : ' (texts lost)'}`,
    );
    await context.close();
  }
} finally {
  await alice?.destroy();
  await browser?.close();
  await stopStandIn(server);
  rmSync(workDir, { recursive: true, force: true });
}
