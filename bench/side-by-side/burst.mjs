// A peer's burst of texts into the open conversation, in each host: the peer, driven from Node with
// the stand-in SDK, sends its texts one after the other as fast as the cloud takes them while the
// host shows the conversation with it. Measures, from the first send until the last text shows,
// the page process's main-thread time a text and the page's longest pause (the longest gap between
// two turns of a timer chain in the page: no task can run longer than the gap it leaves), and,
// for our program, the share of the script engine's compiler threads. Figures only.

/** Burst sizes, one after the other in the same signed-in page; VELM_BURSTS=<sizes> picks others. */
export const BURSTS = (process.env.VELM_BURSTS ?? '300,1000').split(',').map(Number).filter((size) => size > 0);
const RATIO_TARGET = 1.2;
const LONGEST_PAUSE_TARGET_MS = 100;
const SHOWN_BUDGET_MS = 600_000;

/** Pauses at least this long are listed with the wall-clock time they ended at when asked for. */
const LISTED_PAUSE_MS = 60;

// The page's longest pause between two turns of a 4 ms timer chain since the last reset, and the
// long ones with the wall-clock time (ms) each ended at.
const WATCH_PAUSES = `
if (!window.__burstPauses) {
  window.__burstPauses = { longestMs: 0, long: [] };
  let last = performance.now();
  const turn = () => {
    const now = performance.now();
    const pause = now - last;
    window.__burstPauses.longestMs = Math.max(window.__burstPauses.longestMs, pause);
    if (pause >= ${LISTED_PAUSE_MS}) window.__burstPauses.long.push([Date.now(), Math.round(pause)]);
    last = now;
    setTimeout(turn, 4);
  };
  setTimeout(turn, 4);
}
window.__burstPauses.longestMs = 0;
window.__burstPauses.long = [];
return 'null';`;

const LONGEST_PAUSE = `return JSON.stringify(window.__burstPauses.longestMs);`;
const LONG_PAUSES = `return JSON.stringify(window.__burstPauses.long);`;
const lastTextShown = (text) => `[...document.querySelectorAll('.message-row')].some((row) => row.textContent.includes(${JSON.stringify(text)}))`;

/**
 * Runs each burst of BURSTS into the conversation with `peer` that `host` shows. `mainThreadMs`,
 * `pageProcessOf` and `threadsCpu(root, name)` read /proc; answers each burst's figures. `listsPauses`:
 * each burst also lists its long pauses, to find them in a record or a log of collections.
 */
export async function measureBursts(host, peer, { aliceId, openConversation, mainThreadMs, pageProcessOf, threadsCpu, compilerThread, loadNow, sleep, waitUntil, listsPauses = false }) {
  if (!(await host.evaluate(openConversation(`C2C${peer.userID}`)))) throw new Error(`${host.name}: the conversation with ${peer.userID} did not open`);
  await sleep(3000);
  const page = pageProcessOf(host.pid);
  const results = [];
  for (const [index, size] of BURSTS.entries()) {
    const prefix = `burst ${'abcdefghij'[index]}`;
    await host.evaluate(WATCH_PAUSES);
    const load = loadNow();
    const mainBefore = mainThreadMs(page);
    const compilerBefore = threadsCpu(host.pid, compilerThread);
    const started = Date.now();
    for (let text = 1; text <= size; text += 1) await peer.send(aliceId, `${prefix} ${text}`);
    const sentMs = Date.now() - started;
    await waitUntil(host, lastTextShown(`${prefix} ${size}`), SHOWN_BUDGET_MS);
    const shownMs = Date.now() - started;
    const mainMs = mainThreadMs(page) - mainBefore;
    const compilerS = threadsCpu(host.pid, compilerThread) - compilerBefore;
    const longestPauseMs = await host.evaluate(LONGEST_PAUSE);
    if (listsPauses) console.log(`  ${host.name}: pauses of ${LISTED_PAUSE_MS} ms and more (end, wall clock ms: length): ${(await host.evaluate(LONG_PAUSES)).map(([end, ms]) => `${end}: ${ms}`).join(', ')}`);
    const figures = { size, sentMs, shownMs, mainMsPerText: mainMs / size, longestPauseMs, compilerS, load };
    console.log(
      `  ${host.name}: ${size} texts sent in ${(sentMs / 1000).toFixed(1)} s, the last shown after ${(shownMs / 1000).toFixed(1)} s; ` +
        `page main thread ${figures.mainMsPerText.toFixed(1)} ms a text, longest pause ${longestPauseMs.toFixed(0)} ms` +
        `${compilerS > 0 ? `, script compiler threads ${compilerS.toFixed(1)} s` : ''} (load ${load})`,
    );
    results.push(figures);
    await sleep(2000);
  }
  return results;
}

/** Each burst of our hosts against Chromium's, with the targets. */
export function printBursts(results) {
  const theirs = results.chromium;
  if (!theirs) return;
  console.log(`a peer's burst of texts into the open conversation (${BURSTS.join(', then ')} texts in the same page)`);
  for (const [name, ours] of Object.entries(results)) {
    if (name === 'chromium') continue;
    console.log(`  ${'figure'.padEnd(44)} ${name.padStart(10)} ${'chromium'.padStart(10)} ${'ratio'.padStart(7)}  target`);
    const row = (label, a, b, unit, digits, target) =>
      console.log(`  ${label.padEnd(44)} ${`${a.toFixed(digits)} ${unit}`.padStart(10)} ${`${b.toFixed(digits)} ${unit}`.padStart(10)} ${(a / b).toFixed(2).padStart(7)}  ${target}`);
    for (const [index, a] of ours.entries()) {
      const b = theirs[index];
      if (!b) continue;
      row(`${a.size} texts: page main thread a text`, a.mainMsPerText, b.mainMsPerText, 'ms', 1, `≤ ${RATIO_TARGET}× (load ${a.load} | ${b.load})`);
      row(`${a.size} texts: longest pause`, a.longestPauseMs, b.longestPauseMs, 'ms', 0, `≤ ${RATIO_TARGET}×, ≤ ${LONGEST_PAUSE_TARGET_MS} ms idle: ratio ${(a.longestPauseMs / LONGEST_PAUSE_TARGET_MS).toFixed(2)}`);
      row(`${a.size} texts: first send to the last shown`, a.shownMs, b.shownMs, 'ms', 0, '');
      if (a.compilerS > 0) console.log(`  ${`${a.size} texts: script compiler threads (${name})`.padEnd(44)} ${`${a.compilerS.toFixed(1)} s`.padStart(10)}`);
    }
    if (ours.length > 1) {
      const growth = (figures) => figures.at(-1).mainMsPerText / figures[0].mainMsPerText;
      console.log(`  cost a text from ${ours[0].size} to ${ours.at(-1).size} texts: ${name} ${growth(ours).toFixed(2)}×, chromium ${growth(theirs).toFixed(2)}× (flat: 1.00×)`);
    }
  }
}
