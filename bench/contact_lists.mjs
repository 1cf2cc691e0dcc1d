// The contacts list with 2,000 friends, and a 3,000-member group in the group side bar and the
// member removal dialog (over the contacts list, as in the main window), each against 20, in headless Chromium: the time until the rows are
// painted, paging the side bar through every member, the frame times while scrolling, and a
// local member search (medians of runs); then the ratios.
import { launchHeadlessChromium, serveFixturePage } from './support.mjs';

const RUNS = Number(process.env.VELM_BENCH_RUNS ?? 3);
const CASES = [
  { view: 'contacts', label: 'contacts list', small: 20, large: 2000 },
  { view: 'sidebar', label: 'group side bar', small: 20, large: 3000, pageAllTargetMs: 300 },
  { view: 'removeDialog', label: 'member removal dialog', small: 20, large: 3000 },
];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** The median of each figure over the runs, nested records included. */
function medians(runs) {
  const out = {};
  for (const key of Object.keys(runs[0])) {
    out[key] = typeof runs[0][key] === 'object' ? medians(runs.map((run) => run[key])) : median(runs.map((run) => run[key]));
  }
  return out;
}

function describe(figures) {
  const parts = [`mount ${figures.mountMs.toFixed(1)} ms`];
  if (figures.pageAllMs !== undefined) {
    const perPage = figures.pagingFrames > 1 ? ` (a frame a page: median ${figures.pageFrame.median.toFixed(1)} ms, worst ${figures.pageFrame.max.toFixed(1)} ms; at rest ${figures.frameMs.toFixed(1)} ms)` : '';
    parts.push(`paging through all ${figures.pageAllMs.toFixed(0)} ms in ${figures.pagingFrames} frames${perPage}`);
  }
  parts.push(`scroll frames median ${figures.scroll.median.toFixed(1)} ms, p95 ${figures.scroll.p95.toFixed(1)} ms`);
  if (figures.searchMs !== undefined) parts.push(`search ${figures.searchMs.toFixed(1)} ms`);
  return parts.join(', ');
}

async function measure(browser, address, view, count) {
  const page = await browser.newPage({ viewport: { width: 960, height: 720 } });
  await page.goto(`${address}e2e/bench-lists-fixture.html`, { waitUntil: 'load', timeout: 120_000 });
  await page.waitForFunction(() => window.benchLists !== undefined);
  const figures = await page.evaluate(([name, size]) => window.benchLists[name](size), [view, count]);
  await page.close();
  return figures;
}

let fixture;
let browser;
try {
  fixture = await serveFixturePage('bench-lists-fixture.html', 'lists');
  const address = fixture.address;
  browser = await launchHeadlessChromium();
  for (const { view, label, small, large, pageAllTargetMs } of CASES) {
    const figures = {};
    for (const count of [small, large]) {
      const runs = [];
      for (let run = 0; run < RUNS; run += 1) runs.push(await measure(browser, address, view, count));
      figures[count] = medians(runs);
      console.log(`${label}, ${String(count).padStart(4)}: ${describe(figures[count])}`);
    }
    const [a, b] = [figures[small], figures[large]];
    const ratios = [`mount ${(b.mountMs / a.mountMs).toFixed(1)}x`, `scroll p95 ${(b.scroll.p95 / a.scroll.p95).toFixed(1)}x`];
    if (a.searchMs !== undefined) ratios.push(`search ${(b.searchMs / a.searchMs).toFixed(1)}x`);
    if (pageAllTargetMs !== undefined) ratios.push(`paging through ${large} ${(b.pageAllMs / pageAllTargetMs).toFixed(2)}x of its target ${pageAllTargetMs} ms`);
    console.log(`${label}, ratio ${large}/${small}: ${ratios.join(', ')}`);
    if (pageAllTargetMs !== undefined) {
      const floorMs = b.pagingFrames * b.frameMs;
      console.log(
        `${label}, floor under paging through ${large}: ${floorMs.toFixed(0)} ms (${(floorMs / pageAllTargetMs).toFixed(2)}x of the target), ${b.pagingFrames} frames of ${b.frameMs.toFixed(1)} ms: ` +
          'members load 100 a page, a page only on a scroll near the end, and scroll events come at most once a frame; ' +
          `the paging took ${(b.pageAllMs / floorMs).toFixed(2)}x of the floor`,
      );
    }
  }
} finally {
  await browser?.close();
  await fixture?.close();
}
