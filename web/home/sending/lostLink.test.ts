// @vitest-environment node
// The stand-in server runs in this process, which the unit tests' simulated browser does not let it
// do; of a window, the main window's controller only needs somewhere to put its page listeners.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { signIn, startTestServer, type TestServer } from '../../../stand-ins/server/test-support';
import { TestNetwork } from '../../../stand-ins/sdk/test-network';
import type { TestHand } from '../../../stand-ins/sdk/test-hand';
import type { ImService } from '../../chat-service/imService';
import { homeKit, type fakeIm } from '../../test-support/homeKit';
import { standInOverServerCloud } from '../../test-support/serverCloudService';
import { useMessageRows } from '../messages/useMessageRows';
import { useSending } from './useSending';

const pageDocument = Object.assign(new EventTarget(), { visibilityState: 'visible', querySelector: () => null });
Object.assign(globalThis, { window: Object.assign(new EventTarget(), { document: pageDocument }), document: pageDocument });

let server: TestServer;
let network: TestNetwork;
const cleanups: (() => Promise<void> | void)[] = [];

beforeEach(async () => {
  vi.setConfig({ testTimeout: 30_000 });
  server = await startTestServer();
  network = new TestNetwork();
});

afterEach(async () => {
  for (const cleanup of cleanups.splice(0).reverse()) await cleanup();
  await server.dispose();
});

async function signedIn(username: string, password: string, sockets?: TestNetwork['sockets']): Promise<{ service: ImService; hand: TestHand; userID: string }> {
  const { service, hand } = await standInOverServerCloud(server, sockets);
  hand.reconnectDelayMs = 10;
  const credentials = await signIn(server, username, password);
  expect(await service.login(String(credentials['im_user_id']), String(credentials['user_sig']))).toBe(true);
  cleanups.push(() => service.logout());
  return { service, hand, userID: String(credentials['im_user_id']) };
}

/** Alice's main window, mounted over her chat service with bob's chat open, and the network states her SDK reports. */
async function aliceWithBobOpen() {
  const alice = await signedIn('alice', 'Alice#2025', network.sockets);
  const bob = await signedIn('bob', 'Bob#2025');
  const bobChat = `C2C${bob.userID}`;
  await bob.service.sendTextMessage({ conversationID: `C2C${alice.userID}`, kind: 'c2c', text: '在吗' });

  const kit = homeKit({ im: { im: alice.service } as unknown as ReturnType<typeof fakeIm> });
  cleanups.push(() => kit.dispose());
  await kit.lifecycle.mount();
  await vi.waitFor(() => expect(kit.state.conversationRows.map((row) => row.id)).toContain(bobChat));
  await kit.cache.openConversation(bobChat);
  const shown = () => kit.state.currentMessages.map((message) => message.text);
  await vi.waitFor(() => expect(shown().at(-1)).toBe('在吗'));
  // What the chat held before the test, and after it what the test sent.
  const earlier = shown().length - 1;
  const texts = () => shown().slice(earlier);

  const netStates: unknown[] = [];
  const tim = alice.service.tim as { on(name: string, handler: (event: { data: unknown }) => void): void };
  tim.on('netStateChange', (event) => netStates.push(event.data));
  return { alice, bob, bobChat, kit, texts, netStates };
}

