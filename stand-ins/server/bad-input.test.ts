import { connect } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import WebSocket from 'ws';
import { call, signIn, startTestServer, TEST_CLIENT_ID, type TestServer } from './test-support.js';

let server: TestServer;
beforeAll(async () => {
  server = await startTestServer();
});
afterAll(async () => {
  await server.dispose();
});

async function expectHealthy(): Promise<void> {
  expect((await fetch(`${server.url}/health`)).status).toBe(200);
}

/** JSON text of arrays nested this deep, written out since JSON.stringify cannot go that deep. */
function nestedText(depth: number): string {
  return `${'['.repeat(depth)}"leaf"${']'.repeat(depth)}`;
}

function nested(depth: number): unknown {
  let value: unknown = 'leaf';
  for (let level = 0; level < depth; level += 1) value = [value];
  return value;
}

type SocketOutcome = { closed: number } | { answer: Record<string, unknown> };

async function openCloud(): Promise<WebSocket> {
  const ws = new WebSocket(`${server.url.replace('http', 'ws')}/cloud`);
  await new Promise((resolve, reject) => ws.once('open', resolve).once('error', reject));
  return ws;
}

/** Sends one frame on a fresh cloud socket; the first answer, or the close code if it is closed. */
async function sendFrame(frame: string | Buffer, options: { binary?: boolean } = {}): Promise<SocketOutcome> {
  const ws = await openCloud();
  const outcome = new Promise<SocketOutcome>((resolve) => {
    ws.once('message', (data) => resolve({ answer: JSON.parse(String(data)) as Record<string, unknown> }));
    ws.once('close', (code) => resolve({ closed: code }));
  });
  ws.send(frame, { binary: options.binary ?? false });
  const result = await outcome;
  ws.terminate();
  return result;
}

