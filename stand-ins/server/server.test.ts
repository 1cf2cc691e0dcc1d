import { createPrivateKey } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { DEMO_PRIVATE_KEY_URL } from './app.js';
import { BodyDecipherError, decryptJsonRequest } from './http/body-decipher.js';
import { STATE_FILE_NAME } from './state/state-file.js';
import { call, control, encryptRequest, signIn, startTestServer, TEST_CLIENT_ID, type TestServer } from './test-support.js';

let server: TestServer;
beforeEach(async () => {
  server = await startTestServer();
});
afterEach(async () => {
  await server.dispose();
});

describe('envelope and CORS', () => {
  it.each([
    ['velm://localhost', 204, 'velm://localhost'],
    ['http://127.0.0.1:5173', 204, 'http://127.0.0.1:5173'],
    ['http://127.0.0.1:4173', 204, 'http://127.0.0.1:4173'],
    ['http://127.0.0.1:4174', 403, null],
    ['https://evil.example', 403, null],
  ])('answers a preflight from %s with %i', async (origin, status, allowed) => {
    const response = await fetch(`${server.url}/auth/login`, {
      method: 'OPTIONS',
      headers: { Origin: origin, 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'clientid,isencrypt,encrypt-key,authorization' },
    });
    expect(response.status).toBe(status);
    expect(response.headers.get('access-control-allow-origin')).toBe(allowed);
    if (allowed) {
      const allowedHeaders = response.headers.get('access-control-allow-headers')!.toLowerCase();
      for (const header of ['clientid', 'isencrypt', 'encrypt-key', 'authorization', 'content-type']) expect(allowedHeaders).toContain(header);
    }
  });

  it('answers the probe path, a pending row and an unknown path as envelopes', async () => {
    const probe = await call(server, '/health', { headers: { Origin: 'velm://localhost' } });
    expect(probe).toMatchObject({ status: 200, envelope: { code: 200, data: { status: 'up', service: 'velm-stand-in' } } });
    expect(probe.headers.get('access-control-allow-origin')).toBe('velm://localhost');
    const pending = await call(server, '/app/moments/notice/clearAll', { method: 'POST', body: {} });
    expect(pending.envelope).toEqual({ code: 501, msg: 'not yet available in the stand-in: POST /app/moments/notice/clearAll' });
    expect((await call(server, '/nowhere')).status).toBe(404);
  });

  it('seeds a last message into every conversation of the demo, with only the greeting unread', () => {
    const rows = (viewer: string) =>
      server.world.cloud.conversationList(viewer).map((row) => [row.conversationID, row.lastMessage.messageForShow, row.unreadCount]);
    expect(rows('10002')).toEqual(
      expect.arrayContaining([
        ['C2C10001', '你好，Bob！', 1],
        ['GROUPvelm-demo', '欢迎来到 Velm 演示群', 0],
      ]),
    );
    expect(rows('10003')).toEqual([['GROUPvelm-demo', '欢迎来到 Velm 演示群', 0]]);
  });

  it('gives the chat bootstrap configuration with a usable app id and its own cloud address', async () => {
    const { envelope } = await call(server, '/app/setting/imConfig');
    expect(envelope.data.appId).toBeGreaterThan(0);
    expect(envelope.data.cloudUrl).toBe(`${server.url.replace('http', 'ws')}/cloud`);
  });

  it('serves a real PNG captcha', async () => {
    const { envelope } = await call(server, '/auth/code');
    const png = Buffer.from(envelope.data.img, 'base64');
    expect(png.subarray(1, 4).toString('ascii')).toBe('PNG');
    expect(envelope.data.uuid).toMatch(/[0-9a-f-]{36}/);
  });
});