describe('the main window over a link that is lost and comes back', () => {
  it('stays signed in and shows what the peer wrote meanwhile, in the chat and in the list', async () => {
    const { alice, bob, bobChat, kit, texts, netStates } = await aliceWithBobOpen();

    network.cut();
    await vi.waitFor(() => expect(netStates).toEqual([{ state: 'disconnected' }]));
    await bob.service.sendTextMessage({ conversationID: `C2C${alice.userID}`, kind: 'c2c', text: '断线时写的' });
    network.restore();

    await vi.waitFor(() => expect(texts()).toEqual(['在吗', '断线时写的']));
    await vi.waitFor(() => expect(kit.state.conversationRows.find((row) => row.id === bobChat)?.preview).toContain('断线时写的'));
    expect(netStates).toEqual([{ state: 'disconnected' }, { state: 'connected' }]);
    expect(alice.service.isLoggedIn).toBe(true);

    // The session goes on over the new link in both directions.
    await bob.service.sendTextMessage({ conversationID: `C2C${alice.userID}`, kind: 'c2c', text: '又来一条' });
    await vi.waitFor(() => expect(texts()).toEqual(['在吗', '断线时写的', '又来一条']));
  });

  it('marks a send made while the link stays down as failed with the error toast, and the next one goes through once it is back', async () => {
    const { alice, bob, kit, texts, netStates } = await aliceWithBobOpen();
    const rows = useMessageRows(kit.ctx, kit.cache, kit.lists);
    const sending = useSending(kit.ctx, alice.service, rows, kit.lists);
    const peerReceived: string[] = [];
    bob.service.setOnMessageReceivedCallback((messages) => peerReceived.push(...messages.map((message) => message.text)));
    alice.hand.requestTimeoutMs = 100;

    network.cut();
    await vi.waitFor(() => expect(netStates).toHaveLength(1));
    await sending.handleSendMessage({ text: '发不出去' });
    expect(kit.state.currentMessages.find((message) => message.text === '发不出去')?.status).toBe('fail');
    expect(kit.toast.error).toHaveBeenCalledWith('NETWORK_TIMEOUT');

    network.restore();
    await vi.waitFor(() => expect(netStates).toHaveLength(2));
    await sending.handleSendMessage({ text: '恢复后发的' });
    expect(kit.state.currentMessages.find((message) => message.text === '恢复后发的')?.status).toBe('success');
    await vi.waitFor(() => expect(peerReceived).toEqual(['恢复后发的']));
    expect(texts()).toEqual(['在吗', '发不出去', '恢复后发的']);
  });
});

describe('a send on its way when the link is lost', () => {
  it.each([
    ['before it reaches the cloud, one lost link', 'request', 1],
    ['with its answer lost, one lost link', 'answer', 1],
    ['before it reaches the cloud, three lost links', 'request', 3],
    ['with its answer lost, three lost links', 'answer', 3],
  ] as const)('held %s: shown once and sent, never failed, and delivered once', async (_what, part, drops) => {
    const { alice, bob, bobChat, kit, texts, netStates } = await aliceWithBobOpen();
    const rows = useMessageRows(kit.ctx, kit.cache, kit.lists);
    const sending = useSending(kit.ctx, alice.service, rows, kit.lists);
    const peerReceived: string[] = [];
    bob.service.setOnMessageReceivedCallback((messages) => peerReceived.push(...messages.map((message) => message.text)));
    const row = () => kit.state.currentMessages.filter((message) => message.text === '路上的一条');

    network.hold('sendMessage', part, drops);
    const sent = sending.handleSendMessage({ text: '路上的一条' });
    for (let drop = 1; drop <= drops; drop += 1) {
      await vi.waitFor(() => expect(network.held).toHaveLength(drop));
      expect(row().map((message) => message.status)).toEqual(['unSend']);
      network.cut();
      await vi.waitFor(() => expect(netStates).toHaveLength(2 * drop - 1));
      network.restore();
      await vi.waitFor(() => expect(netStates).toHaveLength(2 * drop));
    }
    await sent;

    expect(row().map((message) => message.status)).toEqual(['success']);
    expect(kit.toast.error).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(peerReceived).toEqual(['路上的一条']));
    // The sync after each lost link has had its say: the chat and the list show the send once.
    await bob.service.sendTextMessage({ conversationID: `C2C${alice.userID}`, kind: 'c2c', text: '收到' });
    await vi.waitFor(() => expect(texts()).toEqual(['在吗', '路上的一条', '收到']));
    expect(row().map((message) => message.status)).toEqual(['success']);
    await vi.waitFor(() => expect(kit.state.conversationRows.find((listed) => listed.id === bobChat)?.preview).toContain('收到'));
  });
});