/** Raw bytes on a fresh connection; what the server wrote back before it closed the connection. */
async function rawExchange(bytes: Buffer | string, upgrade = false): Promise<string> {
  const port = new URL(server.url).port;
  return new Promise((resolve, reject) => {
    const socket = connect(Number(port), '127.0.0.1');
    let received = '';
    socket.on('error', reject);
    socket.on('data', (chunk) => {
      received += chunk.toString('latin1');
      if (upgrade && received.includes('\r\n\r\n') && !socket.destroyed) {
        upgrade = false;
        socket.write(bytes);
      }
    });
    socket.on('close', () => resolve(received));
    socket.on('connect', () => {
      if (!upgrade) {
        socket.end(bytes);
        return;
      }
      socket.write(
        `GET /cloud HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
          'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n',
      );
    });
  });
}

describe('bad frames on the cloud socket', () => {
  it.each<[string, string | Buffer, { binary?: boolean }, SocketOutcome]>([
    ['null', 'null', {}, { closed: 1007 }],
    ['an array', '[1,2]', {}, { closed: 1007 }],
    ['a string', '"login"', {}, { closed: 1007 }],
    ['text that is not JSON', '{"id":', {}, { closed: 1007 }],
    ['an object id', '{"id":{},"method":"login"}', {}, { closed: 1007 }],
    ['a binary frame', Buffer.from('{"id":1,"method":"login"}'), { binary: true }, { closed: 1007 }],
    ['a method that is an object', '{"id":1,"method":{"toString":0}}', {}, { answer: { id: 1, error: { code: 2000, message: 'method must be a string' } } }],
    ['an unknown method', '{"id":"a","method":"format"}', {}, { answer: { id: 'a', error: { code: 2000, message: 'unknown method format' } } }],
    ['params nested 50,000 deep', `{"id":2,"method":"login","params":${nestedText(50_000)}}`, {}, { answer: { id: 2, error: { code: 2000, message: 'params nest too deeply' } } }],
    ['credentials that are no record', '{"id":4,"method":"getMyProfile","auth":"alice"}', {}, { answer: { id: 4, error: { code: 2000, message: 'auth must name an app, a user and a signature' } } }],
    [
      'credentials the cloud never issued',
      JSON.stringify({ id: 5, method: 'getMyProfile', auth: { SDKAppID: 1400000001, userID: '10001', userSig: 'forged' } }),
      {},
      { answer: { id: 5, error: { code: 70002, message: 'userSig verification failed' } } },
    ],
    ['a frame over 1 MiB', JSON.stringify({ id: 3, method: 'login', params: { userSig: 'x'.repeat(1024 * 1024) } }), {}, { closed: 1009 }],
  ])('%s is refused without harm', async (_label, frame, options, expected) => {
    expect(await sendFrame(frame, options)).toEqual(expected);
    await expectHealthy();
  });

  it('answers a call on a connection not signed in as the user its own credentials name, and keeps the connection signed out', async () => {
    const { im_user_id, user_sig } = await signIn(server);
    const auth = { SDKAppID: server.world.cloud.appId, userID: String(im_user_id), userSig: String(user_sig) };
    expect(await sendFrame(JSON.stringify({ id: 6, method: 'getMyProfile', params: {}, auth }))).toMatchObject({ answer: { id: 6, result: { userID: auth.userID } } });
    expect(server.world.cloud.peers.has(auth.userID)).toBe(false);
  });

  it.each([
    ['a reserved opcode', Buffer.from([0x83, 0x80, 0, 0, 0, 0])],
    ['an unmasked client frame', Buffer.from([0x81, 0x01, 0x41])],
  ])('closes the connection on %s', async (_label, frame) => {
    const answer = await rawExchange(frame, true);
    expect(answer).toMatch(/^HTTP\/1.1 101/);
    await expectHealthy();
  });
});

describe('bad HTTP requests', () => {
  it.each<[string, string, number]>([
    ['a request target that is no address', 'GET http://[ HTTP/1.1\r\nHost: x\r\n\r\n', 400],
    ['an upgrade to a target that is no address', 'GET http://[ HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n', 0],
  ])('answers %s', async (_label, request, status) => {
    const answer = await rawExchange(request);
    if (status === 0) expect(answer).toBe('');
    else expect(answer).toMatch(new RegExp(`^HTTP/1.1 ${status}`));
    await expectHealthy();
  });

  it.each<[string, () => Promise<Response>, number]>([
    ['a body that is not JSON', () => fetch(`${server.url}/app/scanLogin/session`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{' }), 400],
    ['a public body nested 50,000 deep', () => fetch(`${server.url}/app/scanLogin/session`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: nestedText(50_000) }), 400],
    ['a public body over 1 MiB', () => fetch(`${server.url}/app/scanLogin/session`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: 'x'.repeat(1024 * 1024 + 1) }), 413],
    ['a broken multipart body', async () => {
      const { access_token } = await signIn(server);
      return fetch(`${server.url}/app/resource/oss/upload`, {
        method: 'POST',
        headers: { clientid: TEST_CLIENT_ID, Authorization: `Bearer ${access_token}`, 'Content-Type': 'multipart/form-data; boundary=x' },
        body: '--x\r\nContent-Disposition: form-data; name="file"\r\n',
      });
    }, 400],
  ])('refuses %s', async (_label, send, status) => {
    expect((await send()).status).toBe(status);
    await expectHealthy();
  });

  it('refuses a signed-in body nested 50,000 deep and keeps saving the state', async () => {
    const { access_token } = await signIn(server);
    const deep = await fetch(`${server.url}/app/setting/feedback`, {
      method: 'POST',
      headers: { clientid: TEST_CLIENT_ID, Authorization: `Bearer ${access_token}`, 'Content-Type': 'application/json' },
      body: `{"content":"deep","detail":${nestedText(50_000)}}`,
    });
    expect(deep.status).toBe(400);
    const encrypted = await call(server, '/auth/refresh', { encrypt: true, body: { refresh_token: nested(1000), client_id: TEST_CLIENT_ID } });
    expect(encrypted.status).toBe(400);
    expect((await call(server, '/app/setting/feedback', { token: access_token, body: { content: 'fine' } })).envelope.code).toBe(200);
    server.world.flush();
    expect(server.logLines.join('\n')).not.toContain('cannot save');
    await expectHealthy();
  });

  it('keeps running and logs when a save fails', async () => {
    server.world.state.feedback.push({ userId: 0, at: 0, body: { detail: nested(50_000) } as Record<string, unknown> });
    server.world.flush();
    expect(server.logLines.at(-1)).toMatch(/cannot save the state/);
    server.world.state.feedback.pop();
    await expectHealthy();
  });
});

describe('many stalled public bodies', () => {
  it('answers busy past the limit, still serves signed-in users, and recovers once they end', async () => {
    const { access_token } = await signIn(server);
    const port = Number(new URL(server.url).port);
    const stalled = Array.from({ length: 32 }, () => {
      const socket = connect(port, '127.0.0.1');
      socket.on('error', () => undefined);
      socket.write('POST /app/scanLogin/session HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{');
      return socket;
    });
    const open = () => call(server, '/app/scanLogin/session', { body: { clientType: 'desktop' } });
    await expect.poll(async () => (await open()).status).toBe(503);
    expect((await call(server, '/app/user/getInfo', { token: access_token })).envelope.code).toBe(200);
    for (const socket of stalled) socket.destroy();
    await expect.poll(async () => (await open()).status).toBe(200);
    await expectHealthy();
  });
});

describe('uploads with a bad content type', () => {
  function multipart(contentType: string): { body: string; type: string } {
    const head = `--b\r\nContent-Disposition: form-data; name="file"; filename="page.html"\r\nContent-Type: ${contentType}\r\n\r\n`;
    return { body: `${head}<p>hi</p>\r\n--b--\r\n`, type: 'multipart/form-data; boundary=b' };
  }

  it.each([
    ['a parameter with an open quote', 'text/plain; charset="'],
    ['a bare word', 'html'],
  ])('stores %s as bytes of no kind', async (_label, contentType) => {
    const { access_token } = await signIn(server);
    const { body, type } = multipart(contentType);
    const uploaded = (await fetch(`${server.url}/app/resource/oss/upload`, {
      method: 'POST',
      headers: { clientid: TEST_CLIENT_ID, Authorization: `Bearer ${access_token}`, 'Content-Type': type },
      body,
    }).then((response) => response.json())) as { data: { url: string } };
    const served = await fetch(uploaded.data.url);
    expect(served.headers.get('content-type')).toBe('application/octet-stream');
    await expectHealthy();
  });

  it('serves a file saved with a line break in its type, as bytes of no kind', async () => {
    server.world.uploads.write('legacy', new TextEncoder().encode('<script>1</script>'));
    server.world.state.uploads.push({ ossId: 'legacy', fileName: 'x.html', contentType: 'text/html\r\nSet-Cookie: a=b', size: 18, userId: 1 });
    const served = await fetch(`${server.url}/files/legacy/x.html`);
    expect(served.status).toBe(200);
    expect(served.headers.get('content-type')).toBe('application/octet-stream');
    expect(served.headers.get('set-cookie')).toBeNull();
    await expectHealthy();
  });

  it('serves a chat upload announced with a line break in its type', async () => {
    const { user_sig, im_user_id } = await signIn(server);
    const ws = await openCloud();
    const answers: Record<string, unknown>[] = [];
    ws.on('message', (data) => answers.push(JSON.parse(String(data)) as Record<string, unknown>));
    const ask = async (id: number, method: string, params: unknown) => {
      ws.send(JSON.stringify({ id, method, params }));
      await expect.poll(() => answers.find((answer) => answer['id'] === id)).toBeDefined();
      return answers.find((answer) => answer['id'] === id)!['result'] as Record<string, unknown>;
    };
    await ask(1, 'login', { SDKAppID: server.world.cloud.appId, userID: im_user_id, userSig: user_sig });
    const { uploadID } = await ask(2, 'uploadBegin', { fileName: 'a.html', contentType: 'text/html\r\nX-Evil: 1', size: 2 });
    await ask(3, 'uploadChunk', { uploadID, base64: Buffer.from('hi').toString('base64') });
    const { url } = await ask(4, 'uploadEnd', { uploadID });
    ws.terminate();
    const served = await fetch(String(url));
    expect(served.headers.get('content-type')).toBe('application/octet-stream');
    expect(served.headers.get('x-evil')).toBeNull();
    await expectHealthy();
  });
});
