import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import WebSocket from 'ws';
import { HEARTBEAT_INTERVAL_MS } from '../server/cloud-socket.js';
import { call, signIn, startTestServer, type TestServer } from '../server/test-support.js';
import type { SdkEvent } from './instance.js';
import type { SdkMessage } from './messages.js';
import { createStandInSdk, type SdkInstance, type SdkModule } from './module.js';
import { USER_NOT_LOGGED_IN } from './sdk-error.js';
import { TestNetwork } from './test-network.js';
import type { TestHand } from './test-hand.js';
import TIMUploadPlugin from './upload-plugin.js';
import { WebSocketLink, type SocketLike } from './websocket-link.js';

let server: TestServer;
let sdk: SdkModule;
const opened: Required<SdkInstance>[] = [];

beforeEach(async () => {
  server = await startTestServer();
  const cloudUrl = (await call(server, '/app/setting/imConfig')).envelope.data.cloudUrl as string;
  sdk = createStandInSdk({ links: () => new WebSocketLink(cloudUrl, (url) => new WebSocket(url) as unknown as SocketLike) }).sdk;
});

afterEach(async () => {
  for (const tim of opened.splice(0)) await tim.destroy();
  await server.dispose();
});

async function client(username: string, password: string, module: SdkModule = sdk) {
  const { user_sig, im_user_id } = await signIn(server, username, password);
  const appId = (await call(server, '/app/setting/imConfig')).envelope.data.appId as number;
  const tim = module.create({ SDKAppID: appId }) as Required<SdkInstance>;
  opened.push(tim);
  const events: SdkEvent[] = [];
  for (const name of Object.values(module.EVENT)) tim.on(name, (event) => events.push(event));
  await tim.login({ userID: im_user_id, userSig: user_sig });
  await vi.waitFor(() => expect(events.some((event) => event.name === module.EVENT.SDK_READY)).toBe(true));
  const messages = (key: 'MESSAGE_RECEIVED' | 'MESSAGE_MODIFIED' | 'MESSAGE_REVOKED') =>
    events.filter((event) => event.name === module.EVENT[key]).flatMap((event) => event.data as SdkMessage[]);
  const named = (key: keyof SdkModule['EVENT']) => events.filter((event) => event.name === module.EVENT[key]);
  return { tim, events, messages, named, userID: im_user_id as string };
}

function text(tim: Required<SdkInstance>, to: string, words: string): SdkMessage {
  return tim.createTextMessage({ to, conversationType: 'C2C', payload: { text: words } });
}

