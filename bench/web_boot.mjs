// Navigation-to-first-view time of the browser build in headless Chromium against the stand-in
// server (median of runs), and the sizes of the built scripts and styles.
import { mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildPage, freePort, launchChromiumForBuiltPage, PAGE_ORIGIN, serveBuiltPage, startStandIn, stopStandIn } from './support.mjs';

const RUNS = Number(process.env.VELM_BENCH_RUNS ?? 7);

function assetSizes(distDir) {
  const files = readdirSync(join(distDir, 'assets')).map((name) => ({ name, size: statSync(join(distDir, 'assets', name)).size }));
  const scripts = files.filter((file) => file.name.endsWith('.js'));
  const styles = files.filter((file) => file.name.endsWith('.css'));
  const total = (list) => list.reduce((sum, file) => sum + file.size, 0);
  const largest = (list) => list.reduce((best, file) => (file.size > (best?.size ?? -1) ? file : best), null);
  return { scripts, styles, total, largest };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const workDir = mkdtempSync(join(tmpdir(), 'velm-web-bench-'));
const port = await freePort();
const server = await startStandIn(port, join(workDir, 'data'));
let browser;
try {
  const distDir = buildPage(workDir, `http://127.0.0.1:${port}`);
  browser = await launchChromiumForBuiltPage();
  const splashTimes = [];
  const viewTimes = [];
  for (let run = 0; run < RUNS; run += 1) {
    const context = await browser.newContext({ viewport: { width: 320, height: 530 } });
    const page = await context.newPage();
    await serveBuiltPage(page, distDir);
    const started = performance.now();
    await page.goto(`${PAGE_ORIGIN}/`, { waitUntil: 'commit' });
    await page.waitForSelector('.splash-overlay .startup-splash');
    splashTimes.push(performance.now() - started);
    await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 30_000 });
    await page.waitForSelector('[data-view="login"]');
    viewTimes.push(performance.now() - started);
    await context.close();
  }
  const sizes = assetSizes(distDir);
  const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
  console.log(`web boot (browser build, headless Chromium, stand-in on loopback, ${RUNS} runs)`);
  console.log(`  navigation to splash shown     median ${median(splashTimes).toFixed(0)} ms`);
  console.log(`  navigation to first view       median ${median(viewTimes).toFixed(0)} ms (includes the 1200 ms minimum splash)`);
  console.log(`  scripts  ${sizes.scripts.length} files, total ${kib(sizes.total(sizes.scripts))}, largest ${kib(sizes.largest(sizes.scripts).size)} (${sizes.largest(sizes.scripts).name})`);
  console.log(`  styles   ${sizes.styles.length} files, total ${kib(sizes.total(sizes.styles))}, largest ${kib(sizes.largest(sizes.styles)?.size ?? 0)}`);
} finally {
  await browser?.close();
  await stopStandIn(server);
  rmSync(workDir, { recursive: true, force: true });
}
