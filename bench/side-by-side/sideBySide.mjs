// Our desktop program and Chromium --app, one after the other on the same display, each showing
// the same built front end (its sign-in view) from fresh data folders, each against a stand-in
// server freshly seeded for it. Prints, for each and as a ratio: PSS of the whole process tree
// after 30 s and 90 s idle, CPU time of the tree over 30 s idle with the window shown and hidden,
// the time from process start to the sign-in form in view, and (ours only, beside a loopback
// fetch from the same page) the invoke round trip. Then, for each again, the main window after signing in with
// 200 conversations seeded: PSS and CPU at rest, and the soak (50 conversations opened three times
// over; PSS afterwards ÷ PSS before, and the same for the private memory, and the tree's CPU, in
// all and by round, with the share of JavaScriptCore's compiler threads in ours), with the area
// Chromium paints for an open. The soak runs a third time in our program on WebKit's
// composited path ("composited"), printed beside the software path's, both against Chromium.
// Then, in each host, a 3,000-member group: click to its first message row painted, and the group
// side bar paged through every member, with the frame times while it pages and the time its
// page process's main thread ran over them.
// Then the steady traffic: each host's open conversation receives one text a second from a peer
// driven from Node, for 10 minutes (`--traffic-seconds N` or VELM_TRAFFIC_SECONDS=N shortens it),
// memory sampled every minute.
// Figures only: nothing here passes or fails.
//
// `--start-only [ours|composited]` starts WebKitGTK alone and our program in turn (each of our hosts
// named, ours alone by default), 7 rounds (VELM_START_PAIRS), and prints the medians of start to
// splash (ours) and start to first paint (the floor), each split at the page's navigation; the
// full run prints the same pairs first.
// `--rest-only [ours|chromium|composited]` signs in and prints the CPU at rest alone, with the
// share of each process of the tree.
// `--traffic-only [ours|chromium|composited]` signs in and runs the steady traffic alone; with
// VELM_TRAFFIC_HEAP=<path prefix> the Chromium host also writes the page's heap snapshot after
// the first minute and after the last text, to compare what the traffic left behind.
// `--scale-only [hosts]` measures the account at scale alone (bench/side-by-side/scale.mjs): sign-in
// to the first rows with 200 and 2,000 conversations, and a peer history of 20,000 paged up
// (`--first-rows-only` beside it leaves the history out, `--history-only` the sign-ins). With
// VELM_SIGNIN_TRACE=1 each timed sign-in prints its timeline (bench/side-by-side/signInTrace.js:
// the shell's invokes, the cloud's calls, views, long frames, media uses); with
// VELM_SIGNIN_PROFILE=<path prefix> our page process and program are recorded with `perf record`
// over it (<prefix>-<host>-page.data). VELM_FIRST_ROWS_ROUNDS=<n> signs each host in n times at each
// count and sets every run against Chromium's median.
// `--burst-only [hosts]` signs in and measures a peer's burst of texts into the open conversation
// alone (bench/side-by-side/burst.mjs), which the full run measures after the steady traffic.
// `--typing-only [ours|chromium|composited]` signs ours and Chromium in (or the hosts named) and
// measures typing into the composer alone
// (bench/side-by-side/typing.mjs), which the full run measures after the soak.
//
// `--soak-only [ours|chromium|composited]` signs in and runs the soak alone (every host unless some are named),
// skipping the idle and signed-in rest figures (it rests 5 s before the soak instead of the full
// run's 30 s and more), to iterate on the soak quickly. With VELM_PAINT_NODES=1 the Chromium host
// also prints the nodes behind its whole-window paints and the commonest style and layout
// invalidations of the opens, to find what an open invalidates; with VELM_SOAK_PROFILE=<path> it
// writes the page's CPU profile of the soak there, from a bundle left unminified so that its
// frames carry their functions' names. `--group-only [hosts]` likewise
// signs in and measures the large group alone; with VELM_PAGING_PROFILE=<path prefix> each host's
// page process is recorded with `perf record` while its side bar pages (<prefix>-<host>.data), and
// with VELM_OPEN_PROFILE=<path prefix> over its later opens of the group, the first left out
// (VELM_OPEN_TRACE=<path>: the Chromium host's timeline trace of its third open, as JSON;
// VELM_OPEN_CPU_PROFILE=<path prefix>: its page's CPU profile of each open, <prefix>-<open>.cpuprofile,
// from an unminified bundle).
// With VELM_HISTORY_PROFILE=<path prefix> the long history's paging is recorded likewise in our
// hosts, and the Chromium host writes the page's CPU profile of it (<prefix>-chromium.cpuprofile,
// from an unminified bundle). With VELM_GC_LOG=<path prefix> our hosts' web processes log each
// collection of their script heap to <prefix>-<host>.log (the process's standard error, each line
// after the time it came in milliseconds since the epoch), and with
// VELM_BURST_PROFILE=<path> the Chromium host writes the page's CPU profile of `--burst-only` there
// (VELM_BURST_TRACE=<path>: its timeline trace events, as JSON); with VELM_BURST_PERF=<path prefix>
// our hosts' page processes are recorded with `perf record` over the bursts, on the wall clock
// (<prefix>-<host>.data). With VELM_GC_LOG or VELM_BURST_PERF each burst lists its long pauses
// with the time they ended, and with VELM_GC_LOG the long history's paging lists its frames over
// 100 ms likewise, to set them beside the collections (bench/side-by-side/pausesBesideCollections.mjs).
// With VELM_GROUP_TRACE=1 each open prints its frames and the shell commands it sent, and the
// paging prints each long frame with the page it fell in (before that page's rows, or with them)
// and the wall-clock time it ended (the paging's `perf record` stamps its samples on the same
// clock), and what changed outside the side bar's list while it paged (nodes, attributes, scrolls); each
// open prints the time its page process's main thread ran.
import { spawn } from 'node:child_process';
import { closeSync, openSync, readFileSync, readdirSync, mkdtempSync, rmSync, statSync, writeFileSync, writeSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { startWindowManager } from '../../web/e2e-desktop/windowManager.ts';
import { describeTraffic, measureTraffic, startPeer, trafficGrowth } from './traffic.mjs';
import { buildPage, disableCaptcha, freePort, portIsFree, startStandIn, stopStandIn } from '../support.mjs';
import { measureTyping, printTyping, printTypingAlone } from './typing.mjs';
import { measureBursts, printBursts } from './burst.mjs';
import { FIRST_ROWS_SCRIPT, LONG_HISTORY, OPEN_CONVERSATION_SCRIPT, PAGE_HISTORY_SCRIPT, printScale, SCALE_CONVERSATIONS } from './scale.mjs';

const ROOT = resolve(import.meta.dirname, '../..');
const BUILD = resolve(ROOT, process.argv[2] ?? 'build');
const SOAK_ONLY = process.argv.includes('--soak-only');
const TRAFFIC_ONLY = process.argv.includes('--traffic-only');
const REST_ONLY = process.argv.includes('--rest-only');
const START_ONLY = process.argv.includes('--start-only');
const START_PAIRS = Number(process.env.VELM_START_PAIRS ?? 7);
const TRAFFIC_SECONDS = Number(process.argv[process.argv.indexOf('--traffic-seconds') + 1] ?? 0) || Number(process.env.VELM_TRAFFIC_SECONDS ?? 0) || 600;
const GROUP_ONLY = process.argv.includes('--group-only');
const TYPING_ONLY = process.argv.includes('--typing-only');
const SCALE_ONLY = process.argv.includes('--scale-only');
// With `--scale-only`: the sign-in at each conversation count alone, without the long history.
const FIRST_ROWS_ONLY = process.argv.includes('--first-rows-only');
// With `--scale-only`: the long history alone, without the sign-ins at each conversation count.
const HISTORY_ONLY = process.argv.includes('--history-only');
const BURST_ONLY = process.argv.includes('--burst-only');
// Where the Chromium host writes the page's CPU profile of the soak (a .cpuprofile), if set.
const SOAK_PROFILE = process.env.VELM_SOAK_PROFILE;
const PAGING_PROFILE = process.env.VELM_PAGING_PROFILE;
// Where each host's page process is recorded with `perf record` over the large group's later opens (<prefix>-<host>.data), if set.
const OPEN_PROFILE = process.env.VELM_OPEN_PROFILE;
// Where the Chromium host writes the timeline trace of the large group's third open (trace events as JSON), if set.
const OPEN_TRACE = process.env.VELM_OPEN_TRACE;
// Where the Chromium host writes the page's CPU profile of each open of the large group (<prefix>-<open>.cpuprofile), if set.
const OPEN_CPU_PROFILE = process.env.VELM_OPEN_CPU_PROFILE;
const HISTORY_PROFILE = process.env.VELM_HISTORY_PROFILE;
// Where our hosts' web processes log each script heap collection (<prefix>-<host>.log), if set.
const GC_LOG = process.env.VELM_GC_LOG;
// Where the Chromium host writes the page's CPU profile of the bursts (a .cpuprofile), if set.
const BURST_PROFILE = process.env.VELM_BURST_PROFILE;
// Where the Chromium host writes the page's timeline trace of the bursts (trace events as JSON), if set.
const BURST_TRACE = process.env.VELM_BURST_TRACE;
const BURST_PERF = process.env.VELM_BURST_PERF;
const GROUP_TRACE = process.env.VELM_GROUP_TRACE === '1';
const SIGN_IN_TRACE = Boolean(process.env.VELM_SIGNIN_TRACE);
const SIGN_IN_PROFILE = process.env.VELM_SIGNIN_PROFILE;
// How many times `--scale-only` signs each host in at each conversation count (the hosts taking turns).
const FIRST_ROWS_ROUNDS = Math.max(1, Number(process.env.VELM_FIRST_ROWS_ROUNDS ?? 1) || 1);
// Where the Chromium host writes the page's CPU profile of each timed sign-in (<path>-<count>.cpuprofile), if set.
const SIGN_IN_CPU_PROFILE = process.env.VELM_SIGNIN_CPU_PROFILE;
const HOST_NAMES = ['ours', 'chromium', 'composited'];
const NAMED_HOSTS = HOST_NAMES.filter((name) => process.argv.slice(3).includes(name));
const SOAK_HOSTS = NAMED_HOSTS.length > 0 ? NAMED_HOSTS : HOST_NAMES;
const DRIVER = join(BUILD, 'src/shell/gtk/tests/velm_desktop_driver');
const WEBKIT_FLOOR = join(BUILD, 'src/shell/gtk/tests/velm_webkit_floor');
const TYPIST = join(BUILD, 'src/shell/gtk/tests/velm_key_typist');
const FLOOR_RUNS = 3;
// The stand-in admits this origin (the one `make run` serves the browser build on).
const PAGE_PORT = 4173;
const WINDOW = { width: 320, height: 530 };
const MAIN_WINDOW = { width: 1280, height: 820 };
const SEEDED_CONVERSATIONS = 200;
const SOAK_CONVERSATIONS = 50;
const SOAK_ROUNDS = 3;
// The stand-in's large group (its seed scale "groupMembers"), listed after the soak's conversations.
const LARGE_GROUP = { conversationId: 'GROUPvelm-scale-group', members: 3000 };
const LARGE_GROUP_OPENS = 5;
const SIGNED_IN_IDLE_S = 30;
const IDLE_FIRST_S = 30;
const IDLE_LAST_S = 90;
const CPU_WINDOW_S = 30;
const ROUND_TRIPS = 2000;
const MARK = 'velm:sign-in-form-shown';
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.png': 'image/png', '.svg': 'image/svg+xml', '.mp3': 'audio/mpeg' };
const TICKS_PER_SECOND = 100;
// The side bar's frames while it pages, on an idle machine.
const FRAME_TARGET_MS = 16.7;
/** The machine's load averages as uptime gives them, printed beside the figures taken under them. */
const loadNow = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Process groups this run started: ended with it, also when it is interrupted.
const groups = new Set();
function ownGroup(child) {
  groups.add(child.pid);
  child.once('exit', () => groups.delete(child.pid));
  return child;
}
/**
 * Resolves once no process of the group that `pid` leads is left. A program's web and network
 * processes end after it does; the next start, measured, should not share the machine with them.
 */
async function groupGone(pid) {
  for (let waited = 0; waited < 5000; waited += 10) {
    try {
      process.kill(-pid, 0);
    } catch {
      return;
    }
    await sleep(10);
  }
}
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, () => {
    for (const pid of groups) {
      try {
        process.kill(-pid, 'SIGKILL');
      } catch {}
    }
    process.exit(130);
  });
}