describe('two clients through the server', () => {
  it('exchange, recall and modify messages in real time', async () => {
    const alice = await client('alice', 'Alice#2025');
    const bob = await client('bob', 'Bob#2025');

    const hello = alice.tim.createTextMessage({ to: bob.userID, conversationType: 'C2C', payload: { text: '你好' } });
    await alice.tim.sendMessage(hello);
    await vi.waitFor(() => expect(bob.messages('MESSAGE_RECEIVED').map((m) => m.ID)).toContain(hello.ID));
    expect(bob.messages('MESSAGE_RECEIVED')[0]).toMatchObject({ flow: 'in', from: alice.userID, payload: { text: '你好' } });

    await alice.tim.modifyMessage({ ...hello, payload: { text: '你好呀' } });
    await vi.waitFor(() => expect(bob.messages('MESSAGE_MODIFIED')).toHaveLength(1));
    expect(bob.messages('MESSAGE_MODIFIED')[0]!.payload).toEqual({ text: '你好呀' });

    await alice.tim.revokeMessage(hello);
    await vi.waitFor(() => expect(bob.messages('MESSAGE_REVOKED')).toHaveLength(1));
    expect(bob.messages('MESSAGE_REVOKED')[0]).toMatchObject({ ID: hello.ID, isRevoked: true });

    const history = (await bob.tim.getMessageList({ conversationID: `C2C${alice.userID}` })) as { data: { messageList: SdkMessage[] } };
    expect(history.data.messageList.at(-1)).toMatchObject({ ID: hello.ID, isRevoked: true, payload: { text: '你好呀' } });
  });

  it('hands on the whole conversation list after a message, keeping the records of the conversations it did not change', async () => {
    const alice = await client('alice', 'Alice#2025');
    const bob = await client('bob', 'Bob#2025');
    type Listed = { conversationID: string; lastMessage?: { payload?: { text?: string } } };
    const latestList = () => (alice.named('CONVERSATION_LIST_UPDATED').at(-1)?.data ?? []) as Listed[];
    const lastText = () => latestList().find((conversation) => conversation.conversationID === `C2C${bob.userID}`)?.lastMessage?.payload?.text;
    await bob.tim.sendMessage(text(bob.tim, alice.userID, '第一条'));
    await vi.waitFor(() => expect(lastText()).toBe('第一条'));
    const before = latestList();

    await bob.tim.sendMessage(text(bob.tim, alice.userID, '第二条'));
    await vi.waitFor(() => expect(lastText()).toBe('第二条'));
    const after = latestList();
    expect(after.map((conversation) => conversation.conversationID)).toEqual(before.map((conversation) => conversation.conversationID));
    const others = (list: Listed[]) => list.filter((conversation) => conversation.conversationID !== `C2C${bob.userID}`);
    expect(others(after)).not.toEqual([]);
    others(after).forEach((conversation, index) => expect(conversation).toBe(others(before)[index]));
  });

  it('uploads media to the server, where it is served back', async () => {
    const alice = await client('alice', 'Alice#2025');
    alice.tim.registerPlugin({ 'tim-upload-plugin': TIMUploadPlugin });
    const file = new File(['voice bytes'], 'note.m4a', { type: 'audio/mp4' });
    Object.assign(file, { duration: 3200 });
    const message = alice.tim.createAudioMessage({ to: '10002', conversationType: 'C2C', payload: { file } });
    const answer = (await alice.tim.sendMessage(message)) as { data: { message: SdkMessage } };
    expect(answer.data.message.payload).toMatchObject({ second: 3 });
    const served = await fetch(String(answer.data.message.payload['url']));
    expect(await served.text()).toBe('voice bytes');
  });

  it('kicks the first window when the same user signs in from a second one', async () => {
    const first = await client('carol', 'Carol#2025');
    await client('carol', 'Carol#2025');
    await vi.waitFor(() => expect(first.events.some((event) => event.name === sdk.EVENT.KICKED_OUT)).toBe(true));
  });
});

