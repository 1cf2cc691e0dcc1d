// The main window's conversation list in headless Chromium against a stand-in seeded with 2,000
// conversations: the time until the first rows show after sign-in, the rows listed and the rows
// mounted once paging reached the end, and the frame times while the list is scrolled from top to
// bottom and back.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildPage, disableCaptcha, freePort, launchChromiumForBuiltPage, PAGE_ORIGIN, serveBuiltPage, startStandIn, stopStandIn } from './support.mjs';

const CONVERSATIONS = 2000;
// Rows are rendered only near the view; the list's scroll height counts every row at this pitch.
const ROW_PITCH_PX = 80;

const percentile = (values, share) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))];
};

/** Frame times of the page at rest, as the machine gives them. */
function idleFrames(page, count = 120) {
  return page.evaluate(
    (wanted) =>
      new Promise((done) => {
        const frames = [];
        let last = performance.now();
        const step = () => {
          const now = performance.now();
          frames.push(now - last);
          last = now;
          if (frames.length > wanted) done(frames.slice(1));
          else requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
    count,
  );
}

/** Frame times while the list scrolls by `step` pixels a frame from one end to the other. */
function scrollFrames(page, direction) {
  return page.evaluate(
    (down) =>
      new Promise((done) => {
        const list = document.querySelector('.conversation-list-scroll');
        const frames = [];
        let last = performance.now();
        const step = () => {
          const now = performance.now();
          frames.push(now - last);
          last = now;
          list.scrollTop += down ? 120 : -120;
          const atEnd = down ? list.scrollTop + list.clientHeight >= list.scrollHeight - 1 : list.scrollTop <= 0;
          if (atEnd || frames.length > 2000) done(frames.slice(1));
          else requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
    direction === 'down',
  );
}

const workDir = mkdtempSync(join(tmpdir(), 'velm-home-bench-'));
const port = await freePort();
const server = await startStandIn(port, join(workDir, 'data'), `conversations=${CONVERSATIONS},messages=1000`);
let browser;
try {
  const baseUrl = `http://127.0.0.1:${port}`;
  await disableCaptcha(baseUrl);
  const distDir = buildPage(workDir, baseUrl);
  browser = await launchChromiumForBuiltPage();
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const page = await context.newPage();
  await serveBuiltPage(page, distDir);
  await page.goto(`${PAGE_ORIGIN}/`);
  await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 60_000 });
  await page.fill('input[placeholder="Velm · ID / 手机号"]', 'alice');
  await page.fill('input[placeholder="密码"]', 'Alice#2025');
  await page.click('.login-submit');
  await page.click('text=同意并继续');
  const signedIn = performance.now();
  await page.waitForSelector('.conversation-row', { timeout: 60_000 });
  const firstRows = performance.now() - signedIn;
  await page.waitForSelector('.home-entering-overlay', { state: 'detached', timeout: 60_000 });

  // Paging: each scroll to the end asks for the next 60 conversations.
  const wanted = CONVERSATIONS + 1;
  const pagingStarted = performance.now();
  const listHeight = () => page.$eval('.conversation-list-scroll', (list) => list.scrollHeight);
  for (let round = 0; round < 200; round += 1) {
    const height = await listHeight();
    if (height / ROW_PITCH_PX >= wanted) break;
    await page.$eval('.conversation-list-scroll', (list) => (list.scrollTop = list.scrollHeight));
    await page.waitForFunction((before) => document.querySelector('.conversation-list-scroll').scrollHeight > before, height, { timeout: 30_000 }).catch(() => undefined);
  }
  const pagingMs = performance.now() - pagingStarted;
  const listed = Math.round((await listHeight()) / ROW_PITCH_PX);
  const mounted = await page.$$eval('.conversation-row', (list) => list.length);
  await page.$eval('.conversation-list-scroll', (list) => (list.scrollTop = 0));
  const syncingFrames = [...(await scrollFrames(page, 'down')), ...(await scrollFrames(page, 'up'))];
  // The background sync loads the newest messages of every listed conversation; then the list rests.
  const settleStarted = performance.now();
  await page.waitForSelector('.conversation-list-title:not(.syncing)', { timeout: 300_000 });
  const settleMs = performance.now() - settleStarted;
  const frames = [...(await scrollFrames(page, 'down')), ...(await scrollFrames(page, 'up'))];
  const resting = await idleFrames(page);

  console.log(`conversation list (headless Chromium, stand-in with ${CONVERSATIONS} extra conversations)`);
  console.log(`  sign-in to first rows shown     ${firstRows.toFixed(0)} ms`);
  console.log(`  paging to the end               ${listed} rows listed in ${pagingMs.toFixed(0)} ms, ${mounted} of them mounted`);
  const report = (list) => `${list.length} frames: median ${percentile(list, 0.5).toFixed(1)} ms, p95 ${percentile(list, 0.95).toFixed(1)} ms, worst ${Math.max(...list).toFixed(1)} ms`;
  console.log(`  scrolled while messages sync    ${report(syncingFrames)}`);
  console.log(`  message sync settled after      ${settleMs.toFixed(0)} ms more`);
  console.log(`  scrolled once settled           ${report(frames)}`);
  console.log(`  the page at rest, for scale     ${report(resting)}`);
  await context.close();
} finally {
  await browser?.close();
  await stopStandIn(server);
  rmSync(workDir, { recursive: true, force: true });
}