// ---- the process tree, read from /proc

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return -1;
  }
}

function treeOf(root) {
  const all = readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number);
  const tree = [root];
  for (let index = 0; index < tree.length; index += 1) {
    for (const pid of all) if (parentOf(pid) === tree[index]) tree.push(pid);
  }
  return tree;
}

/** Fields of a process's memory roll-up, in KiB, summed. */
function rollupKib(pid, fields) {
  try {
    const rows = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').split('\n');
    return fields.reduce((sum, field) => sum + Number(rows.find((row) => row.startsWith(`${field}:`))?.split(/\s+/)[1] ?? 0), 0);
  } catch {
    return 0;
  }
}

function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return String(pid);
  }
}

function cpuSeconds(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND;
  } catch {
    return 0;
  }
}

const treePssMb = (root) => treeOf(root).reduce((sum, pid) => sum + rollupKib(pid, ['Pss']), 0) / 1024;
// What the tree alone holds: unlike PSS, it does not move when other processes map the same libraries.
const treeUssMb = (root) => treeOf(root).reduce((sum, pid) => sum + rollupKib(pid, ['Private_Clean', 'Private_Dirty']), 0) / 1024;
// Beside PSS and USS, the anonymous memory of each process: what it allocated itself (heaps, the
// script engine, caches), which does not move as it touches more pages of the libraries, or as
// other programs map them or let them go.
const memoryOf = (pid) => {
  const anonymousByProcess = {};
  for (const member of treeOf(pid)) {
    const name = processName(member);
    anonymousByProcess[name] = (anonymousByProcess[name] ?? 0) + rollupKib(member, ['Anonymous']) / 1024;
  }
  const anonymous = Object.values(anonymousByProcess).reduce((sum, mb) => sum + mb, 0);
  return { pss: treePssMb(pid), uss: treeUssMb(pid), anonymous, anonymousByProcess };
};
const treeCpu = (root) => treeOf(root).reduce((sum, pid) => sum + cpuSeconds(pid), 0);

/** CPU seconds of the threads of the tree that carry this name. */
function namedThreadsCpu(root, threadName) {
  let sum = 0;
  for (const pid of treeOf(root)) {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {}
    for (const tid of tasks) {
      try {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        if (stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) !== threadName) continue;
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        sum += (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND;
      } catch {}
    }
  }
  return sum;
}
/**
 * The process of the tree that runs the page: WebKit's web process, or Chromium's renderer (of
 * several, the one that has run longest).
 */
function pageProcessOf(root) {
  const pages = treeOf(root).filter((pid) => {
    try {
      const commandLine = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      return processName(pid) === 'WebKitWebProces' || (commandLine.includes('--type=renderer') && !commandLine.includes('--extension-process'));
    } catch {
      return false;
    }
  });
  return pages.sort((a, b) => mainThreadMs(b) - mainThreadMs(a))[0] ?? -1;
}

/** Milliseconds a process's main thread has run, from the scheduler's count in nanoseconds. */
function mainThreadMs(pid) {
  try {
    return Number(readFileSync(`/proc/${pid}/schedstat`, 'utf8').split(' ')[0]) / 1e6;
  } catch {
    return 0;
  }
}

// The compiler threads of WebKit's JavaScriptCore, which optimise the page's hot code.
const JSC_COMPILER_THREAD = 'JITWorker';

async function cpuCoresOver(root, seconds) {
  const before = treeCpu(root);
  await sleep(seconds * 1000);
  return (treeCpu(root) - before) / seconds;
}

// ---- the two hosts of the page

function serveDist(distDir) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    let file = join(distDir, path);
    if (!file.startsWith(distDir) || !statSync(file, { throwIfNoEntry: false })?.isFile()) file = join(distDir, 'index.html');
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((done, fail) => {
    server.once('error', () => fail(new Error(`port ${PAGE_PORT} is taken (is \`make run\` serving the browser build?)`)));
    server.listen(PAGE_PORT, '127.0.0.1', () => done(server));
  });
}

function freshHome(name) {
  const home = mkdtempSync(join(tmpdir(), `velm-side-by-side-${name}-`));
  return {
    home,
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, 'config'), XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache') },
  };
}

/**
 * The desktop program (its driver build, which serves a built folder and runs page scripts on order).
 * `composited` forces WebKit's composited path, the one the shell picks where a render node exists
 * (here drawn by llvmpipe), beside the software path it picks on this machine. With `scriptHeap`
 * the web process's script engine logs each collection, and `heapFigures()` answers what the
 * last one left alive: the page offers no figure of its heap, and no collection on order.
 */
async function startOurs(distDir, { composited = false, scriptHeap = false } = {}) {
  const { home, env: plain } = freshHome(composited ? 'composited' : 'ours');
  const logsCollections = scriptHeap || GC_LOG !== undefined;
  const env = { ...plain, ...(composited ? { WEBKIT_FORCE_COMPOSITING_MODE: '1' } : {}), ...(logsCollections ? { JSC_logGC: '1' } : {}) };
  const startedAt = Date.now();
  const child = ownGroup(spawn(DRIVER, ['--dist', distDir], { env, stdio: ['pipe', 'pipe', logsCollections ? 'pipe' : 'ignore'], detached: true }));
  const collections = scriptHeap ? watchCollections(child.stderr) : null;
  if (GC_LOG) stampLines(child.stderr, `${GC_LOG}-${composited ? 'composited' : 'ours'}.log`);
  const waiting = new Map();
  let nextId = 1;
  let buffered = '';
  child.stdout.on('data', (chunk) => {
    buffered += chunk;
    let end;
    while ((end = buffered.indexOf('\n')) >= 0) {
      const line = buffered.slice(0, end);
      buffered = buffered.slice(end + 1);
      if (!line.startsWith('@driver ')) continue;
      const answer = JSON.parse(line.slice(8));
      const pending = waiting.get(answer.id);
      if (!pending) continue;
      waiting.delete(answer.id);
      if (answer.ok) pending.done(answer.value);
      else pending.fail(new Error(answer.error));
    }
  });
  const evaluate = (body) =>
    new Promise((done, fail) => {
      const id = nextId++;
      waiting.set(id, { done, fail });
      child.stdin.write(`${JSON.stringify({ id, op: 'eval', window: 'main', body })}\n`);
    });
  return {
    name: composited ? 'composited' : 'ours',
    pid: child.pid,
    startedAt,
    evaluate: (body) => evaluate(body).then((value) => (value === null ? null : JSON.parse(value))),
    hide: () => evaluate("await window.__VELM_SHELL__.invoke('plugin:window|hide', { label: 'main' }); return 'null';"),
    focusWindow: () => evaluate("await window.__VELM_SHELL__.invoke('plugin:window|set_focus', { label: 'main' }); return 'null';"),
    ...(collections && { heapFigures: async () => ({ jsHeapMb: collections.liveKib() / 1024, afterCollection: true }) }),
    showMainWindowSize: async () => {},
    async stop() {
      const ended = new Promise((done) => child.once('exit', done));
      child.stdin.end();
      process.kill(-child.pid, 'SIGTERM');
      await ended;
      await groupGone(child.pid);
      rmSync(home, { recursive: true, force: true });
    },
  };
}