describe('sign-in and tokens', () => {
  it('signs in with an encrypted password body and keeps secrets out of the request log', async () => {
    const data = await signIn(server);
    expect(data).toMatchObject({ access_token: expect.any(String), refresh_token: expect.any(String), user_sig: expect.any(String), im_user_id: '10001' });
    const info = await call(server, '/app/user/getInfo', { token: data['access_token'] });
    expect(info.envelope.data).toMatchObject({ username: 'alice', imUserId: '10001' });
    const log = server.logLines.join('\n');
    for (const secret of [data['access_token'], data['refresh_token'], data['user_sig'], 'Alice#2025']) expect(log).not.toContain(secret);
  });

  it.each<[string, { encrypt: boolean; password?: string }]>([
    ['a plain body', { encrypt: false }],
    ['a wrong password', { encrypt: true, password: 'nope' }],
  ])('refuses %s', async (_label, variant) => {
    const uuid = (await call(server, '/auth/code')).envelope.data.uuid;
    const { code } = await control(server, 'captcha/last');
    const answer = await call(server, '/auth/login', {
      encrypt: variant.encrypt,
      body: { username: 'alice', password: variant.password ?? 'Alice#2025', code, uuid, clientId: TEST_CLIENT_ID, grantType: 'frontendPassword' },
    });
    expect(answer.envelope.code).not.toBe(200);
    expect(answer.envelope.data).toBeUndefined();
  });

  it('refreshes an expired access token once per refresh token (rotation)', async () => {
    const first = await signIn(server);
    await control(server, 'tokens/expire');
    expect((await call(server, '/app/user/getInfo', { token: first['access_token'] })).status).toBe(401);
    const refresh = (token: string) =>
      call(server, '/auth/refresh', { encrypt: true, body: { refresh_token: token, client_id: TEST_CLIENT_ID } });
    const rotated = await refresh(first['refresh_token']);
    expect(rotated.envelope.code).toBe(200);
    expect(rotated.envelope.data.refresh_token).not.toBe(first['refresh_token']);
    expect((await call(server, '/app/user/getInfo', { token: rotated.envelope.data.access_token })).envelope.code).toBe(200);
    expect((await refresh(first['refresh_token'])).envelope.code).toBe(401);
  });

  it.each([
    ['http', 401],
    ['envelope', 200],
  ])('answers forced unauthorised requests in the %s style', async (style, status) => {
    const { access_token } = await signIn(server);
    await control(server, 'unauthorized', { count: 1, style });
    const refused = await call(server, '/app/user/getInfo', { token: access_token });
    expect(refused).toMatchObject({ status, envelope: { code: 401 } });
    expect((await call(server, '/app/user/getInfo', { token: access_token })).envelope.code).toBe(200);
  });

  it('drops sign-ins whose refresh token has run out when the next one is made', async () => {
    await signIn(server);
    server.clock.advance(31 * 24 * 60 * 60 * 1000);
    const { access_token } = await signIn(server, 'bob', 'Bob#2025');
    expect(server.world.state.sessions).toHaveLength(1);
    expect((await call(server, '/app/user/getInfo', { token: access_token })).envelope.data.username).toBe('bob');
  });

  it('refuses a token presented by another client id', async () => {
    const { access_token } = await signIn(server);
    expect((await call(server, '/app/user/getInfo', { token: access_token, clientId: 'someone-else' })).status).toBe(401);
  });

  it('signs in by an e-mail code read from the control endpoint', async () => {
    await call(server, '/resource/email/code?email=bob@velm.test&type=login');
    const sent = await control(server, 'codes/last');
    expect(sent).toMatchObject({ channel: 'email', target: 'bob@velm.test', purpose: 'login' });
    const body = { email: 'bob@velm.test', emailCode: sent.code, clientId: TEST_CLIENT_ID, grantType: 'frontendEmail' };
    expect((await call(server, '/auth/login', { encrypt: true, body })).envelope.data.im_user_id).toBe('10002');
    expect((await call(server, '/auth/login', { encrypt: true, body })).envelope.code).not.toBe(200);
  });
});

describe('registration', () => {
  it('registers an account with an e-mail code, and its user info names no gender', async () => {
    await call(server, '/resource/email/code?email=dora@velm.test&type=register');
    const emailCode = (await control(server, 'codes/last')).code;
    const captcha = await call(server, '/auth/code');
    const { code } = await control(server, 'captcha/last');
    const body = { email: 'dora@velm.test', emailCode, password: 'Dora#2025', code, uuid: captcha.envelope.data.uuid, clientId: TEST_CLIENT_ID };
    const registered = await call(server, '/auth/register', { encrypt: true, body });
    expect(registered.envelope.code).toBe(200);
    const info = await call(server, '/app/user/getInfo', { token: registered.envelope.data.access_token });
    // "2" is the backend's code for a gender not given; "0" would read as male.
    expect(info.envelope.data).toMatchObject({ username: 'dora@velm.test', sex: '2' });
  });
});

