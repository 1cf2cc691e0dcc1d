// The account at scale, in each host: sign-in to the first conversation rows with 200 and 2,000
// conversations (the cost's growth from one to the other against the account's), and paging up a
// peer history of 20,000 messages to its first message (the time, the longest pause of the page,
// the most elements on it, and the memory of the tree at the end).

export const SCALE_CONVERSATIONS = [200, 2000];
export const LONG_HISTORY = 20_000;
// Paging stops here if the top is not reached: the figure is then how many messages were loaded.
const HISTORY_BUDGET_MS = 240_000;
const FIRST_ROWS_TARGET = 1.2;
const PAUSE_TARGET_MS = 100;

const FRAME_JS = 'const frame = () => new Promise((done) => requestAnimationFrame(done));';

/**
 * Clicks the sign-in agreement and answers the milliseconds until a frame after the first
 * conversation row was on the page, and until the entering overlay and the list's sync title went.
 */
export const FIRST_ROWS_SCRIPT = (agreeButton) => `${FRAME_JS}
const started = performance.now();
${agreeButton}.click();
const deadline = started + 300000;
while (!document.querySelector('.conversation-row')) {
  if (performance.now() > deadline) return JSON.stringify(null);
  await frame();
}
await frame();
const firstRowsMs = performance.now() - started;
// Synced: the entering overlay is gone (the whole list is in and the first conversations' messages
// are loaded) and the list's title no longer tells of a sync.
while (document.querySelector('.home-entering-overlay') || !document.querySelector('.conversation-list-title:not(.syncing)')) {
  if (performance.now() > deadline) return JSON.stringify(null);
  await new Promise((done) => setTimeout(done, 20));
}
return JSON.stringify({ firstRowsMs, syncedMs: performance.now() - started });`;

/**
 * In the open conversation, scrolls to the top as a reader paging back would, once a frame, until
 * the oldest message is on the page or the budget runs out: the time, the pages, the frames'
 * longest gap, the most elements the page had, the oldest message reached, and each frame over
 * 100 ms with the wall-clock time (ms) it ended at.
 */
export const PAGE_HISTORY_SCRIPT = `${FRAME_JS}
const viewport = () => document.querySelector('.message-scroll [data-overlayscrollbars-viewport]') ?? document.querySelector('.message-scroll');
const number = (row) => Number((row?.dataset.messageId ?? '').match(/scale-message-(\\d+)/)?.[1] ?? NaN);
const oldest = () => {
  let least = Infinity;
  for (const row of document.querySelectorAll('.message-row')) least = Math.min(least, number(row) || Infinity);
  return least;
};
const gaps = [];
let paging = true;
let last = performance.now();
const longFrames = [];
const tick = (now) => {
  gaps.push(now - last);
  if (now - last > 100) longFrames.push([Date.now(), Math.round(now - last)]);
  last = now;
  if (paging) requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
const started = performance.now();
let mostElements = 0;
let scrolls = 0;
while (oldest() !== 1 && performance.now() - started < ${HISTORY_BUDGET_MS}) {
  const element = viewport();
  element.scrollTop = 0;
  element.dispatchEvent(new Event('scroll'));
  scrolls += 1;
  await frame();
  if (scrolls % 20 === 0) mostElements = Math.max(mostElements, document.getElementsByTagName('*').length);
}
paging = false;
mostElements = Math.max(mostElements, document.getElementsByTagName('*').length);
gaps.sort((a, b) => a - b);
return JSON.stringify({
  ms: performance.now() - started, frames: gaps.length, worstFrameMs: gaps[gaps.length - 1], medianFrameMs: gaps[Math.floor(gaps.length / 2)],
  p99FrameMs: gaps[Math.floor(gaps.length * 0.99)], pausesOver100: gaps.filter((gap) => gap > 100).length,
  mostElements, oldest: oldest(), rows: document.querySelectorAll('.message-row').length, longFrames,
});`;