/**
 * The script engine's log of its collections (JSC_logGC=1), one line each, ending
 * "=> <live>kb, p=…": `liveKib()` answers what the last one left.
 */
function watchCollections(stream) {
  let live = 0;
  onWholeLines(stream, (lines) => {
    for (const line of lines) {
      const left = /=> (\d+)kb, p=/.exec(line);
      if (left) live = Number(left[1]);
    }
  });
  return { liveKib: () => live };
}

/** Hands each run of whole lines a text stream brings to `handle`, keeping a cut line for the next chunk. */
function onWholeLines(stream, handle) {
  let buffered = '';
  stream.setEncoding('utf8');
  stream.on('data', (chunk) => {
    buffered += chunk;
    const lines = buffered.split('\n');
    buffered = lines.pop();
    if (lines.length > 0) handle(lines);
  });
}

/**
 * Copies a process's standard error to a file, each line after the time it came (milliseconds
 * since the epoch, the clock the page's Date.now() reads), so that a collection can be set beside
 * the frames it fell in.
 */
function stampLines(stream, path) {
  const file = openSync(path, 'a');
  onWholeLines(stream, (lines) => writeSync(file, lines.map((line) => `${Date.now()} ${line}\n`).join('')));
  stream.once('end', () => closeSync(file));
}

async function startChromium(url) {
  const { home } = freshHome('chromium');
  const debugPort = await freePort();
  const startedAt = Date.now();
  const child = ownGroup(spawn(
    '/usr/bin/chromium',
    [
      '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', `--user-data-dir=${home}`, `--window-size=${WINDOW.width},${WINDOW.height}`,
      `--remote-debugging-port=${debugPort}`, `--app=${url}`,
    ],
    { stdio: 'ignore', detached: true },
  ));
  let browser;
  for (let attempt = 0; !browser; attempt += 1) {
    try {
      browser = await chromium.connectOverCDP(`http://127.0.0.1:${debugPort}`);
    } catch (error) {
      if (attempt > 100) throw error;
      await sleep(100);
    }
  }
  let page;
  while (!(page = browser.contexts().flatMap((context) => context.pages()).find((candidate) => candidate.url().startsWith(url)))) await sleep(50);
  const session = await page.context().newCDPSession(page);
  await session.send('Performance.enable');
  return {
    name: 'chromium',
    pid: child.pid,
    startedAt,
    evaluate: (body) => page.evaluate(`(async () => { ${body} })()`).then((value) => (value === null ? null : JSON.parse(value))),
    paintedAreaDuring: (work) => paintedAreaDuring(session, work),
    async profileDuring(work, path) {
      await session.send('Profiler.enable');
      await session.send('Profiler.setSamplingInterval', { interval: 200 });
      await session.send('Profiler.start');
      const result = await work();
      const { profile } = await session.send('Profiler.stop');
      writeFileSync(path, JSON.stringify(profile));
      return result;
    },
    async traceDuring(work, path) {
      const events = [];
      const collect = ({ value }) => events.push(...value);
      session.on('Tracing.dataCollected', collect);
      await session.send('Tracing.start', { categories: 'devtools.timeline,disabled-by-default-devtools.timeline,v8,blink.user_timing', transferMode: 'ReportEvents' });
      const result = await work();
      const complete = new Promise((done) => session.once('Tracing.tracingComplete', done));
      await session.send('Tracing.end');
      await complete;
      session.off('Tracing.dataCollected', collect);
      writeFileSync(path, JSON.stringify(events));
      return result;
    },
    async heapFigures() {
      const { metrics } = await session.send('Performance.getMetrics');
      const metric = (name) => metrics.find((entry) => entry.name === name)?.value ?? 0;
      return { jsHeapMb: metric('JSHeapUsedSize') / 2 ** 20, listeners: metric('JSEventListeners') };
    },
    collectGarbage: () => session.send('HeapProfiler.collectGarbage'),
    async writeHeapSnapshot(path) {
      const chunks = [];
      const collect = ({ chunk }) => chunks.push(chunk);
      session.on('HeapProfiler.addHeapSnapshotChunk', collect);
      await session.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
      session.off('HeapProfiler.addHeapSnapshotChunk', collect);
      writeFileSync(path, chunks.join(''));
    },
    focusWindow: () => page.bringToFront(),
    async hide() {
      const { windowId } = await session.send('Browser.getWindowForTarget');
      await session.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'minimized' } });
    },
    // Our program sizes its main window after sign-in itself; an --app window keeps its first size.
    async showMainWindowSize() {
      const { windowId } = await session.send('Browser.getWindowForTarget');
      await session.send('Browser.setWindowBounds', { windowId, bounds: { ...MAIN_WINDOW } });
    },
    async stop() {
      await browser.close().catch(() => {});
      const ended = new Promise((done) => child.once('exit', done));
      process.kill(-child.pid, 'SIGTERM');
      await ended;
      await groupGone(child.pid);
      rmSync(home, { recursive: true, force: true });
    },
  };
}

/**
 * WebKitGTK alone from a fresh data folder: process start to the first paint of a one-line page,
 * the median of a few starts. No program on WebKitGTK shows its first page sooner here.
 */
async function webkitFloorMs(runs = FLOOR_RUNS) {
  const times = [];
  for (let run = 0; run < runs; run += 1) {
    const { home, env } = freshHome('floor');
    const startedAt = Date.now();
    const child = ownGroup(spawn(WEBKIT_FLOOR, [], { env, stdio: ['ignore', 'pipe', 'ignore'], detached: true }));
    let printed = '';
    child.stdout.on('data', (chunk) => (printed += chunk));
    await new Promise((done) => child.once('exit', done));
    await groupGone(child.pid);
    rmSync(home, { recursive: true, force: true });
    const { firstContentfulPaint, navigationStart } = JSON.parse(printed);
    times.push({ paint: firstContentfulPaint - startedAt, navigation: navigationStart - startedAt });
  }
  return times.sort((a, b) => a.paint - b.paint)[Math.floor(times.length / 2)];
}

// ---- the figures of one host

// The page draws its splash before any of its scripts has run, so its first contentful paint is the splash.
const FORM_SHOWN_AT = `const mark = performance.getEntriesByName('${MARK}')[0];
const paint = performance.getEntriesByName('first-contentful-paint')[0];
return JSON.stringify(mark ? { form: performance.timeOrigin + mark.startTime, splash: paint ? performance.timeOrigin + paint.startTime : null, navigation: performance.timeOrigin } : null);`;
const SPLASH_TARGET_MS = 300;
// The form's target: the page's minimum splash and this much more.
const MIN_SPLASH_MS = 1200;
const FORM_TARGET_MS = MIN_SPLASH_MS + 300;

function roundTripsScript(serverUrl, withInvoke) {
  return `
const percentile = (times, share) => times.sort((a, b) => a - b)[Math.min(times.length - 1, Math.floor(times.length * share))];
async function measure(call) {
  const times = [];
  const began = performance.now();
  for (let round = 0; round < ${ROUND_TRIPS}; round += 1) {
    const started = performance.now();
    await call();
    times.push(performance.now() - started);
  }
  // Pages may coarsen their clock to whole milliseconds: the mean over every round is exact.
  return { mean: (performance.now() - began) / ${ROUND_TRIPS}, p50: percentile(times, 0.5), p99: percentile(times, 0.99) };
}
const fetchFigures = await measure(() => fetch('${serverUrl}/health').then((answer) => answer.arrayBuffer()));
const invokeFigures = ${withInvoke} ? await measure(() => window.__VELM_SHELL__.invoke('plugin:app|version', {})) : null;
return JSON.stringify({ fetch: fetchFigures, invoke: invokeFigures });`;
}

async function measureHost(host, serverUrl) {
  console.log(`  measuring ${host.name} (about ${IDLE_LAST_S + CPU_WINDOW_S + 10} s)…`);
  let shown = null;
  while (shown === null) {
    shown = await host.evaluate(FORM_SHOWN_AT).catch(() => null);
    if (shown === null) await sleep(100);
  }
  const figures = { startupMs: shown.form - host.startedAt, splashMs: (shown.splash ?? Number.NaN) - host.startedAt };
  console.log(`    splash painted after ${figures.splashMs.toFixed(0)} ms, sign-in form shown after ${figures.startupMs.toFixed(0)} ms`);
  const idleSince = Date.now();
  const untilIdle = (seconds) => sleep(Math.max(0, idleSince + seconds * 1000 - Date.now()));
  await untilIdle(IDLE_FIRST_S);
  figures.pss30 = treePssMb(host.pid);
  figures.cpuShown = await cpuCoresOver(host.pid, CPU_WINDOW_S);
  await untilIdle(IDLE_LAST_S);
  figures.pss90 = treePssMb(host.pid);
  await host.hide();
  await sleep(3000);
  figures.cpuHidden = await cpuCoresOver(host.pid, CPU_WINDOW_S);
  figures.roundTrips = await host.evaluate(roundTripsScript(serverUrl, host.name === 'ours'));
  return figures;
}

// ---- signed in: the main window at rest, then the soak