describe('the control endpoint', () => {
  /** A control order as a raw request, so that any method, header and Host can be sent. */
  function order(options: { method?: string; headers?: Record<string, string>; server?: TestServer }): Promise<number> {
    const target = options.server ?? server;
    return new Promise((resolve, reject) => {
      const outgoing = request(
        `${target.url}/__stand-in/line`,
        { method: options.method ?? 'POST', headers: { 'Content-Type': 'application/json', ...options.headers } },
        (answer) => {
          answer.resume();
          resolve(answer.statusCode ?? 0);
        },
      );
      outgoing.on('error', reject);
      outgoing.end(options.method === 'GET' ? undefined : JSON.stringify({ mode: 'fail' }));
    });
  }

  it.each<[string, { method?: string; headers?: Record<string, string> }, number]>([
    ['a GET, as an image tag sends it', { method: 'GET', headers: { 'x-stand-in-control': '1' } }, 405],
    ['a POST without the control header, as a form sends it', {}, 403],
    ['a control header of another value', { headers: { 'x-stand-in-control': 'yes' } }, 403],
    ['another host name (a name rebound to the loopback)', { headers: { 'x-stand-in-control': '1', Host: 'evil.example' } }, 403],
  ])('refuses %s and changes nothing', async (_label, options, status) => {
    expect(await order(options)).toBe(status);
    expect((await fetch(`${server.url}/health`)).status).toBe(200);
  });

  it('refuses the preflight of every origin, and obeys a proper order', async () => {
    for (const origin of ['https://evil.example', 'velm://localhost']) {
      const preflight = await fetch(`${server.url}/__stand-in/reset`, {
        method: 'OPTIONS',
        headers: { Origin: origin, 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'x-stand-in-control' },
      });
      expect(preflight.status).toBe(403);
    }
    expect(await order({ headers: { 'x-stand-in-control': '1' } })).toBe(200);
    expect((await fetch(`${server.url}/health`)).status).toBe(503);
  });

  it('is not there when turned off', async () => {
    const closed = await startTestServer(undefined, 0, { control: false });
    try {
      expect(await order({ server: closed, headers: { 'x-stand-in-control': '1' } })).toBe(404);
      expect((await fetch(`${closed.url}/health`)).status).toBe(200);
    } finally {
      await closed.dispose();
    }
  });
});

describe('verification codes', () => {
  const sendCode = (email = 'bob@velm.test') => call(server, `/resource/email/code?email=${encodeURIComponent(email)}&type=login`);
  const signInWith = (emailCode: string) =>
    call(server, '/auth/login', { encrypt: true, body: { email: 'bob@velm.test', emailCode, clientId: TEST_CLIENT_ID, grantType: 'frontendEmail' } });

  it.each([
    [4, 200],
    [5, 500],
  ])('after %i wrong answers the right code gives %i', async (wrongTries, code) => {
    await sendCode();
    const sent = await control(server, 'codes/last');
    for (let i = 0; i < wrongTries; i += 1) expect((await signInWith('000000x')).envelope.code).not.toBe(200);
    expect((await signInWith(sent.code)).envelope.code).toBe(code);
  });

  it('sends one code a minute per address, and only the newest counts', async () => {
    expect((await sendCode()).envelope.code).toBe(200);
    const first = await control(server, 'codes/last');
    expect((await sendCode()).envelope).toEqual({ code: 500, msg: '验证码发送过于频繁，请稍后再试' });
    expect((await sendCode('carol@velm.test')).envelope.code).toBe(200);
    server.clock.advance(60_000);
    expect((await sendCode()).envelope.code).toBe(200);
    const second = (await control(server, 'codes/last')) as { code: string; target: string };
    expect(second.target).toBe('bob@velm.test');
    expect((await signInWith(first.code)).envelope.code).not.toBe(200);
    expect((await signInWith(second.code)).envelope.code).toBe(200);
  });
});

describe('QR sign-in', () => {
  async function newSession() {
    return (await call(server, '/app/scanLogin/session', { body: { clientType: 'desktop', clientName: 'Velm Desktop' } })).envelope.data;
  }
  const status = async (sid: string, secret: string) =>
    (await call(server, `/app/scanLogin/status?sid=${encodeURIComponent(sid)}&secret=${encodeURIComponent(secret)}`)).envelope;
  const exchange = (sid: string, secret: string) =>
    call(server, '/auth/login', { encrypt: true, body: { sid, secret, clientId: TEST_CLIENT_ID, grantType: 'frontendScanLogin' } });

  it('exchanges a session confirmed through the control endpoint, once', async () => {
    const session = await newSession();
    expect((await status(session.sid, session.secret)).data.status).toBe('created');
    expect((await exchange(session.sid, session.secret)).envelope.code).not.toBe(200);
    await control(server, 'scan/confirm', { sid: session.sid, username: 'bob' });
    expect((await status(session.sid, session.secret)).data).toMatchObject({ status: 'confirmed', confirmedUserId: '10002' });
    expect((await exchange(session.sid, session.secret)).envelope.data.im_user_id).toBe('10002');
    expect((await status(session.sid, session.secret)).data.status).toBe('consumed');
    expect(server.logLines.join('\n')).not.toContain(session.secret);
  });

  it.each([
    ['cancel', 'cancelled'],
    ['expire', 'expired'],
  ])('reports a session the control endpoint %ss', async (action, expected) => {
    const session = await newSession();
    await control(server, `scan/${action}`, { sid: session.sid });
    expect((await status(session.sid, session.secret)).data.status).toBe(expected);
  });

  it('expires a session by the clock and refuses a wrong secret', async () => {
    const session = await newSession();
    expect((await status(session.sid, 'wrong')).code).not.toBe(200);
    server.clock.advance(121_000);
    expect((await status(session.sid, session.secret)).data.status).toBe('expired');
  });

  it('forgets an ended session some minutes later, once new sessions are opened', async () => {
    const session = await newSession();
    server.clock.advance(239_000);
    await newSession();
    expect((await status(session.sid, session.secret)).data.status).toBe('expired');
    server.clock.advance(2_000);
    await newSession();
    expect((await status(session.sid, session.secret)).code).not.toBe(200);
  });
});

