// Typing into the composer of an open conversation with the real keyboard, 25 keys a second:
// from each key going down (as the typist stamps it) to the page's next frame after taking it
// (its animation frame and the task after it), with the host's whole process tree and the typist
// held to the same two cores (VELM_TYPING_CORES, e.g. "2,3"; else the last two this run may use):
// quiet, while busy loops take every other core this run may use, and with busy loops on every
// core it may use, those two included. Figures only: nothing here passes or fails.
import { execFile, execFileSync, spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

const KEYS_PER_SECOND = 25;
const TEXT = 'the quick brown fox jumps over the lazy dog 0123456789 '.repeat(2).trim();
// Busy loops per core typed on: load 27 on eight cores is about three and a half.
const LOOPS_PER_CORE = 3;
const PINNED_CORES = 2;
const ONE_FRAME_MS = 1000 / 60;
const RATIO_TARGET = 1.2;

/** The cores this process may run on, from its affinity list ("0-3,6"). */
function allowedCores() {
  const list = execFileSync('taskset', ['-c', '-p', String(process.pid)], { encoding: 'utf8' }).split(':').at(-1).trim();
  return list.split(',').flatMap((part) => {
    const [from, to = from] = part.split('-').map(Number);
    return Array.from({ length: to - from + 1 }, (_, index) => from + index);
  });
}

const typingCores = () => process.env.VELM_TYPING_CORES ?? allowedCores().slice(-PINNED_CORES).join(',');
const ROUNDS = 2;
// VELM_TYPING_CONDITIONS (e.g. "quiet") measures only those, for a look outside the benchmark lane
// that starts no busy loops on cores others are using.
const CONDITIONS = ['quiet', 'others busy', 'loaded'].filter((condition) => !process.env.VELM_TYPING_CONDITIONS || process.env.VELM_TYPING_CONDITIONS.split(',').includes(condition));
const EDITOR = '.chat-composer .composer-input';

// Every key the page takes, in order, and when the frame after it was done: a timer set in the
// key's animation frame runs once that frame has been laid out and painted. Not a message channel:
// WebKit passes each channel's messages through its network process, a stream of small messages
// each way for every key, and the garbage of the channels kept its script heap collecting; the
// host's CPU a key was 34 ms with channels against 19 ms with the timer (one run each, at load 50).
// The page itself uses no channel.
const RECORD_KEYS = `
window.__keyPaints = [];
if (!window.__keyPaintsListening) {
  window.__keyPaintsListening = true;
  addEventListener('keydown', (event) => {
    if (!event.isTrusted || !window.__keyPaints) return;
    const slot = window.__keyPaints.push({ key: event.key, paintedAt: null }) - 1;
    requestAnimationFrame(() => setTimeout(() => (window.__keyPaints[slot].paintedAt = Date.now()), 0));
  }, true);
}
return 'null';`;

const CLEAR_EDITOR = `
const editor = document.querySelector('${EDITOR}');
editor.focus();
document.execCommand('selectAll');
document.execCommand('delete');
return JSON.stringify(editor.textContent);`;

function busyLoops(count, cores) {
  return Array.from({ length: count }, () => spawn('taskset', ['-c', cores, 'sh', '-c', 'while :; do :; done'], { stdio: 'ignore', detached: true }));
}

function stopLoops(loops) {
  for (const loop of loops) {
    try {
      process.kill(-loop.pid, 'SIGKILL');
    } catch {}
  }
}

/**
 * With VELM_TYPING_PERF set to a folder, the first quiet run is recorded by perf (call graphs of
 * the host's whole process tree) into <folder>/<host>.perf.data.
 */
function startProfiler(hostName, processIds) {
  const folder = process.env.VELM_TYPING_PERF;
  if (!folder) return null;
  const perf = spawn('perf', ['record', '-q', '-g', '-F', '2000', '-o', join(folder, `${hostName}.perf.data`), '-p', processIds.join(',')], { stdio: 'ignore' });
  return {
    stop: () =>
      new Promise((done) => {
        perf.once('exit', done);
        perf.kill('SIGINT');
      }),
  };
}

const percentile = (sorted, share) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))];