/** Polls a page expression until it holds (the page may be replaced between two polls). */
async function waitUntil(host, expression, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await host.evaluate(`return JSON.stringify(Boolean(${expression}));`).catch(() => false))) {
    if (Date.now() > deadline) {
      const shown = await host.evaluate(`return JSON.stringify(document.body.innerText.slice(0, 400));`).catch(() => '(page unreachable)');
      throw new Error(`${host.name}: timed out waiting for ${expression}; the page shows: ${shown}`);
    }
    await sleep(100);
  }
}

const FILL_FORM = `
const fill = (selector, value) => {
  const input = document.querySelector(selector);
  input.focus();
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  input.dispatchEvent(new Event('change', { bubbles: true }));
};
fill('input[placeholder="Velm · ID / 手机号"]', 'alice');
fill('input[placeholder="密码"]', 'Alice#2025');
return 'null';`;

const AGREE_BUTTON = `[...document.querySelectorAll('.protocol-confirm-modal button, .protocol-confirm-modal span, .protocol-confirm-modal div')].find((node) => node.textContent.trim() === '同意并继续')`;

/**
 * Opens the conversation of the row at `index` and resolves once its messages are in view. The
 * list renders only the rows near its scroll position, so the row is scrolled into the window first.
 */
const openConversationScript = (index) => `
const scroller = document.querySelector('.conversation-list-scroll');
const rowsBox = document.querySelector('.conversation-list-rows');
const placed = () => [...document.querySelectorAll('.conversation-row')];
const top = (row) => row.getBoundingClientRect().top - rowsBox.getBoundingClientRect().top;
const shown = placed();
if (!scroller || !rowsBox || shown.length < 2) return JSON.stringify(false);
const pitch = top(shown[1]) - top(shown[0]);
scroller.scrollTop = ${index} * pitch;
scroller.dispatchEvent(new Event('scroll'));
const deadline = Date.now() + 30000;
let row;
while (!(row = placed().find((candidate) => Math.abs(top(candidate) - ${index} * pitch) < pitch / 2))) {
  if (Date.now() > deadline) return JSON.stringify(false);
  await new Promise((done) => setTimeout(done, 20));
}
row.click();
const id = row.dataset.conversationId;
while (Date.now() < deadline) {
  if (document.querySelector('.conversation-row.active, .conversation-row[aria-selected="true"]')?.dataset.conversationId === id
      && document.querySelector('.message-row')) break;
  await new Promise((done) => setTimeout(done, 20));
}
return JSON.stringify(true);`;

/**
 * The area Chromium paints while `work` runs, in window areas, from the Paint events of a timeline
 * trace: what an open invalidates, which WebKit's software path then fills pixel by pixel too.
 */
