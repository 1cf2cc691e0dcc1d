import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import WebSocket from 'ws';
import { call, signIn, startTestServer, type TestServer } from '../server/test-support.js';
import type { SdkEvent } from './instance.js';
import type { SdkMessage } from './messages.js';
import { createStandInSdk, type SdkInstance, type SdkModule } from './module.js';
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

async function client(username: string, password: string) {
  const { user_sig, im_user_id } = await signIn(server, username, password);
  const appId = (await call(server, '/app/setting/imConfig')).envelope.data.appId as number;
  const tim = sdk.create({ SDKAppID: appId }) as Required<SdkInstance>;
  opened.push(tim);
  const events: SdkEvent[] = [];
  for (const name of Object.values(sdk.EVENT)) tim.on(name, (event) => events.push(event));
  await tim.login({ userID: im_user_id, userSig: user_sig });
  await vi.waitFor(() => expect(events.some((event) => event.name === sdk.EVENT.SDK_READY)).toBe(true));
  const messages = (key: 'MESSAGE_RECEIVED' | 'MESSAGE_MODIFIED' | 'MESSAGE_REVOKED') =>
    events.filter((event) => event.name === sdk.EVENT[key]).flatMap((event) => event.data as SdkMessage[]);
  return { tim, events, messages, userID: im_user_id as string };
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

describe('connections that go silent', () => {
  it('a connection that stops answering pings is closed by the server; one that answers stays open', async () => {
    const quick = await startTestServer(undefined, 0, { heartbeatMs: 40 });
    try {
      const url = `${quick.url.replace('http', 'ws')}/cloud`;
      const open = (options: WebSocket.ClientOptions) => {
        const ws = new WebSocket(url, options);
        return new Promise<WebSocket>((resolve, reject) => ws.once('open', () => resolve(ws)).once('error', reject));
      };
      const [silent, lively] = await Promise.all([open({ autoPong: false }), open({})]);
      await new Promise((resolve) => silent.once('close', resolve));
      expect(lively.readyState).toBe(WebSocket.OPEN);
      lively.terminate();
    } finally {
      await quick.dispose();
    }
  });
});
