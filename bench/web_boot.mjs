// The browser build's boot in headless Chromium against the stand-in server (medians of runs):
// navigation to the first paint of the splash, against a page of one element served the same way
// in runs interleaved with ours, to the sign-in view, and how the scripts the splash time needs
// are fetched; then the sizes of the built scripts and styles.
import { mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildPage, freePort, launchChromiumForBuiltPage, PAGE_ORIGIN, serveBuiltPage, startStandIn, stopStandIn } from './support.mjs';

const RUNS = Number(process.env.VELM_BENCH_RUNS ?? 7);
// Our splash's first paint against the one-element page's.
const SPLASH_PAINT_TARGET_RATIO = 1.3;
const ONE_ELEMENT_PAGE = "<!doctype html><meta charset=utf-8><body style='background:#eef4ff'><h2>Velm</h2>";

function assetSizes(distDir) {
  const files = readdirSync(join(distDir, 'assets')).map((name) => ({ name, size: statSync(join(distDir, 'assets', name)).size }));
  const scripts = files.filter((file) => file.name.endsWith('.js'));
  const styles = files.filter((file) => file.name.endsWith('.css'));
  const total = (list) => list.reduce((sum, file) => sum + file.size, 0);
  const largest = (list) => list.reduce((best, file) => (file.size > (best?.size ?? -1) ? file : best), null);
  return { scripts, styles, total, largest };
}

const loadAverage = () => loadavg().map((load) => load.toFixed(2)).join(' ');

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Read in the page once the sign-in view shows, on the page's own clock (from navigation start).
// The splash is the page's only content until the app draws, so the first contentful paint is
// the splash's. A chunk counts as fetched late when its request left only after the entry script
// had arrived: then it waited for a script to ask for it. Chunks asked for once the sign-in form
// shows are the home view's, loaded while the form waits for its user, not the boot's.
const BOOT_FIGURES = `(() => {
  const paint = performance.getEntriesByName('first-contentful-paint')[0];
  const formShown = performance.getEntriesByName('velm:sign-in-form-shown')[0]?.startTime ?? Number.POSITIVE_INFINITY;
  const scripts = performance.getEntriesByType('resource').filter((entry) => entry.initiatorType !== 'fetch' && entry.startTime < formShown && /\\/assets\\/[^/]+\\.js$/.test(entry.name));
  const entry = scripts.find((script) => /\\/assets\\/app-[^/]+\\.js$/.test(script.name));
  const chunks = scripts.filter((script) => script !== entry);
  return {
    splashPaintMs: paint ? paint.startTime : null,
    chunks: chunks.length,
    lateChunks: entry ? chunks.filter((chunk) => chunk.startTime > entry.responseEnd).length : chunks.length,
    chunksDoneMs: Math.max(0, ...scripts.map((script) => script.responseEnd)),
  };
})()`;

/** Navigation to the first contentful paint of the one-element page, in a fresh context. */
async function oneElementPaintMs(browser, pageDir) {
  const context = await browser.newContext({ viewport: { width: 320, height: 530 } });
  const page = await context.newPage();
  await serveBuiltPage(page, pageDir);
  await page.goto(`${PAGE_ORIGIN}/`, { waitUntil: 'commit' });
  const paint = await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint')[0]?.startTime, undefined, { polling: 20, timeout: 30_000 });
  const ms = await paint.jsonValue();
  await context.close();
  return ms;
}

const workDir = mkdtempSync(join(tmpdir(), 'velm-web-bench-'));
const oneElementDir = join(workDir, 'one-element');
mkdirSync(oneElementDir);
writeFileSync(join(oneElementDir, 'index.html'), ONE_ELEMENT_PAGE);
const port = await freePort();
const server = await startStandIn(port, join(workDir, 'data'));
let browser;
try {
  const distDir = buildPage(workDir, `http://127.0.0.1:${port}`);
  browser = await launchChromiumForBuiltPage();
  const runs = [];
  const oneElementPaints = [];
  for (let run = 0; run < RUNS; run += 1) {
    oneElementPaints.push(await oneElementPaintMs(browser, oneElementDir));
    const context = await browser.newContext({ viewport: { width: 320, height: 530 } });
    const page = await context.newPage();
    await serveBuiltPage(page, distDir);
    await page.goto(`${PAGE_ORIGIN}/`, { waitUntil: 'commit' });
    // The app's own splash replaces the page's, and its end shows the view.
    await page.waitForSelector('.splash-overlay:not(.boot-splash) .startup-splash', { timeout: 30_000 });
    await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 30_000 });
    await page.waitForSelector('[data-view="login"]');
    const viewMs = await page.evaluate(() => performance.now());
    runs.push({ ...(await page.evaluate(BOOT_FIGURES)), viewMs });
    await context.close();
  }
  const sizes = assetSizes(distDir);
  const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
  const splashPaint = median(runs.map((run) => run.splashPaintMs ?? Number.POSITIVE_INFINITY));
  const oneElementPaint = median(oneElementPaints);
  console.log(`web boot (browser build, headless Chromium, stand-in on loopback, ${RUNS} runs interleaved with a one-element page; load average ${loadAverage()})`);
  console.log(`  navigation to splash painted   median ${splashPaint.toFixed(0)} ms, one-element page ${oneElementPaint.toFixed(0)} ms: ${(splashPaint / oneElementPaint).toFixed(2)}× (target ≤ ${SPLASH_PAINT_TARGET_RATIO.toFixed(2)}×)`);
  console.log(`  navigation to sign-in view     median ${median(runs.map((run) => run.viewMs)).toFixed(0)} ms (includes the 1200 ms minimum splash)`);
  console.log(`  boot chunks                    median ${median(runs.map((run) => run.chunks))} fetched, ${median(runs.map((run) => run.lateChunks))} of them only after the entry script arrived (target 0), all in after median ${median(runs.map((run) => run.chunksDoneMs)).toFixed(0)} ms`);
  console.log(`  scripts  ${sizes.scripts.length} files, total ${kib(sizes.total(sizes.scripts))}, largest ${kib(sizes.largest(sizes.scripts).size)} (${sizes.largest(sizes.scripts).name})`);
  console.log(`  styles   ${sizes.styles.length} files, total ${kib(sizes.total(sizes.styles))}, largest ${kib(sizes.largest(sizes.styles)?.size ?? 0)}`);
} finally {
  await browser?.close();
  await stopStandIn(server);
  rmSync(workDir, { recursive: true, force: true });
}