async function paintedAreaDuring(session, work) {
  const paints = [];
  const invalidations = new Map();
  const collect = ({ value }) => {
    for (const event of value) {
      if (event.name === 'Paint' && event.args?.data?.clip) paints.push(event.args.data);
      if (process.env.VELM_PAINT_NODES && event.name.endsWith('InvalidationTracking')) {
        const data = event.args?.data ?? {};
        const key = `${event.name} ${data.nodeName ?? ''} ${data.reason ?? data.invalidationSet ?? ''}`.slice(0, 160);
        invalidations.set(key, (invalidations.get(key) ?? 0) + 1);
      }
    }
  };
  session.on('Tracing.dataCollected', collect);
  const categories = process.env.VELM_PAINT_NODES ? 'devtools.timeline,disabled-by-default-devtools.timeline.invalidationTracking' : 'devtools.timeline';
  await session.send('Tracing.start', { categories, transferMode: 'ReportEvents' });
  const result = await work();
  const done = new Promise((resolve) => session.once('Tracing.tracingComplete', resolve));
  await session.send('Tracing.end');
  await done;
  session.off('Tracing.dataCollected', collect);
  // A clip is a quad, x and y of its four corners; the layers here are not transformed.
  const area = (quad) => (Math.max(quad[0], quad[2], quad[4], quad[6]) - Math.min(quad[0], quad[2], quad[4], quad[6])) * (Math.max(quad[1], quad[3], quad[5], quad[7]) - Math.min(quad[1], quad[3], quad[5], quad[7]));
  const windowArea = MAIN_WINDOW.width * MAIN_WINDOW.height;
  // A layer's clip can be unbounded (a scroller's whole content); on screen it is a window at most.
  const shown = (paint) => Math.min(area(paint.clip), windowArea);
  const whole = paints.filter((paint) => shown(paint) >= 0.9 * windowArea);
  if (process.env.VELM_PAINT_NODES) {
    for (const [key, count] of [...invalidations].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(`  ${count} ${key}`);
    const nodes = new Map();
    for (const paint of whole) nodes.set(paint.nodeId, (nodes.get(paint.nodeId) ?? 0) + 1);
    for (const [nodeId, count] of nodes) {
      const described = await session.send('DOM.describeNode', { backendNodeId: nodeId }).catch(() => null);
      console.log(`  whole-window paints by ${described ? `${described.node.nodeName}.${(described.node.attributes ?? []).join(' ')}` : nodeId}: ${count}`);
    }
  }
  return { result, windowAreas: paints.reduce((sum, paint) => sum + shown(paint), 0) / windowArea, wholeWindow: whole.length };
}

const PAINT_PROBE_OPENS = 20;

/** Paint per conversation open in Chromium, over opens of conversations the soak has not reached. */
async function paintPerOpen(host) {
  const { windowAreas, wholeWindow } = await host.paintedAreaDuring(async () => {
    for (let index = 0; index < PAINT_PROBE_OPENS; index += 1) await host.evaluate(openConversationScript(SOAK_CONVERSATIONS + index));
  });
  return { paintedWindowsPerOpen: windowAreas / PAINT_PROBE_OPENS, wholeWindowPaintsPerOpen: wholeWindow / PAINT_PROBE_OPENS };
}

async function signIn(host) {
  console.log(`  signing ${host.name} in with ${SEEDED_CONVERSATIONS} conversations seeded…`);
  await waitUntil(host, `document.querySelector('.login-submit') && !document.querySelector('.splash-overlay')`);
  await host.evaluate(FILL_FORM);
  // The button is enabled once the view has taken in the typed values.
  await waitUntil(host, `!document.querySelector('.login-submit').disabled`);
  await host.evaluate(`document.querySelector('.login-submit').click(); return 'null';`);
  await waitUntil(host, AGREE_BUTTON);
  await host.evaluate(`${AGREE_BUTTON}.click(); return 'null';`);
  await waitUntil(host, `document.querySelector('[data-view="home"]') && !document.querySelector('.home-entering-overlay')`);
  await host.showMainWindowSize();
  // The background sync loads the newest messages of every listed conversation; then the list rests.
  await waitUntil(host, `document.querySelector('.conversation-row') && document.querySelector('.conversation-list-title:not(.syncing)')`, 300_000);
}

const typingOf = (host) => measureTyping(host, { typist: TYPIST, waitUntil, openConversation: openConversationScript, pids: () => treeOf(host.pid), cpuSeconds: () => treeCpu(host.pid) });

async function measureSignedIn(host) {
  await signIn(host);
  await sleep((SOAK_ONLY ? 5 : SIGNED_IN_IDLE_S) * 1000);
  const figures = { pssSignedIn: treePssMb(host.pid), cpuSignedIn: SOAK_ONLY ? 0 : await cpuCoresOver(host.pid, CPU_WINDOW_S) };
  figures.pssBeforeSoak = treePssMb(host.pid);
  figures.ussBeforeSoak = treeUssMb(host.pid);
  const soakStarted = Date.now();
  const cpuBeforeSoak = treeCpu(host.pid);
  const compilerCpuBeforeSoak = namedThreadsCpu(host.pid, JSC_COMPILER_THREAD);
  let opened = 0;
  const openMs = [];
  // Growth that goes on round after round is kept garbage or a leak; growth in the first round alone is caches.
  figures.pssAfterRounds = [];
  // The first round opens each conversation for the first time (its history loaded, its unread
  // count cleared, the page's code still cold); the later rounds open them again.
  figures.cpuOfRounds = [];
  const soak = async () => {
    for (let round = 0; round < SOAK_ROUNDS; round += 1) {
      for (let index = 0; index < SOAK_CONVERSATIONS; index += 1) {
        const started = performance.now();
        if (await host.evaluate(openConversationScript(index))) opened += 1;
        openMs.push(performance.now() - started);
      }
      figures.pssAfterRounds.push(treePssMb(host.pid));
      figures.cpuOfRounds.push(treeCpu(host.pid) - cpuBeforeSoak - figures.cpuOfRounds.reduce((sum, cpu) => sum + cpu, 0));
    }
  };
  if (SOAK_PROFILE && host.profileDuring) await host.profileDuring(soak, SOAK_PROFILE);
  else await soak();
  figures.soakSeconds = (Date.now() - soakStarted) / 1000;
  figures.soakCpuSeconds = treeCpu(host.pid) - cpuBeforeSoak;
  figures.soakCompilerCpuSeconds = namedThreadsCpu(host.pid, JSC_COMPILER_THREAD) - compilerCpuBeforeSoak;
  figures.soakOpened = opened;
  figures.openMedianMs = openMs.sort((a, b) => a - b)[Math.floor(openMs.length / 2)];
  if (host.paintedAreaDuring) Object.assign(figures, await paintPerOpen(host));
  await sleep(10_000);
  figures.pssAfterSoak = treePssMb(host.pid);
  figures.ussAfterSoak = treeUssMb(host.pid);
  return figures;
}


// ---- the large group: its open and its side bar

const FRAME_JS = 'const frame = () => new Promise((done) => requestAnimationFrame(done));';

/**
 * Brings the large group's row into the conversation list, clicks it and answers the milliseconds
 * until a frame after its first message row was painted.
 */
const openLargeGroupScript = `${FRAME_JS}
const scroller = document.querySelector('.conversation-list-scroll');
const find = () => document.querySelector('.conversation-row[data-conversation-id="${LARGE_GROUP.conversationId}"]');
let row = null;
for (let top = scroller.scrollHeight; !row && top >= 0; top -= scroller.clientHeight) {
  scroller.scrollTop = top;
  scroller.dispatchEvent(new Event('scroll'));
  for (let waited = 0; waited < 5 && !(row = find()); waited += 1) await frame();
}
if (!row) return JSON.stringify(null);
await frame();
const frames = [];
// The shell's commands, as the page's bridge asks for them (the shell object itself is frozen).
const commands = [];
const noteCommand = (event) => {
  try {
    commands.push(JSON.parse(String(event.detail)).cmd + '@' + Math.round(performance.now() - started));
  } catch {}
};
const started = performance.now();
document.addEventListener('velm-shell-invoke', noteCommand);
// The first task queued after the click: when it runs, the click's work, the microtasks it queued
// and the tasks queued before it are done (a frame may come first).
let scriptMs = null;
const afterScript = new MessageChannel();
afterScript.port1.onmessage = () => (scriptMs = Math.round(performance.now() - started));
row.click();
afterScript.port2.postMessage(null);
const deadline = started + 30000;
while (!document.querySelector('.home-center-slot[data-conversation-id="${LARGE_GROUP.conversationId}"] .message-row')) {
  if (performance.now() > deadline) return JSON.stringify(null);
  frames.push(Math.round((await frame()) - started));
}
frames.push(Math.round((await frame()) - started));
document.removeEventListener('velm-shell-invoke', noteCommand);
afterScript.port1.close();
return JSON.stringify({ ms: performance.now() - started, frames, commands, scriptMs });`;

/**
 * Pages the open group's side bar through every member as a user scrolling to its end would (a
 * scroll at most once a frame), and answers the time it took, the frames waited and their gaps.
 */
const pageLargeGroupScript = `${FRAME_JS}
const deadline = performance.now() + 120000;
let body;
while (!(body = document.querySelector('.group-sidebar-body')) || !body.querySelector('.group-sidebar-member')) {
  if (performance.now() > deadline) return JSON.stringify(null);
  await frame();
}
const gaps = (stamps) => stamps.slice(1).map((stamp, index) => stamp - stamps[index]).sort((a, b) => a - b);
const resting = [];
for (let index = 0; index <= 20; index += 1) resting.push(await frame());
const frameMs = gaps(resting)[10];
const allLoaded = () => document.querySelector('.group-sidebar-status')?.textContent === '已加载全部成员';
// What changes outside the side bar while it pages: any of it widens the area each frame repaints.
const outside = new Map();
const describe = (node) => {
  const element = node instanceof Element ? node : node.parentElement;
  return element ? element.tagName.toLowerCase() + (element.className && typeof element.className === 'string' ? '.' + element.className.trim().split(/\s+/).join('.') : '') : String(node);
};
const watcher = new MutationObserver((records) => {
  for (const record of records) {
    const element = record.target instanceof Element ? record.target : record.target.parentElement;
    if (element?.closest('.group-sidebar-body')) continue;
    const key = record.type + (record.attributeName ? '[' + record.attributeName + ']' : '') + ' ' + describe(record.target);
    outside.set(key, (outside.get(key) ?? 0) + 1);
  }
});
// Watched only when traced: the watching is work of the page's own thread, in the frames it times.
const tracing = ${GROUP_TRACE};
if (tracing) watcher.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
const noteScroll = (event) => {
  const target = event.target;
  if (target instanceof Element && target.closest('.group-sidebar-body')) return;
  const key = 'scroll ' + describe(target === document ? document.documentElement : target);
  outside.set(key, (outside.get(key) ?? 0) + 1);
};
if (tracing) document.addEventListener('scroll', noteScroll, true);
const stamps = [await frame()];
// Where each frame fell: the page being asked for, and whether its rows had come in.
const places = [];
const started = performance.now();
let pages = 0;
while (!allLoaded()) {
  if (performance.now() > deadline) return JSON.stringify(null);
  const before = body.scrollHeight;
  body.scrollTop = body.scrollHeight;
  while (body.scrollHeight === before && !allLoaded()) {
    stamps.push(await frame());
    places.push(pages + (body.scrollHeight === before ? ' before its rows' : ' with its rows'));
  }
  pages += 1;
}
const pageAllMs = performance.now() - started;
watcher.disconnect();
document.removeEventListener('scroll', noteScroll, true);
const sorted = gaps(stamps);
const long = places.flatMap((place, index) => {
  const gap = stamps[index + 1] - stamps[index];
  // The frame's end on the wall clock, to match it with the collection log's stamps.
  return gap > 1.5 * frameMs ? [gap.toFixed(0) + ' ms at page ' + place + ' (ended ' + Math.round(performance.timeOrigin + stamps[index + 1]) + ')'] : [];
});
return JSON.stringify({
  pageAllMs, pages, frames: stamps.length - 1, frameMs,
  medianGap: sorted[Math.floor(sorted.length / 2)], maxGap: sorted[sorted.length - 1],
  longFrames: sorted.filter((gap) => gap > 1.5 * frameMs).length,
  rows: document.querySelectorAll('.group-sidebar-member').length,
  long,
  outside: [...outside].sort((a, b) => b[1] - a[1]).slice(0, 12).map(([key, count]) => count + '× ' + key),
});`;

/** Opens the large group a few times from the first conversation, then pages its side bar. */
async function measureLargeGroup(host) {
  console.log(`  ${host.name}: opening the ${LARGE_GROUP.members}-member group ${LARGE_GROUP_OPENS} times, then paging its side bar…`);
  const opens = [];
  const openProcess = pageProcessOf(host.pid);
  let openRecording = null;
  for (let round = 0; round < LARGE_GROUP_OPENS; round += 1) {
    await host.evaluate(openConversationScript(0));
    await sleep(1000);
    // The later opens alone are recorded: the first one's extra is code running for the first time.
    if (OPEN_PROFILE && round === 1) openRecording = spawn('perf', ['record', '-F', '4000', '-g', '-p', String(openProcess), '-o', `${OPEN_PROFILE}-${host.name}.data`], { stdio: 'ignore' });
    if (OPEN_PROFILE && round === 1) await sleep(500);
    const mainBefore = mainThreadMs(openProcess);
    const evaluateOpen = () => host.evaluate(openLargeGroupScript);
    const open =
      OPEN_TRACE && host.traceDuring && round === 2
        ? await host.traceDuring(evaluateOpen, OPEN_TRACE)
        : OPEN_CPU_PROFILE && host.profileDuring
          ? await host.profileDuring(evaluateOpen, `${OPEN_CPU_PROFILE}-${round + 1}.cpuprofile`)
          : await evaluateOpen();
    if (open === null) throw new Error(`${host.name}: the large group did not open`);
    const mainMs = mainThreadMs(openProcess) - mainBefore;
    if (GROUP_TRACE) console.log(`    open ${round + 1}: ${open.ms.toFixed(0)} ms (page's main thread ${mainMs.toFixed(0)} ms, its script done at ${open.scriptMs} ms), frames at ${open.frames.join(', ')} ms; shell commands: ${open.commands.join(' ') || 'none'}`);
    opens.push(open.ms);
    if (openRecording && round === LARGE_GROUP_OPENS - 1) {
      const ended = new Promise((done) => openRecording.once('exit', done));
      openRecording.kill('SIGINT');
      await ended;
    }
    await sleep(1000);
  }
  // The page's main thread runs its script, style, layout and, in WebKit's software path, its
  // painting too: its time over the frames is the work per frame, which the frame gaps hide when
  // it is short and the display's refresh paces them.
  const pageProcess = pageProcessOf(host.pid);
  const mainThreadBefore = mainThreadMs(pageProcess);
  const profiler = PAGING_PROFILE ? spawn('perf', ['record', '-k', 'CLOCK_REALTIME', '-F', '2000', '-g', '-p', String(pageProcess), '-o', `${PAGING_PROFILE}-${host.name}.data`], { stdio: 'ignore' }) : null;
  if (profiler) await sleep(500);
  const load = loadNow();
  const paging = await host.evaluate(pageLargeGroupScript);
  if (paging === null) throw new Error(`${host.name}: the side bar did not page through its members`);
  paging.mainThreadMs = mainThreadMs(pageProcess) - mainThreadBefore;
  if (GROUP_TRACE) console.log(`    long frames while paging: ${paging.long.join('; ') || 'none'}`);
  if (GROUP_TRACE) console.log(`    changes outside the side bar's list while paging: ${paging.outside.join('; ') || 'none'}`);
  if (profiler) {
    const ended = new Promise((done) => profiler.once('exit', done));
    profiler.kill('SIGINT');
    await ended;
  }
  const later = opens.slice(1).sort((a, b) => a - b);
  return { groupFirstOpenMs: opens[0], groupOpenMedianMs: later[Math.floor(later.length / 2)], groupOpens: opens, paging, load };
}

function printLargeGroup(name, figures) {
  const { paging } = figures;
  console.log(`  ${name}: large group opens ${figures.groupOpens.map((ms) => ms.toFixed(0)).join(', ')} ms; side bar paged ${paging.pages} pages in ${paging.pageAllMs.toFixed(0)} ms, ${paging.frames} frames (median ${paging.medianGap.toFixed(1)} ms, worst ${paging.maxGap.toFixed(1)} ms, ${paging.longFrames} over 1.5× the resting ${paging.frameMs.toFixed(1)} ms); the page's main thread ran ${paging.mainThreadMs.toFixed(0)} ms of it, ${(paging.mainThreadMs / paging.frames).toFixed(1)} ms a frame`);
}

// ---- the run

/** The desktop program reads its lines from the compiled runtime configuration: the stand-in must answer there. */
async function compiledLinePort() {
  const demo = JSON.parse(readFileSync(join(ROOT, 'config/runtime-config/demo.json'), 'utf8'));
  const port = Number(new URL(demo.baseUrls[0]).port);
  for (let waited = 0; !(await portIsFree(port)); waited += 1) {
    if (waited === 0) console.log(`  port ${port} is taken; waiting for it to be free…`);
    await sleep(1000);
  }
  return port;
}

const workDir = mkdtempSync(join(tmpdir(), 'velm-side-by-side-'));
const port = await compiledLinePort();
const serverUrl = `http://127.0.0.1:${port}`;
// Each host signs in to a world of its own: a host's opens mark its conversations read, and
// the host after it must find them unread as the first did.
let standIn = null;
let peer = null;
let worldsStarted = 0;
let worldUsed = false;
const STANDARD_SCALE = `conversations=${SEEDED_CONVERSATIONS},messages=40,groupMembers=${LARGE_GROUP.members}`;
async function startWorld(scale = STANDARD_SCALE) {
  await peer?.stop();
  if (standIn) await stopStandIn(standIn);
  worldsStarted += 1;
  standIn = ownGroup(await startStandIn(port, join(workDir, `data-${worldsStarted}`), scale));
  // The peer of the steady traffic signs in while the captcha still reads back.
  peer = SOAK_ONLY || GROUP_ONLY || TYPING_ONLY || scale !== STANDARD_SCALE ? null : await startPeer(serverUrl);
  await disableCaptcha(serverUrl);
  worldUsed = false;
}
async function freshWorld() {
  if (worldUsed) await startWorld();
  worldUsed = true;
}
await startWorld();
// A window manager, so that minimising takes effect as on a desktop.
const windowManager = await startWindowManager();
let pageServer;
try {
  const distDir = buildPage(workDir, serverUrl, { minify: !SOAK_PROFILE && !SIGN_IN_CPU_PROFILE && !HISTORY_PROFILE && !BURST_PROFILE && !OPEN_TRACE && !OPEN_CPU_PROFILE });
  pageServer = await serveDist(distDir);
  const starts = [(options) => startOurs(distDir, options), () => startChromium(`http://127.0.0.1:${PAGE_PORT}/`), (options) => startOurs(distDir, { ...options, composited: true })];
  if (START_ONLY) {
    const timed = ['ours', 'composited'].filter((name) => (NAMED_HOSTS.length === 0 ? name === 'ours' : NAMED_HOSTS.includes(name)));
    await startOnly(timed.map((name) => ({ name, start: starts[HOST_NAMES.indexOf(name)] })));
  } else if (REST_ONLY) {
    await restOnly(starts.filter((_, index) => SOAK_HOSTS.includes(HOST_NAMES[index])));
  } else if (TRAFFIC_ONLY) {
    await trafficOnly(starts.filter((_, index) => SOAK_HOSTS.includes(HOST_NAMES[index])));
  } else if (SOAK_ONLY) {
    await soakOnly(starts.filter((_, index) => SOAK_HOSTS.includes(HOST_NAMES[index])));
  } else if (GROUP_ONLY) {
    await largeGroupOnly(starts.filter((_, index) => SOAK_HOSTS.includes(HOST_NAMES[index])));
  } else if (TYPING_ONLY) {
    await typingOnly(starts.filter((_, index) => (NAMED_HOSTS.length > 0 ? NAMED_HOSTS : ['ours', 'chromium']).includes(HOST_NAMES[index])));
  } else if (BURST_ONLY) {
    printBursts(await burstsIn(starts.filter((_, index) => SOAK_HOSTS.includes(HOST_NAMES[index]))));
  } else if (SCALE_ONLY) {
    printScale(await measureScale(starts.filter((_, index) => SOAK_HOSTS.includes(HOST_NAMES[index]))));
  } else {
    await fullRun(starts);
  }
} finally {
  await peer?.stop();
  pageServer?.close();
  await windowManager.stop();
  if (standIn) await stopStandIn(standIn);
  rmSync(workDir, { recursive: true, force: true });
}

/** Signs `host` in and runs the steady traffic in it: answers its lines. */
async function trafficIn(host) {
  await signIn(host);
  console.log(`  ${host.name}: one text a second for ${TRAFFIC_SECONDS} s into the open conversation…`);
  // alice, whom the hosts sign in as.
  const traffic = await measureTraffic(host, peer, { aliceId: '10001', seconds: TRAFFIC_SECONDS, memory: memoryOf, cpu: treeCpu, sleep });
  return { lines: describeTraffic(host.name, traffic), growth: trafficGrowth(traffic) };
}

/** Signs each host in, in a fresh world, and runs the bursts in it: answers each host's figures. */
async function burstsIn(starts) {
  const results = {};
  await inEachHost(starts, async (host) => {
    await signIn(host);
    console.log(`  ${host.name}: a peer's bursts into the open conversation…`);
    const recorded = BURST_PERF !== undefined && host.name !== 'chromium';
    const measured = () => measureBursts(host, peer, {
      aliceId: '10001', openConversation: OPEN_CONVERSATION_SCRIPT, mainThreadMs, pageProcessOf, threadsCpu: namedThreadsCpu,
      compilerThread: JSC_COMPILER_THREAD, loadNow, sleep, waitUntil, listsPauses: (recorded || GC_LOG !== undefined) && host.name !== 'chromium',
    });
    const measure = recorded ? () => recordedDuring(measured, pageProcessOf(host.pid), `${BURST_PERF}-${host.name}.data`) : measured;
    if (BURST_TRACE && host.traceDuring) results[host.name] = await host.traceDuring(measure, BURST_TRACE);
    else results[host.name] = BURST_PROFILE && host.profileDuring ? await host.profileDuring(measure, BURST_PROFILE) : await measure();
  });
  return results;
}

/** Runs `measure` while `perf record` samples the process `pid`, stamped with the wall clock, into `file`. */
async function recordedDuring(measure, pid, file) {
  const profiler = spawn('perf', ['record', '-F', '1000', '-g', '-k', 'CLOCK_REALTIME', '-p', String(pid), '-o', file], { stdio: 'ignore' });
  try {
    return await measure();
  } finally {
    profiler.kill('SIGINT');
    await new Promise((resolve) => profiler.once('exit', resolve));
  }
}

/** Starts each host in turn, measures it and stops it, also when the measure fails. */
async function inEachHost(starts, measure, options = {}) {
  for (const start of starts) {
    await freshWorld();
    const host = await start(options);
    try {
      await measure(host);
    } finally {
      await host.stop();
    }
  }
}

async function startOnly(hosts) {
  const floor = [];
  const splash = Object.fromEntries(hosts.map(({ name }) => [name, []]));
  for (let pair = 0; pair < START_PAIRS; pair += 1) {
    floor.push(await webkitFloorMs(1));
    for (const { name, start } of hosts) {
      const host = await start();
      try {
        let shown = null;
        while (shown === null) {
          shown = await host.evaluate(FORM_SHOWN_AT).catch(() => null);
          if (shown === null) await sleep(100);
        }
        splash[name].push({ paint: shown.splash - host.startedAt, navigation: shown.navigation - host.startedAt });
      } finally {
        await host.stop();
      }
    }
  }
  const median = (times) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];
  const paints = (starts) => starts.map((entry) => entry.paint);
  const navigations = (starts) => starts.map((entry) => entry.navigation);
  const pageParts = (starts) => starts.map((entry) => entry.paint - entry.navigation);
  for (const { name } of hosts) {
    const own = splash[name];
    console.log(`  start to splash, ${START_PAIRS} pairs: ${name} ${paints(own).map((ms) => ms.toFixed(0)).join(', ')} ms; WebKitGTK alone ${paints(floor).map((ms) => ms.toFixed(0)).join(', ')} ms`);
    console.log(`  medians: ${name} ${median(paints(own)).toFixed(0)} ms, floor ${median(paints(floor)).toFixed(0)} ms, ${(median(paints(own)) / median(paints(floor))).toFixed(2)}× the floor (target ≤ 1.10×), load average ${loadNow()}`);
    console.log(`  start to the page's navigation: ${name} ${median(navigations(own)).toFixed(0)} ms, floor ${median(navigations(floor)).toFixed(0)} ms; navigation to first paint: ${name} ${median(pageParts(own)).toFixed(0)} ms, floor ${median(pageParts(floor)).toFixed(0)} ms`);
  }
}

