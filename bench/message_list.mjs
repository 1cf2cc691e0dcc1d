// Rendering a 1,000-message and a 20-message conversation in headless Chromium: the time from
// handing the list its messages to the second painted frame, and the frame times while the list
// is scrolled from the newest message to the oldest (medians of runs); then the ratios.
import { launchHeadlessChromium, serveFixturePage } from './support.mjs';

const RUNS = Number(process.env.VELM_BENCH_RUNS ?? 5);
const SIZES = [20, 1000];
const SCROLL_FRAMES = 120;
const SMALL_MOUNT_TARGET_MS = 60;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

async function measure(browser, address, count) {
  const page = await browser.newPage({ viewport: { width: 960, height: 720 } });
  await page.goto(`${address}e2e/messages-fixture.html?set=bench&count=${count}`, { waitUntil: 'domcontentloaded', timeout: 120_000 });
  await page.waitForFunction(() => window.messageFixture?.ready === true, null, { timeout: 120_000 });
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
  await page.close();
  return { mountMs, frameMedian: median(frames), frameP95: percentile(frames, 0.95) };
}

let fixture;
let browser;
try {
  fixture = await serveFixturePage('messages-fixture.html', 'messages');
  const address = fixture.address;
  browser = await launchHeadlessChromium();
  const results = {};
  for (const count of SIZES) {
    const runs = [];
    for (let run = 0; run < RUNS; run += 1) runs.push(await measure(browser, address, count));
    results[count] = {
      mountMs: median(runs.map((r) => r.mountMs)),
      frameMedian: median(runs.map((r) => r.frameMedian)),
      frameP95: median(runs.map((r) => r.frameP95)),
    };
    const r = results[count];
    console.log(`${String(count).padStart(5)} messages: mount ${r.mountMs.toFixed(1)} ms, scroll frames median ${r.frameMedian.toFixed(1)} ms, p95 ${r.frameP95.toFixed(1)} ms`);
  }
  const [small, large] = SIZES.map((count) => results[count]);
  console.log(`ratio 1000/20: mount ${(large.mountMs / small.mountMs).toFixed(1)}x (target <= 2x), scroll frame median ${(large.frameMedian / small.frameMedian).toFixed(1)}x, p95 ${(large.frameP95 / small.frameP95).toFixed(1)}x`);
  console.log(`mount of 20 messages: ${(small.mountMs / SMALL_MOUNT_TARGET_MS).toFixed(2)}x of its target ${SMALL_MOUNT_TARGET_MS} ms`);
} finally {
  await browser?.close();
  await fixture?.close();
}
