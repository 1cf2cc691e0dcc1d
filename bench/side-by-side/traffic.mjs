// Steady traffic into the open conversation: a peer, driven from Node with the stand-in SDK
// through the stand-in server, sends one text a second while the host's main window shows the
// conversation with that peer. Samples the host's process tree (PSS and private memory) every
// minute, and the page's DOM, so that growth that goes on after the first minute shows, and the
// slope from then on.
import WebSocket from 'ws';
import { call, signIn } from '../../stand-ins/server/test-support.ts';
import { createStandInSdk } from '../../stand-ins/sdk/module.ts';
import { WebSocketLink } from '../../stand-ins/sdk/websocket-link.ts';

const PEER = { username: 'bob', password: 'Bob#2025' };
const SAMPLE_EVERY_S = 60;

/** The second demo account, signed in from Node; `send(to, text)` sends one text. */
export async function startPeer(serverUrl) {
  const server = { url: serverUrl };
  const { cloudUrl, appId } = (await call(server, '/app/setting/imConfig')).envelope.data;
  const { sdk } = createStandInSdk({ links: () => new WebSocketLink(cloudUrl, (url) => new WebSocket(url)) });
  const { user_sig, im_user_id } = await signIn(server, PEER.username, PEER.password);
  const tim = sdk.create({ SDKAppID: appId });
  const ready = new Promise((resolve) => tim.on(sdk.EVENT.SDK_READY, () => resolve()));
  await tim.login({ userID: im_user_id, userSig: user_sig });
  await ready;
  return {
    userID: im_user_id,
    send: (to, text) => tim.sendMessage(tim.createTextMessage({ to, conversationType: 'C2C', payload: { text } })),
    stop: () => tim.destroy(),
  };
}

/** Scrolls the conversation list until the row of `conversationId` shows, opens it and waits for its messages. */
const openConversationByIdScript = (conversationId) => `
const scroller = document.querySelector('.conversation-list-scroll');
const rowOf = () => document.querySelector('.conversation-row[data-conversation-id="${conversationId}"]');
const deadline = Date.now() + 30000;
scroller.scrollTop = 0;
while (!rowOf() && Date.now() < deadline) {
  scroller.scrollTop += scroller.clientHeight / 2;
  scroller.dispatchEvent(new Event('scroll'));
  await new Promise((done) => setTimeout(done, 50));
}
if (!rowOf()) return JSON.stringify(false);
rowOf().click();
while (Date.now() < deadline && !document.querySelector('.message-row')) await new Promise((done) => setTimeout(done, 20));
return JSON.stringify(Boolean(document.querySelector('.message-row')));`;

const lastTextShownScript = (text) => `return JSON.stringify([...document.querySelectorAll('.message-row')].some((row) => row.textContent.includes(${JSON.stringify(text)})));`;
const DOM_SCRIPT = `return JSON.stringify({ nodes: document.getElementsByTagName('*').length, rows: document.querySelectorAll('.message-row').length });`;

/**
 * One text a second from `peer` for `seconds` into the conversation the host has open with it.
 * `memory(pid)` answers { pss, uss, anonymous, anonymousByProcess } in MB, `cpu(pid)` the CPU seconds
 * of the tree. Answers the samples, the first one before any text, and the CPU the traffic took.
 */
export async function measureTraffic(host, peer, { aliceId, seconds, memory, cpu, sleep }) {
  const opened = await host.evaluate(openConversationByIdScript(`C2C${peer.userID}`));
  if (!opened) throw new Error(`${host.name}: the conversation with ${peer.userID} did not open`);
  await sleep(5000);
  const samples = [];
  const sample = async (second) => {
    const dom = await host.evaluate(DOM_SCRIPT);
    const heap = host.heapFigures ? await host.heapFigures() : null;
    samples.push({ second, ...memory(host.pid), ...dom, heap });
  };
  await sample(0);
  const snapshots = host.writeHeapSnapshot ? process.env.VELM_TRAFFIC_HEAP : undefined;
  const started = Date.now();
  const cpuBefore = cpu(host.pid);
  let last = '';
  for (let second = 1; second <= seconds; second += 1) {
    last = `steady traffic ${second}`;
    await peer.send(aliceId, last);
    if (second % SAMPLE_EVERY_S === 0 || second === seconds) await sample(second);
    if (snapshots && second === SAMPLE_EVERY_S) await host.writeHeapSnapshot(`${snapshots}-minute.heapsnapshot`);
    await sleep(Math.max(0, started + second * 1000 - Date.now()));
  }
  const cpuSeconds = cpu(host.pid) - cpuBefore;
  const shown = await host.evaluate(lastTextShownScript(last));
  if (snapshots) await host.writeHeapSnapshot(`${snapshots}-end.heapsnapshot`);
  const afterCollection = host.collectGarbage ? (await host.collectGarbage(), { ...memory(host.pid), heap: await host.heapFigures() }) : null;
  return { samples, shown, afterCollection, cpuSeconds };
}