async function restOnly(starts) {
  await inEachHost(starts, async (host) => {
    await signIn(host);
    await sleep(SIGNED_IN_IDLE_S * 1000);
    const pids = treeOf(host.pid);
    const before = pids.map(cpuSeconds);
    const cores = await cpuCoresOver(host.pid, CPU_WINDOW_S);
    // Which process of the tree spends it: the web process, the UI process or a helper.
    const byProcess = pids
      .map((pid, index) => ({ name: processName(pid), cores: (cpuSeconds(pid) - before[index]) / CPU_WINDOW_S }))
      .filter((entry) => entry.cores >= 0.001)
      .map((entry) => `${entry.name} ${entry.cores.toFixed(3)}`)
      .join(', ');
    console.log(`  ${host.name}: CPU over ${CPU_WINDOW_S} s at rest, signed in: ${cores.toFixed(3)} cores (${byProcess}); PSS ${treePssMb(host.pid).toFixed(0)} MB`);
  });
}

async function trafficOnly(starts) {
  await inEachHost(
    starts,
    async (host) => {
      for (const line of (await trafficIn(host)).lines) console.log(line);
    },
    { scriptHeap: true },
  );
}

/** The CPU of each round of the soak, and for our program the share of JavaScriptCore's compiler threads. */
function describeRoundsCpu(figures) {
  const rounds = figures.cpuOfRounds.map((cpu) => cpu.toFixed(2)).join(', ');
  return figures.soakCompilerCpuSeconds > 0 ? `${rounds} s (of the whole, ${figures.soakCompilerCpuSeconds.toFixed(2)} s in the JavaScript compiler's threads)` : `${rounds} s`;
}

