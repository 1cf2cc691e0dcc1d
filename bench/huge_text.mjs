// One peer text of a megabyte with 10,000 mentions arriving in a 20-message conversation, in
// headless Chromium: the time from handing the list its messages to the second painted frame,
// beside the same list without it (medians of runs). Drawn whole, the text held the page for more
// than 90 s here; the text views draw it up to their bound.
import { launchHeadlessChromium, serveFixturePage } from './support.mjs';

const RUNS = Number(process.env.VELM_BENCH_RUNS ?? 5);
const COUNT = 20;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function mountMs(browser, address, huge) {
  const page = await browser.newPage({ viewport: { width: 960, height: 720 } });
  await page.goto(`${address}e2e/messages-fixture.html?set=bench&count=${COUNT}&huge=${huge ? 1 : 0}`, { waitUntil: 'domcontentloaded', timeout: 120_000 });
  await page.waitForFunction(() => window.messageFixture?.ready === true, null, { timeout: 120_000 });
  const ms = await page.evaluate(() => window.messageFixture.mountBench());
  await page.close();
  return ms;
}

let fixture;
let browser;
try {
  fixture = await serveFixturePage('messages-fixture.html', 'messages');
  browser = await launchHeadlessChromium();
  const figures = {};
  for (const huge of [false, true]) {
    const runs = [];
    for (let run = 0; run < RUNS; run += 1) runs.push(await mountMs(browser, fixture.address, huge));
    figures[huge] = median(runs);
  }
  const [plain, huge] = [figures[false], figures[true]];
  console.log(`${COUNT} messages: mount ${plain.toFixed(1)} ms; with the megabyte text ${huge.toFixed(1)} ms (${(huge / plain).toFixed(1)}x)`);
} finally {
  await browser?.close();
  await fixture?.close();
}