describe('state and uploads', () => {
  it('uploads a file, serves it back with CORS and keeps the state across a restart', async () => {
    const { access_token } = await signIn(server);
    const form = new FormData();
    form.append('file', new Blob(['avatar bytes'], { type: 'image/png' }), 'me.png');
    const uploaded = await fetch(`${server.url}/app/resource/oss/upload`, {
      method: 'POST',
      headers: { clientid: TEST_CLIENT_ID, Authorization: `Bearer ${access_token}` },
      body: form,
    }).then((response) => response.json() as Promise<{ data: { url: string; ossId: string; fileName: string } }>);
    expect(uploaded.data.fileName).toBe('me.png');
    const served = await fetch(uploaded.data.url, { headers: { Origin: 'velm://localhost' } });
    expect(await served.text()).toBe('avatar bytes');
    expect(served.headers.get('access-control-allow-origin')).toBe('velm://localhost');
    await call(server, '/app/user/profile', { method: 'PUT', token: access_token, body: { nickname: 'Alicia', avatar: uploaded.data.ossId } });

    await server.close();
    server = await startTestServer(server.dataDir);
    const info = await call(server, '/app/user/getInfo', { token: access_token });
    expect(info.envelope.data).toMatchObject({ nickname: 'Alicia', avatarOssId: uploaded.data.ossId });
  });

  it.each([
    ['text that is not JSON', '{"version":1,"users":['],
    ['another version', '{"version":7,"users":[],"sessions":[],"uploads":[]}'],
    ['no state at all', '[]'],
  ])('refuses to start over a state file holding %s, and keeps the file', async (_label, damaged) => {
    await server.close();
    const path = join(server.dataDir, STATE_FILE_NAME);
    writeFileSync(path, damaged);
    await expect(startTestServer(server.dataDir)).rejects.toThrow(new RegExp(`${path}.*--reset-state`));
    expect(readFileSync(path, 'utf8')).toBe(damaged);
    server = await startTestServer(server.dataDir, 0, { resetState: true });
    expect((await call(server, '/health')).status).toBe(200);
    expect(JSON.parse(readFileSync(path, 'utf8'))).toMatchObject({ version: 1 });
  });

  it.each([
    ['page.html', 'text/html', 'attachment'],
    ['drawing.svg', 'image/svg+xml', 'attachment'],
    ['note.txt', 'text/plain', 'attachment'],
    ['me.png', 'image/png', null],
    ['clip.mp4', 'video/mp4', null],
    ['voice.m4a', 'audio/mp4', null],
  ])('serves the upload %s unsniffed, as a download unless it is a picture, sound or video', async (fileName, type, disposition) => {
    const { access_token } = await signIn(server);
    const form = new FormData();
    form.append('file', new Blob(['<script>alert(1)</script>'], { type }), fileName);
    const uploaded = await fetch(`${server.url}/app/resource/oss/upload`, {
      method: 'POST',
      headers: { clientid: TEST_CLIENT_ID, Authorization: `Bearer ${access_token}` },
      body: form,
    }).then((response) => response.json() as Promise<{ data: { url: string } }>);
    const served = await fetch(uploaded.data.url);
    expect(served.headers.get('content-type')).toBe(type);
    expect(served.headers.get('x-content-type-options')).toBe('nosniff');
    expect(served.headers.get('content-disposition')).toBe(disposition);
  });

  it('makes the line fail and recover', async () => {
    await control(server, 'line', { mode: 'fail' });
    expect((await fetch(`${server.url}/health`)).status).toBe(503);
    await control(server, 'line', { mode: 'ok' });
    expect((await fetch(`${server.url}/health`)).status).toBe(200);
  });

  it('decrypts a body encrypted with the front end’s cipher (crypto-js and jsencrypt)', () => {
    const body = { username: 'alice', 名字: '爱丽丝', nested: { list: [1, 'two'] } };
    const { encryptKey, payload } = encryptRequest(body);
    const privateKey = createPrivateKey(readFileSync(DEMO_PRIVATE_KEY_URL));
    expect(decryptJsonRequest(privateKey, encryptKey, payload)).toEqual(body);
    expect(() => decryptJsonRequest(privateKey, encryptKey.slice(4), payload)).toThrow(BodyDecipherError);
  });
});