/** Opens the conversation whose row carries `conversationId`, scrolling the list until its row is placed. */
export const OPEN_CONVERSATION_SCRIPT = (conversationId) => `${FRAME_JS}
const scroller = document.querySelector('.conversation-list-scroll');
const find = () => document.querySelector('.conversation-row[data-conversation-id="${conversationId}"]');
let row = null;
for (let top = 0; !row && top <= scroller.scrollHeight; top += scroller.clientHeight) {
  scroller.scrollTop = top;
  scroller.dispatchEvent(new Event('scroll'));
  for (let waited = 0; waited < 5 && !(row = find()); waited += 1) await frame();
}
if (!row) return JSON.stringify(false);
row.click();
const deadline = performance.now() + 60000;
while (!document.querySelector('.home-center-slot[data-conversation-id="${conversationId}"] .message-row')) {
  if (performance.now() > deadline) return JSON.stringify(false);
  await frame();
}
return JSON.stringify(true);`;

/** Prints the scale figures of our hosts against Chromium's, with the load each was taken at. */
export function printScale(results) {
  const theirs = results.chromium;
  if (!theirs) return;
  const [small, large] = SCALE_CONVERSATIONS;
  for (const [name, ours] of Object.entries(results)) {
    if (name === 'chromium') continue;
    console.log(`  ${'figure'.padEnd(58)} ${name.padStart(10)} ${'chromium'.padStart(10)} ${'ratio'.padStart(7)}  target`);
    const row = (label, a, b, unit, target) => console.log(`  ${label.padEnd(58)} ${`${a.toFixed(0)} ${unit}`.padStart(10)} ${`${b.toFixed(0)} ${unit}`.padStart(10)} ${(a / b).toFixed(2).padStart(7)}  ${target}`);
    const signedIn = SCALE_CONVERSATIONS.every((count) => ours.firstRows[count] && theirs.firstRows[count]);
    for (const count of signedIn ? SCALE_CONVERSATIONS : []) {
      row(`sign-in to first rows, ${count} conversations`, ours.firstRows[count].firstRowsMs, theirs.firstRows[count].firstRowsMs, 'ms', `≤ ${FIRST_ROWS_TARGET}× (load ${ours.firstRows[count].load} | ${theirs.firstRows[count].load})`);
      row(`  sign-in to the list synced, ${count} conversations`, ours.firstRows[count].syncedMs, theirs.firstRows[count].syncedMs, 'ms', '');
    }
    const growth = (r) => r.firstRows[large].firstRowsMs / r.firstRows[small].firstRowsMs;
    if (signedIn) console.log(`  first rows grow ${growth(ours).toFixed(2)}× (${name}) and ${growth(theirs).toFixed(2)}× (chromium) from ${small} to ${large} conversations; ratio ${(growth(ours) / growth(theirs)).toFixed(2)} against ≤ ${FIRST_ROWS_TARGET}`);
    if (!ours.history || !theirs.history) continue;
    const [a, b] = [ours.history, theirs.history];
    const reached = (h) => (h.oldest === 1 ? 'the first message' : `${LONG_HISTORY - h.oldest + 1} messages`);
    console.log(`  paging up ${LONG_HISTORY} messages: ${name} reached ${reached(a)} in ${(a.ms / 1000).toFixed(1)} s, chromium ${reached(b)} in ${(b.ms / 1000).toFixed(1)} s (load ${a.load} | ${b.load})`);
    row('  history: time to the first message', a.ms, b.ms, 'ms', `the top reached: ${a.oldest === 1 ? 'yes' : 'no'} | ${b.oldest === 1 ? 'yes' : 'no'}`);
    row('  history: longest pause while paging', a.worstFrameMs, b.worstFrameMs, 'ms', `≤ ${PAUSE_TARGET_MS} ms: ratio ${(a.worstFrameMs / PAUSE_TARGET_MS).toFixed(2)} | ${(b.worstFrameMs / PAUSE_TARGET_MS).toFixed(2)}`);
    row('  history: 99th percentile frame while paging', a.p99FrameMs, b.p99FrameMs, 'ms', '');
    row('  history: median frame while paging', a.medianFrameMs, b.medianFrameMs, 'ms', '');
    row(`  history: frames over ${PAUSE_TARGET_MS} ms`, a.pausesOver100, b.pausesOver100, '', `of ${a.frames} | ${b.frames} frames`);
    row('  history: most elements on the page', a.mostElements, b.mostElements, '', `bounded: ${a.rows} | ${b.rows} message rows at the top`);
    row('  history: PSS of the tree at the top', a.pssMb, b.pssMb, 'MB', '');
  }
}