async function typeOnce(host, typist, waitUntil, cores) {
  if ((await host.evaluate(CLEAR_EDITOR)) !== '') throw new Error(`${host.name}: the composer did not empty`);
  await host.evaluate(RECORD_KEYS);
  const { stdout } = await run('taskset', ['-c', cores, typist, TEXT, String(1000 / KEYS_PER_SECOND)], { timeout: 60_000 });
  const pressed = JSON.parse(stdout);
  await waitUntil(host, `window.__keyPaints.length >= ${pressed.length} && window.__keyPaints.every((entry) => entry.paintedAt !== null)`, 60_000).catch(() => {});
  const taken = await host.evaluate(`return JSON.stringify(window.__keyPaints);`);
  const typed = await host.evaluate(`return JSON.stringify(document.querySelector('${EDITOR}').textContent);`);
  const latencies = pressed.slice(0, taken.length).map((at, index) => (taken[index].paintedAt ?? Number.NaN) - at);
  return { pressed, taken, latencies, lost: pressed.length - taken.length, intact: typed.replace(/\u00a0/g, ' ') === TEXT, behindAtEnd: latencies.at(-1) ?? Number.NaN };
}

/**
 * With VELM_TYPING_TRACE set to a folder, each run's keys go to <folder>/<host>-<condition>-<round>.json:
 * when each went down and when the frame after it was done (milliseconds since the epoch), to set
 * beside a log of the host's collections (VELM_GC_LOG) or a profile.
 */
function traceKeys(hostName, condition, round, { pressed, taken }) {
  const folder = process.env.VELM_TYPING_TRACE;
  if (!folder) return;
  const keys = pressed.map((pressedAt, index) => ({ key: taken[index]?.key ?? null, pressedAt, paintedAt: taken[index]?.paintedAt ?? null }));
  writeFileSync(join(folder, `${hostName}-${condition.replace(/ /g, '-')}-${round}.json`), JSON.stringify(keys));
}

/**
 * Opens the first conversation, puts the keyboard in its composer and types into it, quiet and
 * loaded in turn. `host.focusWindow()` gives the host's window the keyboard; `pids()` lists the
 * host's process tree, which is held to the typing cores from then on; `cpuSeconds()` is the CPU
 * time the tree has used so far.
 */