async function soakOnly(starts) {
  await inEachHost(starts, async (host) => {
    const figures = await measureSignedIn(host);
    const growth = figures.pssAfterSoak / figures.pssBeforeSoak;
    const rounds = figures.pssAfterRounds.map((mb) => mb.toFixed(0)).join(', ');
    console.log(`  ${host.name}: soak CPU by round ${describeRoundsCpu(figures)}`);
    console.log(`  ${host.name}: soak ${figures.soakSeconds.toFixed(1)} s, CPU ${figures.soakCpuSeconds.toFixed(1)} s (median open ${figures.openMedianMs.toFixed(1)} ms, ${figures.soakOpened} opened); growth ${growth.toFixed(2)}× (USS ${(figures.ussAfterSoak / figures.ussBeforeSoak).toFixed(2)}×); PSS ${figures.pssBeforeSoak.toFixed(0)} → ${rounds} → ${figures.pssAfterSoak.toFixed(0)} MB`);
    if (figures.paintedWindowsPerOpen !== undefined) console.log(`  ${host.name}: an open paints ${figures.paintedWindowsPerOpen.toFixed(2)} window areas, ${figures.wholeWindowPaintsPerOpen.toFixed(2)} of them whole-window paints`);
  });
}

async function largeGroupOnly(starts) {
  const results = {};
  await inEachHost(starts, async (host) => {
    await signIn(host);
    await sleep(5000);
    results[host.name] = await measureLargeGroup(host);
    printLargeGroup(host.name, results[host.name]);
  });
  if (results.chromium) printLargeGroupRatios(results);
}

async function typingOnly(starts) {
  const results = [];
  await inEachHost(starts, async (host) => {
    await signIn(host);
    await sleep(5000);
    results.push(await typingOf(host));
  });
  if (results.length === 2 && results[1].host === 'chromium') printTyping(...results);
  else for (const result of results) printTypingAlone(result);
}

async function fullRun(starts) {
  console.log('start to splash against WebKitGTK alone, interleaved pairs (fresh data folders)');
  await startOnly([{ name: 'ours', start: starts[0] }]);
  // First, so that it runs under the same load as the starts measured next.
  const floorMs = (await webkitFloorMs()).paint;
  const results = {};
  await inEachHost(starts.slice(0, 2), async (host) => {
    results[host.name] = await measureHost(host, serverUrl);
  });
  // A fresh start of each for the signed-in figures, so the hidden-window phase leaves no trace.
  await inEachHost(starts, async (host) => {
    results[host.name] = Object.assign(results[host.name] ?? {}, await measureSignedIn(host), await measureLargeGroup(host));
    if (host.name !== 'composited') results[host.name].typing = await typingOf(host);
  });
  // Fresh starts again, so that the soak's caches do not count as the traffic's growth.
  const traffic = {};
  await inEachHost(
    starts.slice(0, 2),
    async (host) => {
      traffic[host.name] = await trafficIn(host);
    },
    { scriptHeap: true },
  );
  const bursts = await burstsIn(starts.slice(0, 2));
  const { ours, chromium: theirs } = results;
  const row = (label, unit, pick, digits = 0) => {
    const a = pick(ours);
    const b = pick(theirs);
    const ratio = b > 0 ? (a / b).toFixed(2) : '—';
    console.log(`  ${label.padEnd(38)} ${`${a.toFixed(digits)} ${unit}`.padStart(14)} ${`${b.toFixed(digits)} ${unit}`.padStart(14)} ${ratio.padStart(8)}`);
  };
  console.log(`side by side on the sign-in view (${WINDOW.width}×${WINDOW.height}, Xvfb, fresh data folders)`);
  console.log(`  ${'figure'.padEnd(38)} ${'ours'.padStart(14)} ${'chromium'.padStart(14)} ${'ratio'.padStart(8)}`);
  row(`PSS of the tree after ${IDLE_FIRST_S} s idle`, 'MB', (r) => r.pss30);
  row(`PSS of the tree after ${IDLE_LAST_S} s idle`, 'MB', (r) => r.pss90);
  row(`growth from ${IDLE_FIRST_S} s to ${IDLE_LAST_S} s`, '%', (r) => ((r.pss90 - r.pss30) / r.pss30) * 100, 1);
  row(`CPU over ${CPU_WINDOW_S} s idle, window shown`, 'cores', (r) => r.cpuShown, 3);
  row(`CPU over ${CPU_WINDOW_S} s idle, window hidden`, 'cores', (r) => r.cpuHidden, 3);
  row('start to splash painted', 'ms', (r) => r.splashMs);
  row('start to sign-in form shown', 'ms', (r) => r.startupMs);
  console.log(`  WebKitGTK alone, start to a one-line page painted (median of ${FLOOR_RUNS}): ${floorMs.toFixed(0)} ms; our splash ${(ours.splashMs / floorMs).toFixed(2)}× of it`);
  const againstTarget = (figure, target) => `${figure.toFixed(0)} ms against ≤ ${target} ms, ratio ${(figure / target).toFixed(2)}`;
  console.log(`  targets (ours): splash ${againstTarget(ours.splashMs, SPLASH_TARGET_MS)}; form ${againstTarget(ours.startupMs, FORM_TARGET_MS)} (the ${MIN_SPLASH_MS} ms minimum splash + 300 ms)`);
  row('loopback fetch round trip mean', 'ms', (r) => r.roundTrips.fetch.mean, 3);
  row('loopback fetch round trip p50', 'ms', (r) => r.roundTrips.fetch.p50, 3);
  row('loopback fetch round trip p99', 'ms', (r) => r.roundTrips.fetch.p99, 3);
  const invoke = ours.roundTrips.invoke;
  console.log(`  invoke round trip (ours)               mean ${invoke.mean.toFixed(3)} ms, p50 ${invoke.p50.toFixed(3)} ms, p99 ${invoke.p99.toFixed(3)} ms`);
  console.log('  (hidden: ours hides its window as the tray does; Chromium has no tray, so its window is minimised)');
  console.log(`signed in as alice with ${SEEDED_CONVERSATIONS} conversations seeded (${MAIN_WINDOW.width}×${MAIN_WINDOW.height})`);
  row(`PSS of the tree, ${SIGNED_IN_IDLE_S} s after the list settled`, 'MB', (r) => r.pssSignedIn);
  row(`CPU over ${CPU_WINDOW_S} s at rest, signed in`, 'cores', (r) => r.cpuSignedIn, 3);
  row(`soak: ${SOAK_CONVERSATIONS} conversations opened ×${SOAK_ROUNDS}`, 's', (r) => r.soakSeconds, 1);
  row('PSS of the tree after the soak', 'MB', (r) => r.pssAfterSoak);
  row('soak growth (PSS after ÷ before)', '×', (r) => r.pssAfterSoak / r.pssBeforeSoak, 2);
  row('soak growth of private memory (USS)', '×', (r) => r.ussAfterSoak / r.ussBeforeSoak, 2);
  row('soak: median open', 'ms', (r) => r.openMedianMs, 1);
  row('soak: CPU of the tree', 's', (r) => r.soakCpuSeconds, 1);
  row('soak: CPU of the first round', 's', (r) => r.cpuOfRounds[0], 1);
  row('soak: CPU of the later rounds', 's', (r) => r.cpuOfRounds.slice(1).reduce((sum, cpu) => sum + cpu, 0), 1);
  console.log(`  soak CPU by round: ours ${describeRoundsCpu(ours)}; chromium ${describeRoundsCpu(theirs)}`);
  const composited = results.composited;
  const beside = (label, unit, pick, digits = 0) =>
    console.log(`  ${label.padEnd(38)} ${`${pick(composited).toFixed(digits)} ${unit}`.padStart(14)} ${`${pick(theirs).toFixed(digits)} ${unit}`.padStart(14)} ${(pick(composited) / pick(theirs)).toFixed(2).padStart(8)}`);
  console.log('  composited path (accelerated compositing forced with WEBKIT_FORCE_COMPOSITING_MODE, drawn by llvmpipe here) against Chromium:');
  beside('  soak, composited', 's', (r) => r.soakSeconds, 1);
  beside('  soak CPU of the tree, composited', 's', (r) => r.soakCpuSeconds, 1);
  beside('  PSS after the soak, composited', 'MB', (r) => r.pssAfterSoak);
  beside('  soak: median open, composited', 'ms', (r) => r.openMedianMs, 1);
  console.log(`  an open in Chromium paints ${theirs.paintedWindowsPerOpen.toFixed(2)} window areas, ${theirs.wholeWindowPaintsPerOpen.toFixed(2)} of them whole-window paints`);
  const growth = ours.pssAfterSoak / ours.pssBeforeSoak;
  console.log(`  targets (ours): soak ${(ours.soakSeconds / theirs.soakSeconds).toFixed(2)}× Chromium's time against ≤ 1.00×; growth ${growth.toFixed(2)}× against ≤ 1.10×, ratio ${(growth / 1.1).toFixed(2)}`);
  const rounds = (figures) => figures.pssAfterRounds.map((mb) => mb.toFixed(0)).join(', ');
  console.log(`  PSS after each round (MB): ours ${rounds(ours)}; chromium ${rounds(theirs)}`);
  console.log(`  (conversations opened: ours ${ours.soakOpened}, chromium ${theirs.soakOpened})`);
  for (const name of HOST_NAMES) printLargeGroup(name, results[name]);
  printLargeGroupRatios(results);
  console.log(`steady traffic: the open conversation receives one text a second for ${TRAFFIC_SECONDS} s`);
  for (const line of [...traffic.ours.lines, ...traffic.chromium.lines]) console.log(line);
  console.log(`  growth: ours ${traffic.ours.growth.toFixed(2)}×, chromium ${traffic.chromium.growth.toFixed(2)}×, ratio ${(traffic.ours.growth / traffic.chromium.growth).toFixed(2)}`);
  printTyping(ours.typing, theirs.typing);
  printBursts(bursts);
  console.log(`the account at scale: ${SCALE_CONVERSATIONS.join(' and ')} conversations, a peer history of ${LONG_HISTORY} messages`);
  printScale(await measureScale(starts.slice(0, 2)));
}