/** Least-squares slope of `pick(sample)` over the samples from the first minute on, in MB a minute. */
function slopePerMinute(samples, pick) {
  const points = samples.filter((entry) => entry.second >= SAMPLE_EVERY_S).map((entry) => [entry.second / 60, pick(entry)]);
  if (points.length < 2) return 0;
  const meanX = points.reduce((sum, [x]) => sum + x, 0) / points.length;
  const meanY = points.reduce((sum, [, y]) => sum + y, 0) / points.length;
  const spread = points.reduce((sum, [x]) => sum + (x - meanX) ** 2, 0);
  return points.reduce((sum, [x, y]) => sum + (x - meanX) * (y - meanY), 0) / spread;
}

// Growth slower than this after the first minute is flat: under 5 MB over the remaining nine.
const FLAT_MB_PER_MINUTE = 0.5;

function describeHeap(heap) {
  if (!heap) return '';
  const listeners = heap.listeners === undefined ? '' : `, ${heap.listeners} listeners`;
  return `, script heap ${heap.jsHeapMb.toFixed(1)} MB${heap.afterCollection ? ' after its last collection' : ''}${listeners}`;
}

/** The samples as lines: memory, and the page's DOM and (where the host tells it) its script heap. */
export function describeTraffic(name, { samples, shown, afterCollection, cpuSeconds }) {
  const start = samples[0];
  const firstMinute = samples.find((entry) => entry.second >= SAMPLE_EVERY_S) ?? start;
  const end = samples.at(-1);
  const lines = samples.map(
    (entry) =>
      `    ${name} at ${String(entry.second).padStart(4)} s: PSS ${entry.pss.toFixed(0)} MB, USS ${entry.uss.toFixed(0)} MB, ` +
      `anonymous ${entry.anonymous.toFixed(0)} MB, ${entry.nodes} elements, ${entry.rows} message rows${describeHeap(entry.heap)}`,
  );
  if (afterCollection) lines.push(`    ${name} after a collection: PSS ${afterCollection.pss.toFixed(0)} MB, USS ${afterCollection.uss.toFixed(0)} MB, anonymous ${afterCollection.anonymous.toFixed(0)} MB, script heap ${afterCollection.heap.jsHeapMb.toFixed(1)} MB`);
  lines.push(
    `  ${name}: PSS ${start.pss.toFixed(0)} → ${end.pss.toFixed(0)} MB over ${end.second} s (${(end.pss / start.pss).toFixed(2)}× its start, target ≤ 1.20×; ` +
      `${(end.pss / firstMinute.pss).toFixed(2)}× after the first minute); USS ${(end.uss / start.uss).toFixed(2)}×; ` +
      `CPU of the tree ${cpuSeconds.toFixed(1)} s${shown ? '' : '; the last text did not show'}`,
  );
  const byProcess = Object.keys(end.anonymousByProcess)
    .map((process) => `${process} ${(start.anonymousByProcess[process] ?? 0).toFixed(0)} → ${end.anonymousByProcess[process].toFixed(0)}`)
    .join(', ');
  lines.push(`  ${name}: anonymous memory by process, start → end (MB): ${byProcess}`);
  const slopes = ['pss', 'uss', 'anonymous'].map((field) => slopePerMinute(samples, (entry) => entry[field]));
  const flat = slopes.every((slope) => slope <= FLAT_MB_PER_MINUTE);
  lines.push(
    `  ${name}: after the first minute, MB a minute: PSS ${slopes[0].toFixed(2)}, USS ${slopes[1].toFixed(2)}, anonymous ${slopes[2].toFixed(2)} — ` +
      `${flat ? 'flat' : 'growing'} (flat: at most ${FLAT_MB_PER_MINUTE} MB a minute each)`,
  );
  return lines;
}

/** PSS at the end of the traffic ÷ PSS at its start. */
export const trafficGrowth = ({ samples }) => samples.at(-1).pss / samples[0].pss;
