// Typing into the composer of an open conversation with the real keyboard, 25 keys a second:
// from each key going down (as the typist stamps it) to the page's next frame after taking it
// (its animation frame and the task after it), on a quiet machine and with busy loops on every
// core this run may use. Figures only: nothing here passes or fails.
import { execFile, spawn } from 'node:child_process';
import { availableParallelism } from 'node:os';
import { promisify } from 'node:util';

const run = promisify(execFile);

const KEYS_PER_SECOND = 25;
const TEXT = 'the quick brown fox jumps over the lazy dog 0123456789 '.repeat(2).trim();
// Busy loops per core this run may use: load 27 on eight cores is about three and a half.
const LOOPS_PER_CORE = 3;
const ROUNDS = 2;
const EDITOR = '.chat-composer .composer-input';

// Every key the page takes, in order, and when the frame after it was done.
const RECORD_KEYS = `
window.__keyPaints = [];
if (!window.__keyPaintsListening) {
  window.__keyPaintsListening = true;
  addEventListener('keydown', (event) => {
    if (!event.isTrusted || !window.__keyPaints) return;
    const slot = window.__keyPaints.push({ key: event.key, paintedAt: null }) - 1;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (window.__keyPaints[slot].paintedAt = Date.now());
      channel.port2.postMessage(null);
    });
  }, true);
}
return 'null';`;

const CLEAR_EDITOR = `
const editor = document.querySelector('${EDITOR}');
editor.focus();
document.execCommand('selectAll');
document.execCommand('delete');
return JSON.stringify(editor.textContent);`;

function busyLoops(count) {
  return Array.from({ length: count }, () => spawn('sh', ['-c', 'while :; do :; done'], { stdio: 'ignore', detached: true }));
}

function stopLoops(loops) {
  for (const loop of loops) {
    try {
      process.kill(-loop.pid, 'SIGKILL');
    } catch {}
  }
}

const percentile = (sorted, share) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))];

async function typeOnce(host, typist, waitUntil) {
  if ((await host.evaluate(CLEAR_EDITOR)) !== '') throw new Error(`${host.name}: the composer did not empty`);
  await host.evaluate(RECORD_KEYS);
  const { stdout } = await run(typist, [TEXT, String(1000 / KEYS_PER_SECOND)], { timeout: 60_000 });
  const pressed = JSON.parse(stdout);
  await waitUntil(host, `window.__keyPaints.length >= ${pressed.length} && window.__keyPaints.every((entry) => entry.paintedAt !== null)`, 60_000).catch(() => {});
  const taken = await host.evaluate(`return JSON.stringify(window.__keyPaints);`);
  const typed = await host.evaluate(`return JSON.stringify(document.querySelector('${EDITOR}').textContent);`);
  const latencies = pressed.slice(0, taken.length).map((at, index) => (taken[index].paintedAt ?? Number.NaN) - at);
  return { latencies, lost: pressed.length - taken.length, intact: typed.replace(/\u00a0/g, ' ') === TEXT, behindAtEnd: latencies.at(-1) ?? Number.NaN };
}

/**
 * Opens the first conversation, puts the keyboard in its composer and types into it, quiet and
 * loaded in turn. `host.focusWindow()` gives the host's window the keyboard.
 */
export async function measureTyping(host, { typist, waitUntil, openConversation }) {
  console.log(`  typing into ${host.name}'s composer (${TEXT.length} keys at ${KEYS_PER_SECOND} a second, quiet and loaded)…`);
  await host.evaluate(openConversation(0));
  await waitUntil(host, `document.querySelector('${EDITOR}')`);
  await host.focusWindow();
  await waitUntil(host, 'document.hasFocus()');
  const loopCount = LOOPS_PER_CORE * availableParallelism();
  const samples = { quiet: [], loaded: [] };
  const figures = { lost: 0, garbled: 0, behindAtEnd: { quiet: 0, loaded: 0 }, loops: loopCount };
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const condition of ['quiet', 'loaded']) {
      const loops = condition === 'loaded' ? busyLoops(loopCount) : [];
      try {
        const result = await typeOnce(host, typist, waitUntil);
        samples[condition].push(...result.latencies);
        figures.lost += result.lost;
        if (!result.intact) figures.garbled += 1;
        figures.behindAtEnd[condition] = Math.max(figures.behindAtEnd[condition], result.behindAtEnd);
      } finally {
        stopLoops(loops);
      }
    }
  }
  for (const condition of ['quiet', 'loaded']) {
    const sorted = samples[condition].filter(Number.isFinite).sort((a, b) => a - b);
    figures[condition] = { p50: percentile(sorted, 0.5), p95: percentile(sorted, 0.95), max: sorted.at(-1), count: sorted.length };
  }
  return figures;
}

export function printTyping(ours, theirs) {
  const row = (label, pick) => {
    const a = pick(ours);
    const b = pick(theirs);
    console.log(`  ${label.padEnd(38)} ${`${a.toFixed(1)} ms`.padStart(14)} ${`${b.toFixed(1)} ms`.padStart(14)} ${(a / b).toFixed(2).padStart(8)}`);
  };
  console.log(`typing into the composer, ${KEYS_PER_SECOND} keys a second, key down → the page's next frame (${ROUNDS}×${TEXT.length} keys each)`);
  console.log(`  ${'figure'.padEnd(38)} ${'ours'.padStart(14)} ${'chromium'.padStart(14)} ${'ratio'.padStart(8)}`);
  row('quiet: p50', (r) => r.quiet.p50);
  row('quiet: p95', (r) => r.quiet.p95);
  row(`loaded (${ours.loops} busy loops): p50`, (r) => r.loaded.p50);
  row(`loaded (${ours.loops} busy loops): p95`, (r) => r.loaded.p95);
  row('loaded: the last key behind by', (r) => r.behindAtEnd.loaded);
  console.log(`  targets (ours): quiet p95 ${ours.quiet.p95.toFixed(1)} ms against ≤ 16.7 ms (one frame); loaded p95 ${(ours.loaded.p95 / theirs.loaded.p95).toFixed(2)}× Chromium's against ≤ 1.00×`);
  console.log(`  keys lost: ours ${ours.lost}, chromium ${theirs.lost}; runs whose text came out other than typed: ours ${ours.garbled}, chromium ${theirs.garbled}`);
}