describe('a link that is lost and comes back', () => {
  let network: TestNetwork;
  let hand: TestHand;
  let flaky: SdkModule;

  beforeEach(() => {
    network = new TestNetwork();
    ({ sdk: flaky, hand } = createStandInSdk({ links: () => new WebSocketLink(`${server.url.replace('http', 'ws')}/cloud`, network.sockets) }));
    hand.reconnectDelayMs = 10;
  });

  it('keeps the session, says the network went and came back, and hands on what was missed', async () => {
    const alice = await client('alice', 'Alice#2025', flaky);
    const bob = await client('bob', 'Bob#2025');
    await bob.tim.sendMessage(text(bob.tim, alice.userID, '在吗'));
    await vi.waitFor(() => expect(alice.messages('MESSAGE_RECEIVED')).toHaveLength(1));

    network.cut();
    await vi.waitFor(() => expect(alice.named('NET_STATE_CHANGE').map((event) => event.data)).toEqual([{ state: 'disconnected' }]));
    const missed = [text(bob.tim, alice.userID, '断线时的第一条'), text(bob.tim, alice.userID, '断线时的第二条')];
    for (const message of missed) await bob.tim.sendMessage(message);
    const listsBefore = alice.named('CONVERSATION_LIST_UPDATED').length;
    network.restore();

    await vi.waitFor(() => expect(alice.messages('MESSAGE_RECEIVED').map((message) => message.ID)).toEqual([expect.any(String), ...missed.map((message) => message.ID)]));
    expect(alice.named('NET_STATE_CHANGE').map((event) => event.data)).toEqual([{ state: 'disconnected' }, { state: 'connected' }]);
    expect(alice.named('SDK_NOT_READY')).toEqual([]);
    const lists = alice.named('CONVERSATION_LIST_UPDATED').slice(listsBefore);
    const withBob = (lists.at(-1)?.data as { conversationID: string; unreadCount: number; lastMessage: { payload: { text: string } } }[]).find(
      (conversation) => conversation.conversationID === `C2C${bob.userID}`,
    );
    expect(withBob).toMatchObject({ unreadCount: 3, lastMessage: { payload: { text: '断线时的第二条' } } });
    expect(lists.at(-1)).toMatchObject({ isSyncCompleted: true });

    // Signed in again over the new link: what the peer writes now arrives as it is sent.
    await bob.tim.sendMessage(text(bob.tim, alice.userID, '回来了'));
    await vi.waitFor(() => expect(alice.messages('MESSAGE_RECEIVED')).toHaveLength(4));
    expect(alice.messages('MESSAGE_RECEIVED').filter((message) => missed.some((sent) => sent.ID === message.ID))).toHaveLength(2);
  });

  it('fails a send while the link stays down past the request time, and sends once it is back in time', async () => {
    hand.requestTimeoutMs = 100;
    const alice = await client('alice', 'Alice#2025', flaky);
    const bob = await client('bob', 'Bob#2025');
    network.cut();
    await vi.waitFor(() => expect(alice.named('NET_STATE_CHANGE')).toHaveLength(1));

    const lost = text(alice.tim, bob.userID, '发不出去');
    await expect(alice.tim.sendMessage(lost)).rejects.toMatchObject({ code: 2801 });
    expect(lost.status).toBe('fail');

    hand.requestTimeoutMs = 60_000;
    const delivered = text(alice.tim, bob.userID, '等到了');
    const sending = alice.tim.sendMessage(delivered);
    network.restore();
    await sending;
    await vi.waitFor(() => expect(bob.messages('MESSAGE_RECEIVED').map((message) => message.ID)).toEqual([delivered.ID]));
  });

  it('answers the conversation list from what it holds while the link is down', async () => {
    const alice = await client('alice', 'Alice#2025', flaky);
    const bob = await client('bob', 'Bob#2025');
    await bob.tim.sendMessage(text(bob.tim, alice.userID, '你好'));
    await vi.waitFor(() => expect(alice.messages('MESSAGE_RECEIVED')).toHaveLength(1));
    const ids = async () => ((await alice.tim.getConversationList()) as { data: { conversationList: { conversationID: string }[] } }).data.conversationList.map((c) => c.conversationID);
    await vi.waitFor(async () => expect(await ids()).toContain(`C2C${bob.userID}`));
    const before = await ids();
    network.cut();
    await vi.waitFor(() => expect(alice.named('NET_STATE_CHANGE')).toHaveLength(1));
    expect(await ids()).toEqual(before);
  });

  it('signs out while the link is down: no more dialling, and the ready state ends', async () => {
    const alice = await client('alice', 'Alice#2025', flaky);
    network.cut();
    await vi.waitFor(() => expect(alice.named('NET_STATE_CHANGE')).toHaveLength(1));
    await alice.tim.logout();
    expect(alice.named('SDK_NOT_READY')).toHaveLength(1);
    network.restore();
    await expect(alice.tim.getMyProfile()).rejects.toMatchObject({ code: USER_NOT_LOGGED_IN });
    expect(alice.named('NET_STATE_CHANGE')).toHaveLength(1);
  });
});

describe('connections that go silent', () => {
  // The heartbeat's interval is the test's to run, so that a busy machine's late pong is never
  // taken for silence.
  beforeEach(() => void vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] }));
  afterEach(() => void vi.useRealTimers());

  it('a connection that stops answering pings is closed by the server; one that answers stays open', async () => {
    const quick = await startTestServer();
    try {
      const url = `${quick.url.replace('http', 'ws')}/cloud`;
      const open = (options: WebSocket.ClientOptions) => {
        const ws = new WebSocket(url, options);
        return new Promise<WebSocket>((resolve, reject) => ws.once('open', () => resolve(ws)).once('error', reject));
      };
      // Frames of one connection are read in order: the server's pong to this ping comes after
      // it has read the pong the client gave for the server's own ping.
      const answeredUpToNow = (ws: WebSocket) =>
        new Promise<void>((resolve, reject) => {
          ws.once('pong', () => resolve()).once('close', reject);
          ws.ping();
        });
      const [silent, lively] = await Promise.all([open({ autoPong: false }), open({})]);
      const pinged = Promise.all([silent, lively].map((ws) => new Promise((resolve) => ws.once('ping', resolve))));
      vi.advanceTimersByTime(HEARTBEAT_INTERVAL_MS);
      await pinged;
      await answeredUpToNow(lively);
      const silentClosed = new Promise((resolve) => silent.once('close', resolve));
      vi.advanceTimersByTime(HEARTBEAT_INTERVAL_MS);
      await silentClosed;
      await answeredUpToNow(lively);
      expect(lively.readyState).toBe(WebSocket.OPEN);
      lively.terminate();
    } finally {
      await quick.dispose();
    }
  });
});
