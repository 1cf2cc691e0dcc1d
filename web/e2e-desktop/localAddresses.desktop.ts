// @vitest-environment node
import { lookup } from 'node:dns/promises';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { hostname } from 'node:os';
import { afterEach, expect, it } from 'vitest';
import WebSocket from 'ws';
import { call, signIn } from '../../stand-ins/server/test-support';
import type { SdkInstance } from '../../stand-ins/sdk/module';
import { createStandInSdk } from '../../stand-ins/sdk/module';
import TIMUploadPlugin from '../../stand-ins/sdk/upload-plugin';
import { WebSocketLink, type SocketLike } from '../../stand-ins/sdk/websocket-link';
import { SHOTS } from './desktopWorld';
import { signedInProgram, useSignInWorld } from './signInSupport';

// A peer's messages that point the web view at this machine: the program's own services (the
// stand-in on loopback) still load, any other local address is never asked, whether the peer
// writes the address itself or a name that resolves to it (here the machine's own name, which
// the hosts file points at loopback, as a peer's DNS record could).
const world = useSignInWorld();
const ALICE = '10001';
const BOB_ROW = '.conversation-row[data-conversation-id="C2C10002"]';
// The smallest PNG: one transparent pixel.
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64');

let bystander: Server | null = null;
let peer: Required<SdkInstance> | null = null;

afterEach(async () => {
  await peer?.destroy();
  peer = null;
  await new Promise((done) => (bystander ? bystander.close(done) : done(undefined)));
  bystander = null;
});

/**
 * Another server on this machine that nobody asked the program to use; counts the connections
 * made to it (the web view may ask for the picture over TLS, which this server cannot read) and
 * what it is asked.
 */
async function startBystander(address: string): Promise<{ port: number; requests: string[]; connections: () => number }> {
  const requests: string[] = [];
  let connections = 0;
  bystander = createServer((request, response) => {
    requests.push(request.url ?? '');
    response.writeHead(200, { 'content-type': 'image/png' }).end(PIXEL);
  });
  bystander.on('connection', () => (connections += 1));
  await new Promise<void>((done) => bystander!.listen(0, address, done));
  return { port: (bystander.address() as AddressInfo).port, requests, connections: () => connections };
}

/** The loopback address the machine's own name resolves to. */
async function ownNameAddress(): Promise<string> {
  const { address } = await lookup(hostname(), { family: 4 });
  expect(address, `${hostname()} should resolve to loopback here`).toMatch(/^127\./);
  return address;
}

/** Bob's chat SDK in this process, signed in over the stand-in's cloud. */
async function peerBob(): Promise<Required<SdkInstance>> {
  const config = (await call(world.server, '/app/setting/imConfig')).envelope.data as { appId: number; cloudUrl: string };
  const { sdk } = createStandInSdk({ links: () => new WebSocketLink(config.cloudUrl, (url) => new WebSocket(url) as unknown as SocketLike) });
  const { user_sig, im_user_id } = await signIn(world.server, 'bob', 'Bob#2025');
  const tim = sdk.create({ SDKAppID: config.appId }) as Required<SdkInstance>;
  tim.registerPlugin({ 'tim-upload-plugin': TIMUploadPlugin });
  await tim.login({ userID: String(im_user_id), userSig: String(user_sig) });
  return tim;
}

/** The picture of the message row whose picture's address does (or does not) hold the text. */
const pictureWhere = (holds: boolean, text: string) =>
  `[...document.querySelectorAll('.message-row .image-bubble img')].find((img) => img.src.includes(${JSON.stringify(text)}) === ${holds})`;

it.each([
  { written: 'as a literal address', byName: false },
  { written: 'as a name that resolves to it', byName: true },
])('a peer image on another loopback port, $written, is never fetched, while the stand-in images still load', async ({ byName }) => {
  const written = byName ? hostname() : '127.0.0.1';
  const { port, requests, connections } = await startBystander(byName ? await ownNameAddress() : '127.0.0.1');
  const program = await signedInProgram(world, 'alice', 'Alice#2025');
  peer = await peerBob();

  world.server.clock.advance(60_000);
  const file = new File([PIXEL], 'ours.png', { type: 'image/png' });
  await peer.sendMessage(peer.createImageMessage({ to: ALICE, conversationType: 'C2C', payload: { file } }));
  // The same kind of message, its picture named by the peer: a GET into the user's machine.
  // Over https, since our pages are a secure origin: a plain http picture from a name would be
  // blocked as mixed content before any connection.
  const aimed = `https://${written}:${port}/aimed.png`;
  const image = { type: 'TIMImageElem', payload: { imageFormat: 1, imageInfoArray: [1, 2, 3].map((type) => ({ type, url: aimed, width: 40, height: 40 })) } };
  world.server.clock.advance(60_000);
  await peer.sendMessage(peer.createForwardMessage({ to: ALICE, conversationType: 'C2C', payload: image }));

  await program.click('main', BOB_ROW);
  await program.waitFor('main', `${pictureWhere(false, aimed)}?.matches('.loaded') && ${pictureWhere(false, aimed)}.naturalWidth > 0`);
  await program.waitFor('main', `${pictureWhere(true, aimed)}?.closest('.image-bubble').textContent.includes('图片不可用')`);
  await program.shot('main', SHOTS, byName ? 'local-addresses-by-name-chat' : 'local-addresses-chat');
  expect(requests).toEqual([]);
  expect(connections()).toBe(0);
});