export async function measureTyping(host, { typist, waitUntil, openConversation, pids, cpuSeconds }) {
  const cores = typingCores();
  console.log(`  typing into ${host.name}'s composer on cores ${cores} (${TEXT.length} keys at ${KEYS_PER_SECOND} a second, quiet and loaded)…`);
  await host.evaluate(openConversation(0));
  await waitUntil(host, `document.querySelector('${EDITOR}')`);
  for (const pid of pids()) execFileSync('taskset', ['-a', '-c', '-p', cores, String(pid)], { stdio: 'ignore' });
  await host.focusWindow();
  await waitUntil(host, 'document.hasFocus()');
  const typedOn = cores.split(',').map(Number);
  const others = allowedCores().filter((core) => !typedOn.includes(core));
  const loopsOf = {
    quiet: [],
    'others busy': others.length === 0 ? [] : [[LOOPS_PER_CORE * others.length, others.join(',')]],
    loaded: [[LOOPS_PER_CORE * allowedCores().length, allowedCores().join(',')]],
  };
  const perCondition = (make) => Object.fromEntries(CONDITIONS.map((condition) => [condition, make()]));
  const samples = perCondition(() => []);
  const figures = { host: host.name, cpuPerKeyMs: perCondition(() => 0), lost: 0, garbled: 0, behindAtEnd: perCondition(() => 0), loops: { others: LOOPS_PER_CORE * others.length, all: LOOPS_PER_CORE * allowedCores().length }, cores, load: perCondition(() => []) };
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const condition of CONDITIONS) {
      const loops = loopsOf[condition].flatMap(([count, on]) => busyLoops(count, on));
      const profiler = round === 0 && condition === 'quiet' ? startProfiler(host.name, pids()) : null;
      try {
        figures.load[condition].push(readFileSync('/proc/loadavg', 'utf8').split(' ')[0]);
        const cpuBefore = cpuSeconds();
        const result = await typeOnce(host, typist, waitUntil, cores);
        traceKeys(host.name, condition, round, result);
        figures.cpuPerKeyMs[condition] += ((cpuSeconds() - cpuBefore) * 1000) / (TEXT.length * ROUNDS);
        samples[condition].push(...result.latencies);
        figures.lost += result.lost;
        if (!result.intact) figures.garbled += 1;
        figures.behindAtEnd[condition] = Math.max(figures.behindAtEnd[condition], result.behindAtEnd);
      } finally {
        stopLoops(loops);
        await profiler?.stop();
      }
    }
  }
  for (const condition of CONDITIONS) {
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
  console.log(`typing into the composer, ${KEYS_PER_SECOND} keys a second, key down → the page's next frame (${ROUNDS}×${TEXT.length} keys each), both hosts on cores ${ours.cores}`);
  console.log(`  ${'figure'.padEnd(38)} ${'ours'.padStart(14)} ${'chromium'.padStart(14)} ${'ratio'.padStart(8)}`);
  const measured = (condition) => CONDITIONS.includes(condition);
  if (measured('quiet')) {
    row('quiet: p50', (r) => r.quiet.p50);
    row('quiet: p95', (r) => r.quiet.p95);
  }
  if (measured('others busy')) {
    row(`others busy (${ours.loops.others} loops): p50`, (r) => r['others busy'].p50);
    row(`others busy (${ours.loops.others} loops): p95`, (r) => r['others busy'].p95);
  }
  if (measured('loaded')) {
    row(`loaded (${ours.loops.all} loops): p50`, (r) => r.loaded.p50);
    row(`loaded (${ours.loops.all} loops): p95`, (r) => r.loaded.p95);
    row('loaded: the last key behind by', (r) => r.behindAtEnd.loaded);
  }
  if (measured('quiet')) row('quiet: CPU a key (the whole host)', (r) => r.cpuPerKeyMs.quiet);
  const verdict = (met) => (met ? 'met' : 'not met');
  const targets = ['quiet', 'others busy'].filter(measured).map((condition) => {
    const p95 = ours[condition].p95;
    const ratio = p95 / theirs[condition].p95;
    return `${condition} p95 ${p95.toFixed(1)} ms against ≤ ${ONE_FRAME_MS.toFixed(1)} ms (one frame), ${verdict(p95 <= ONE_FRAME_MS)}, and ${ratio.toFixed(2)}× Chromium's against ≤ ${RATIO_TARGET.toFixed(2)}×, ${verdict(ratio <= RATIO_TARGET)}`;
  });
  console.log(`  targets (ours): ${targets.join('; ')}`);
  const loads = (figures) => CONDITIONS.map((condition) => `${condition} ${figures.load[condition].join(', ')}`).join('; ');
  console.log(`  load average (1 min) as each run began: ours ${loads(ours)}; chromium ${loads(theirs)}`);
  console.log(`  keys lost: ours ${ours.lost}, chromium ${theirs.lost}; runs whose text came out other than typed: ours ${ours.garbled}, chromium ${theirs.garbled}`);
}

/** One host's figures alone, when the run measured only some hosts. */
export function printTypingAlone(figures) {
  const ms = (value) => `${value.toFixed(1)} ms`;
  console.log(`typing into ${figures.host}'s composer, ${KEYS_PER_SECOND} keys a second, key down → the page's next frame (${ROUNDS}×${TEXT.length} keys each), on cores ${figures.cores}`);
  for (const condition of CONDITIONS) {
    const { p50, p95, max } = figures[condition];
    console.log(`  ${condition.padEnd(12)} p50 ${ms(p50)}, p95 ${ms(p95)}, max ${ms(max)}, the last key behind by ${ms(figures.behindAtEnd[condition])}, CPU a key ${ms(figures.cpuPerKeyMs[condition])}; load ${figures.load[condition].join(', ')}`);
  }
  console.log(`  keys lost ${figures.lost}; runs whose text came out other than typed ${figures.garbled}`);
}