describe('privacy settings and default avatars', () => {
  it('keeps the friend-adding rule and the moments span per user, refusing values outside their lists', async () => {
    const { access_token } = await signIn(server);
    expect((await call(server, '/app/moments/setting', { token: access_token })).envelope.data).toEqual({ visibleDays: '0' });
    for (const [path, body] of [
      ['/app/user/privacy/friendAllowType', { allowType: 'AllowType_Type_DenyAny' }],
      ['/app/moments/setting', { visibleDays: '30' }],
    ] as const) {
      expect((await call(server, path, { method: 'PUT', token: access_token, body })).envelope.code).toBe(200);
    }
    expect((await call(server, '/app/moments/setting', { token: access_token })).envelope.data).toEqual({ visibleDays: '30' });
    for (const [path, body] of [
      ['/app/user/privacy/friendAllowType', { allowType: 'anyone' }],
      ['/app/moments/setting', { visibleDays: '365' }],
    ] as const) {
      expect((await call(server, path, { method: 'PUT', token: access_token, body })).envelope.code).not.toBe(200);
    }
    expect((await call(server, '/app/moments/setting')).status).toBe(401);
  });

  it('lists eight tones and keeps each user\'s notification setting, refusing unknown tones and flags', async () => {
    const { access_token } = await signIn(server);
    const sounds = (await call(server, '/app/user/notification/sounds', { token: access_token })).envelope.data as { soundKey: string }[];
    expect(sounds.map((sound) => sound.soundKey)).toEqual(['sound_1', 'sound_2', 'sound_3', 'sound_4', 'sound_5', 'sound_6', 'sound_7', 'sound_8']);
    expect((await call(server, '/app/user/notification/setting', { token: access_token })).envelope.data).toMatchObject({ soundKey: 'sound_8', inAppSoundEnabled: '0' });
    const changed = { soundKey: 'sound_3', callSoundKey: 'sound_5', inAppSoundEnabled: '1' };
    expect((await call(server, '/app/user/notification/setting', { method: 'PUT', token: access_token, body: changed })).envelope.code).toBe(200);
    expect((await call(server, '/app/user/notification/setting', { token: access_token })).envelope.data).toMatchObject({ ...changed, systemPushEnabled: '0' });
    for (const body of [{ soundKey: 'sound_9' }, { inAppSoundEnabled: true }]) {
      expect((await call(server, '/app/user/notification/setting', { method: 'PUT', token: access_token, body })).envelope.code).not.toBe(200);
    }
  });

  it('keeps the conversations a user muted, refusing ids of no conversation kind', async () => {
    const { access_token } = await signIn(server);
    const put = (body: unknown) => call(server, '/app/user/notification/conversation', { method: 'PUT', token: access_token, body });
    expect((await put({ conversationId: 'c2c_10002', muted: true, muteForever: true })).envelope.code).toBe(200);
    expect((await put({ conversationId: 'group_@TGS#1', muted: false, muteForever: false })).envelope.code).toBe(200);
    for (const body of [{ conversationId: 'C2C10002', muted: true }, { conversationId: 'c2c_', muted: true }, { conversationId: 'c2c_1', muted: 'yes' }]) {
      expect((await put(body)).envelope.code).not.toBe(200);
    }
  });

  it('lists ready-made avatars whose addresses serve pictures', async () => {
    const { access_token } = await signIn(server);
    const list = (await call(server, '/app/avatar/defaults', { token: access_token })).envelope.data as { url: string }[];
    expect(list.length).toBeGreaterThan(0);
    const picture = await fetch(list[0]!.url);
    expect(picture.headers.get('content-type')).toBe('image/svg+xml');
    expect(await picture.text()).toContain('<svg');
    expect((await fetch(`${server.url}/avatar-files/99.svg`)).status).toBe(404);
  });
});
