// Rendering a 1,000-message and a 20-message conversation in headless Chromium: the time from
// handing the list its messages to the second painted frame, and the frame times while the list
// is scrolled from the newest message to the oldest (medians of runs); then the ratios. Beside the
// 20-message figure, its floor: the same rows' markup inserted as static HTML into the same empty
// list, timed the same way, with the page's font scaling meeting it as it meets the mounted rows;
// and the same rows mounted a second time in the same page, once the code that mounts them has run.
import { launchHeadlessChromium, serveFixturePage } from './support.mjs';

const RUNS = Number(process.env.VELM_BENCH_RUNS ?? 5);
const SIZES = [20, 1000];
const SCROLL_FRAMES = 120;
const SMALL_MOUNT_TARGET_MS = 60;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

async function openEmptyList(browser, address, count) {
  const page = await browser.newPage({ viewport: { width: 960, height: 720 } });
  await page.goto(`${address}e2e/messages-fixture.html?set=bench&count=${count}`, { waitUntil: 'domcontentloaded', timeout: 120_000 });
  await page.waitForFunction(() => window.messageFixture?.ready === true, null, { timeout: 120_000 });
  return page;
}

/** The rows as mounted, without what the font scaling wrote on them. */
function rowsMarkup(page) {
  return page.evaluate(() => {
    const stack = document.querySelector('.message-stack').cloneNode(true);
    for (const element of stack.querySelectorAll('[data-ui-font-size-base], [data-ui-line-height-base]')) {
      element.removeAttribute('data-ui-font-size-base');
      element.removeAttribute('data-ui-line-height-base');
      element.style.removeProperty('font-size');
      element.style.removeProperty('line-height');
      if (element.getAttribute('style') === '') element.removeAttribute('style');
    }
    return stack.innerHTML;
  });
}

async function measureFloor(browser, address, markup) {
  const page = await openEmptyList(browser, address, 20);
  const insertMs = await page.evaluate(
    (html) =>
      new Promise((done) => {
        const stack = document.querySelector('.message-stack');
        const began = performance.now();
        stack.innerHTML = html;
        requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - began)));
      }),
    markup,
  );
  await page.close();
  return insertMs;
}

/** The list emptied, left to settle, and handed the same messages again. */
async function mountAgain(page) {
  await page.evaluate(() => window.messageFixture.clearBench());
  await page.waitForTimeout(300);
  return page.evaluate(() => window.messageFixture.mountBench());
}

async function measure(browser, address, count, keepMarkup) {
  const page = await openEmptyList(browser, address, count);
  // Started from here, once the page is loaded, so that neither the page's own start nor this
  // script's first call into it runs inside the measured frames.
  const mountMs = await page.evaluate(() => window.messageFixture.mountBench());
  const frames = await page.evaluate(
    (steps) =>
      new Promise((done) => {
        const viewport = document.querySelector('.message-scroll [data-overlayscrollbars-viewport]');
        const stride = Math.max(1, viewport.scrollHeight / steps);
        const times = [];
        let last = performance.now();
        let step = 0;
        const tick = (now) => {
          times.push(now - last);
          last = now;
          viewport.scrollTop = Math.max(0, viewport.scrollHeight - viewport.clientHeight - stride * step);
          step += 1;
          if (step <= steps) requestAnimationFrame(tick);
          else done(times.slice(1));
        };
        requestAnimationFrame(tick);
      }),
    SCROLL_FRAMES,
  );
  const markup = keepMarkup ? await rowsMarkup(page) : null;
  const againMs = keepMarkup ? await mountAgain(page) : null;
  await page.close();
  return { mountMs, againMs, frameMedian: median(frames), frameP95: percentile(frames, 0.95), markup };
}

let fixture;
let browser;
try {
  fixture = await serveFixturePage('messages-fixture.html', 'messages');
  const address = fixture.address;
  browser = await launchHeadlessChromium();
  const results = {};
  const floorRuns = [];
  for (const count of SIZES) {
    const runs = [];
    for (let run = 0; run < RUNS; run += 1) {
      const result = await measure(browser, address, count, count === SIZES[0]);
      runs.push(result);
      // Back to back with each mount, under the same load.
      if (result.markup !== null) floorRuns.push(await measureFloor(browser, address, result.markup));
    }
    results[count] = {
      mountMs: median(runs.map((r) => r.mountMs)),
      frameMedian: median(runs.map((r) => r.frameMedian)),
      frameP95: median(runs.map((r) => r.frameP95)),
    };
    const r = results[count];
    console.log(`${String(count).padStart(5)} messages: mount ${r.mountMs.toFixed(1)} ms, scroll frames median ${r.frameMedian.toFixed(1)} ms, p95 ${r.frameP95.toFixed(1)} ms`);
    if (count === SIZES[0]) {
      const floorMs = median(floorRuns);
      console.log(`   floor: the same ${count} rows inserted as static HTML ${floorMs.toFixed(1)} ms; mount ÷ floor ${(r.mountMs / floorMs).toFixed(2)}x`);
      const againMs = median(runs.map((run) => run.againMs));
      console.log(`   mounted again in the same page, its code run once: ${againMs.toFixed(1)} ms; ÷ floor ${(againMs / floorMs).toFixed(2)}x`);
    }
  }
  const [small, large] = SIZES.map((count) => results[count]);
  console.log(`ratio 1000/20: mount ${(large.mountMs / small.mountMs).toFixed(1)}x (target <= 2x), scroll frame median ${(large.frameMedian / small.frameMedian).toFixed(1)}x, p95 ${(large.frameP95 / small.frameP95).toFixed(1)}x`);
  console.log(`mount of 20 messages: ${(small.mountMs / SMALL_MOUNT_TARGET_MS).toFixed(2)}x of its target ${SMALL_MOUNT_TARGET_MS} ms`);
} finally {
  await browser?.close();
  await fixture?.close();
}