// ---- the account at scale

/** Signs in as `signIn` does, from the agreement on timed: answers the time to the first rows and to the list synced. */
async function signInTimed(host, count) {
  await waitUntil(host, `document.querySelector('.login-submit') && !document.querySelector('.splash-overlay')`);
  await host.evaluate(FILL_FORM);
  await waitUntil(host, `!document.querySelector('.login-submit').disabled`);
  await host.evaluate(`document.querySelector('.login-submit').click(); return 'null';`);
  await waitUntil(host, AGREE_BUTTON);
  await host.showMainWindowSize();
  const load = loadNow();
  if (SIGN_IN_TRACE) await host.evaluate(`${readFileSync(join(import.meta.dirname, 'signInTrace.js'), 'utf8')}\nreturn 'null';`);
  const profilers = SIGN_IN_PROFILE ? [pageProcessOf(host.pid), host.pid].map((pid, index) => spawn('perf', ['record', '-F', '1000', '-g', '-p', String(pid), '-o', `${SIGN_IN_PROFILE}-${host.name}-${index === 0 ? 'page' : 'host'}.data`], { stdio: 'ignore' })) : [];
  if (profilers.length > 0) await sleep(500);
  const timed = () => host.evaluate(FIRST_ROWS_SCRIPT(AGREE_BUTTON));
  const figures = SIGN_IN_CPU_PROFILE && host.profileDuring ? await host.profileDuring(timed, `${SIGN_IN_CPU_PROFILE}-${count}.cpuprofile`) : await timed();
  for (const profiler of profilers) {
    const ended = new Promise((done) => profiler.once('exit', done));
    profiler.kill('SIGINT');
    await ended;
  }
  if (figures === null) throw new Error(`${host.name}: the conversation list did not show`);
  if (SIGN_IN_TRACE) {
    await waitUntil(host, `!document.querySelector('.home-entering-overlay')`);
    for (const line of await host.evaluate('return JSON.stringify(window.__signInTrace());')) console.log(`    ${host.name} ${line}`);
  }
  return { ...figures, load };
}

/**
 * Each host in worlds of its own: the sign-in at each conversation count, the hosts taking turns at
 * each count so that they share the machine's load alike, then the long history paged up (not with
 * `--first-rows-only`).
 */
async function measureScale(starts) {
  const results = {};
  const figuresOf = (name) => (results[name] ??= { firstRows: {} });
  const runs = {};
  for (let round = 0; round < FIRST_ROWS_ROUNDS; round += 1) {
    for (const count of HISTORY_ONLY ? [] : SCALE_CONVERSATIONS) {
      for (const start of starts) {
        await startWorld(`conversations=${count}`);
        worldUsed = true;
        const host = await start();
        try {
          const signedIn = await signInTimed(host, count);
          ((runs[host.name] ??= {})[count] ??= []).push(signedIn);
          console.log(`  ${host.name}: ${count} conversations, first rows after ${signedIn.firstRowsMs.toFixed(0)} ms, synced after ${signedIn.syncedMs.toFixed(0)} ms (load ${signedIn.load})`);
        } finally {
          await host.stop();
        }
      }
    }
  }
  // Each host's figure at a count is its median run; with several rounds, every run is set against Chromium's median.
  const median = (signIns) => [...signIns].sort((a, b) => a.firstRowsMs - b.firstRowsMs)[Math.floor((signIns.length - 1) / 2)];
  for (const [name, byCount] of Object.entries(runs)) for (const [count, signIns] of Object.entries(byCount)) figuresOf(name).firstRows[count] = median(signIns);
  for (const [name, byCount] of FIRST_ROWS_ROUNDS > 1 ? Object.entries(runs) : []) {
    if (name === 'chromium' || !runs.chromium) continue;
    for (const [count, signIns] of Object.entries(byCount)) {
      const theirs = median(runs.chromium[count]).firstRowsMs;
      const ratios = signIns.map((signIn) => signIn.firstRowsMs / theirs);
      console.log(`  ${name}: ${count} conversations, ${signIns.length} runs against Chromium's median ${theirs.toFixed(0)} ms: ${ratios.map((ratio) => ratio.toFixed(2)).join(' ')}; worst ${Math.max(...ratios).toFixed(2)}× against ≤ 1.2×`);
    }
  }
  if (FIRST_ROWS_ONLY) return results;
  for (const start of starts) {
    await startWorld(`messages=${LONG_HISTORY}`);
    worldUsed = true;
    const host = await start();
    try {
      await signIn(host);
      if (!(await host.evaluate(OPEN_CONVERSATION_SCRIPT('C2C10002')))) throw new Error(`${host.name}: the long history did not open`);
      const load = loadNow();
      const compilerBefore = namedThreadsCpu(host.pid, JSC_COMPILER_THREAD);
      const history = await pagedHistory(host);
      const compilerS = namedThreadsCpu(host.pid, JSC_COMPILER_THREAD) - compilerBefore;
      figuresOf(host.name).history = { ...history, load, compilerS, pssMb: treePssMb(host.pid) };
      console.log(
        `  ${host.name}: paged ${LONG_HISTORY} messages up to #${history.oldest} in ${(history.ms / 1000).toFixed(1)} s, longest pause ${history.worstFrameMs.toFixed(0)} ms (${history.pausesOver100} of ${history.frames} frames over 100 ms, median ${history.medianFrameMs.toFixed(0)} ms), at most ${history.mostElements} elements` +
          `${compilerS > 0 ? `, script compiler threads ${compilerS.toFixed(1)} s` : ''} (load ${load})`,
      );
      if (GC_LOG && host.name !== 'chromium') console.log(`  ${host.name}: frames over 100 ms (end, wall clock ms: length): ${history.longFrames.map(([end, ms]) => `${end}: ${ms}`).join(', ')}`);
    } finally {
      await host.stop();
    }
  }
  return results;
}

/** Pages the open long history up, recorded as VELM_HISTORY_PROFILE asks: answers the paging's figures. */
async function pagedHistory(host) {
  const page = () => host.evaluate(PAGE_HISTORY_SCRIPT);
  if (!HISTORY_PROFILE) return page();
  if (host.profileDuring) return host.profileDuring(page, `${HISTORY_PROFILE}-${host.name}.cpuprofile`);
  const profiler = spawn('perf', ['record', '-F', '1000', '-g', '-p', String(pageProcessOf(host.pid)), '-o', `${HISTORY_PROFILE}-${host.name}.data`], { stdio: 'ignore' });
  await sleep(500);
  try {
    return await page();
  } finally {
    const ended = new Promise((done) => profiler.once('exit', done));
    profiler.kill('SIGINT');
    await ended;
  }
}

/** The large group's figures of each of our hosts against Chromium's. */
function printLargeGroupRatios(results) {
  const theirs = results.chromium;
  const figures = [
    [`${LARGE_GROUP.members}-member group: first open`, (r) => r.groupFirstOpenMs],
    [`${LARGE_GROUP.members}-member group: median open`, (r) => r.groupOpenMedianMs],
    ['  side bar: paging through all members', (r) => r.paging.pageAllMs],
    ['  side bar: median frame while paging', (r) => r.paging.medianGap],
    ['  side bar: worst frame while paging', (r) => r.paging.maxGap],
    ["  side bar: page's main thread a frame", (r) => r.paging.mainThreadMs / r.paging.frames],
  ];
  console.log(`  ${'large group (click to first message row painted)'.padEnd(52)} ${'host'.padStart(10)} ${'chromium'.padStart(10)} ${'ratio'.padStart(7)}  (target ≤ 1.20)`);
  for (const name of HOST_NAMES.filter((host) => host !== 'chromium' && results[host])) {
    for (const [label, pick] of figures) {
      const [a, b] = [pick(results[name]), pick(theirs)];
      console.log(`  ${`${label}, ${name}`.padEnd(52)} ${`${a.toFixed(0)} ms`.padStart(10)} ${`${b.toFixed(0)} ms`.padStart(10)} ${(a / b).toFixed(2).padStart(7)}`);
    }
    const worst = results[name].paging.maxGap;
    console.log(`  side bar's worst frame, ${name}: ${worst.toFixed(1)} ms against ≤ ${FRAME_TARGET_MS} ms on an idle machine, ratio ${(worst / FRAME_TARGET_MS).toFixed(2)} (load ${results[name].load} | chromium ${theirs.load})`);
  }
}

