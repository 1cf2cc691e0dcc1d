// Sets the long pauses a side-by-side run listed beside the script heap collections that ran in
// them: `node bench/side-by-side/pausesBesideCollections.mjs <collections log> <run output>`,
// the log written with VELM_GC_LOG (<prefix>-<host>.log) and the run's output with the pauses
// listed (a burst's, or the long history's frames over 100 ms). Prints each collection, then each
// pause that one overlapped, and how many pauses had none. Figures only.
import { readFileSync } from 'node:fs';

const [logPath, outputPath] = process.argv.slice(2);
if (!logPath || !outputPath) {
  console.error('usage: pausesBesideCollections.mjs <collections log> <run output>');
  process.exit(2);
}

/** Each collection in the engine's log: when it started and ended (wall clock ms), its kind, the heap before and after it, its pauses. */
function collectionsIn(log) {
  const collections = [];
  let open = null;
  for (const line of log.split('\n')) {
    const stamped = /^(\d+) (.*)$/.exec(line);
    if (!stamped) continue;
    const [at, text] = [Number(stamped[1]), stamped[2]];
    if (text.includes('START M')) open = { startedAt: at, text };
    else if (open) open.text += ` ${text}`;
    if (!open || !text.includes('END]')) continue;
    const start = /START M (\d+)kb => (\w+)Collection/.exec(open.text);
    const end = /=> (\d+)kb, p=([\d.]+)ms \(max [\d.]+\), cycle ([\d.]+)ms END/.exec(open.text);
    if (start && end) {
      collections.push({
        startedAt: open.startedAt, endedAt: at, kind: start[2], beforeMb: Number(start[1]) / 1024,
        afterMb: Number(end[1]) / 1024, pauseMs: Number(end[2]), cycleMs: Number(end[3]),
      });
    }
    open = null;
  }
  return collections;
}

/** The pauses a run listed, each as the wall-clock time it ended and its length. */
function pausesIn(output) {
  const pauses = [];
  for (const line of output.split('\n')) {
    if (!line.includes('wall clock ms')) continue;
    for (const [, end, ms] of line.matchAll(/(\d{13}): (\d+)/g)) pauses.push({ endedAt: Number(end), ms: Number(ms) });
  }
  return pauses;
}

const describe = (c) => `${c.kind} ${c.beforeMb.toFixed(0)} → ${c.afterMb.toFixed(0)} MB, paused ${c.pauseMs.toFixed(0)} ms over a ${c.cycleMs.toFixed(0)} ms cycle`;
const collections = collectionsIn(readFileSync(logPath, 'utf8'));
const pauses = pausesIn(readFileSync(outputPath, 'utf8'));
console.log(`${collections.length} collections (${collections.filter((c) => c.kind === 'Full').length} of the whole heap):`);
for (const c of collections) console.log(`  ${c.endedAt}: ${describe(c)}`);
let overlapped = 0;
for (const pause of pauses) {
  const inIt = collections.filter((c) => c.startedAt <= pause.endedAt && c.endedAt >= pause.endedAt - pause.ms);
  if (inIt.length === 0) continue;
  overlapped += 1;
  console.log(`  pause of ${pause.ms} ms ending ${pause.endedAt}: ${inIt.map(describe).join('; ')}`);
}
console.log(`${pauses.length} pauses listed, ${overlapped} with a collection in them, ${pauses.length - overlapped} without`);
