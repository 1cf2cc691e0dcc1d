// @vitest-environment node
import { describe, expect, it } from 'vitest';
import demo from '../../../config/runtime-config/demo.json';
import { browserStorage, control, recordingFetch, signIn, TEST_CLIENT_ID, useStandInServer } from '../../test-support/standIn';
import { ApiClientService } from '../api/apiClient';
import { ApiPaths } from '../api/apiPaths';
import { SESSION_KEYS, StorageKeys } from '../storage/storageKeys';
import { createAuthApi, type AuthApiDeps } from './authApi';

const server = useStandInServer();

function againstServer(baseUrl = () => server().url) {
  const storage = browserStorage();
  const recorder = recordingFetch();
  const client = new ApiClientService({
    storage,
    baseUrl,
    clientId: () => TEST_CLIENT_ID,
    publicKeyBase64: () => demo.rsaPublicKeyBase64,
    now: () => Date.now(),
    fetch: recorder.fetch,
  });
  return { storage, seen: recorder.seen, auth: createAuthApi({ client, storage, clientId: () => TEST_CLIENT_ID }) };
}

// Nothing listens on port 9 of the loopback: every request fails at once.
const OFFLINE = () => 'http://127.0.0.1:9';

interface SentRequest {
  method: string;
  path: string;
  body: unknown;
  options: unknown;
}

/** A client that answers every request with the given envelope and keeps what was sent. */
function answering(envelope: unknown) {
  const sent: SentRequest[] = [];
  const reply = (method: string) => async (path: string, bodyOrOptions?: unknown, options?: unknown) => {
    sent.push(method === 'get' ? { method, path, body: undefined, options: bodyOrOptions } : { method, path, body: bodyOrOptions, options });
    return { data: envelope } as never;
  };
  const storage = browserStorage();
  const client = { get: reply('get'), post: reply('post'), put: reply('put') } as unknown as AuthApiDeps['client'];
  return { sent, storage, auth: createAuthApi({ client, storage, clientId: () => 'web-client' }) };
}

async function passwordSignIn(auth: ReturnType<typeof againstServer>['auth'], password = 'Alice#2025') {
  const captcha = await auth.getCodeImg();
  const { code } = await control(server(), 'captcha/last');
  return auth.login('alice', password, undefined, code, captcha.uuid);
}

describe('AuthApi against the stand-in server', () => {
  it('signs in with a password and stores the result', async () => {
    const { auth, storage } = againstServer();
    const answer = await passwordSignIn(auth);
    expect(answer.msg).toBe('登录成功');
    expect(answer.result.accessToken).not.toBe('');
    expect(answer.result.userSig).toBeTruthy();
    expect(answer.result.imUserId).toBeTruthy();
    auth.saveLoginResult(answer.result);
    expect(storage.get(StorageKeys.accessToken)).toBe(answer.result.accessToken);
    expect(storage.get(StorageKeys.imUserId)).toBe(answer.result.imUserId);
    const info = await auth.getUserInfoWithAutoRefresh();
    expect(info['username']).toBe('alice');
    expect(auth.resolveImUserIdFromUserInfo(info)).toBe(answer.result.imUserId);
  });

  it('passes the server message of a refused sign-in', async () => {
    const { auth } = againstServer();
    await expect(passwordSignIn(auth, 'wrong-password')).rejects.toThrow('用户名或密码错误');
  });

  it('signs in with an e-mail code and an SMS code', async () => {
    const { auth } = againstServer();
    expect(await auth.sendEmailCode('alice@velm.test')).toBe('验证码发送成功');
    const mailed = await control(server(), 'codes/last');
    expect((await auth.emailLogin('alice@velm.test', mailed.code)).result.accessToken).not.toBe('');
    await auth.sendSmsCode('13800000001');
    const texted = await control(server(), 'codes/last');
    expect((await auth.smsLogin('13800000001', texted.code)).msg).toBe('登录成功');
    await expect(auth.sendSmsCode('13999999999')).rejects.toThrow('账号不存在');
  });

  it('follows a scan session from waiting to confirmed and exchanges it for tokens', async () => {
    const { auth } = againstServer();
    const session = await auth.createScanLoginSession('desktop', 'Velm Desktop');
    expect(session.expireAtMs).toBeGreaterThan(Date.now() - 60000);
    const waiting = await auth.getScanLoginStatus(session.sid, session.secret);
    expect(waiting.confirmedUserId).toBeUndefined();
    await control(server(), 'scan/confirm', { sid: session.sid, username: 'alice' });
    const confirmed = await auth.getScanLoginStatus(session.sid, session.secret);
    expect(confirmed.status).toBe('confirmed');
    expect(confirmed.confirmedUserId).toBeTruthy();
    const answer = await auth.exchangeScanLoginToken(session.sid, session.secret);
    expect(answer.result.imUserId).toBe(confirmed.confirmedUserId);
  });

  it('registers with an e-mail code', async () => {
    const { auth } = againstServer();
    await auth.sendEmailCode('dora@velm.test', 'register');
    const { code: emailCode } = await control(server(), 'codes/last');
    const captcha = await auth.getCodeImg();
    const { code } = await control(server(), 'captcha/last');
    const answer = await auth.register({ password: 'Dora#2025', code, uuid: captcha.uuid, email: 'dora@velm.test', emailCode, inviteCode: '' });
    expect(answer.msg).toBe('注册成功');
    expect(answer.result.accessToken).not.toBe('');
  });

  it('resets a forgotten password with an SMS code', async () => {
    const { auth } = againstServer();
    expect((await auth.getSecurityVerifyPolicy()).forgotPasswordVerifyMode).toBe('sms_email');
    await auth.sendSmsCode('13800000001', 'forgot');
    const { code } = await control(server(), 'codes/last');
    expect(await auth.forgotResetPassword({ newPassword: 'Alice#2026', phonenumber: '13800000001', smsCode: code })).toBe('密码重置成功');
    await expect(passwordSignIn(auth)).rejects.toThrow('用户名或密码错误');
  });

  it('stores the captcha and register options, and falls back to them when the server is unreachable', async () => {
    const online = againstServer();
    const captcha = await online.auth.getCodeImg();
    const config = await online.auth.getRegisterConfig();
    const offline = againstServer(OFFLINE);
    offline.storage.set(StorageKeys.registerPrefetchCaptcha, online.storage.get(StorageKeys.registerPrefetchCaptcha)!);
    offline.storage.set(StorageKeys.registerPrefetchConfig, online.storage.get(StorageKeys.registerPrefetchConfig)!);
    expect(await offline.auth.getCodeImg()).toEqual(captcha);
    expect(await offline.auth.getRegisterConfig()).toEqual(config);
  });

  it.each([
    { name: 'nothing stored', stored: null },
    { name: 'a stored text that does not parse', stored: '{broken' },
  ])('fails offline with $name', async ({ stored }) => {
    const { auth, storage } = againstServer(OFFLINE);
    if (stored !== null) storage.set(StorageKeys.registerPrefetchCaptcha, stored);
    await expect(auth.getCodeImg()).rejects.toThrow();
    await expect(auth.getRegisterConfig()).rejects.toThrow();
  });

  it('refreshes an expired access token once to read the user info', async () => {
    const { auth } = againstServer();
    auth.saveLoginResult((await passwordSignIn(auth)).result);
    await control(server(), 'tokens/expire');
    expect((await auth.getUserInfoWithAutoRefresh())['username']).toBe('alice');
  });

  it('signs out with the stored refresh token, which the server then refuses', async () => {
    const { auth, storage } = againstServer();
    const tokens = await signIn(server());
    storage.set(StorageKeys.accessToken, tokens['access_token']);
    storage.set(StorageKeys.refreshToken, tokens['refresh_token']);
    for (const key of SESSION_KEYS) storage.set(key, storage.get(key) ?? 'x');
    storage.set(StorageKeys.bestBaseUrl, server().url);
    await auth.logout();
    for (const key of SESSION_KEYS) expect(storage.get(key)).toBeNull();
    expect(storage.get(StorageKeys.bestBaseUrl)).toBe(server().url);
    // The revoked refresh token cannot bring the session back.
    storage.set(StorageKeys.refreshToken, tokens['refresh_token']);
    await expect(auth.getUserInfoWithAutoRefresh()).rejects.toThrow();
  });

  it('signs out without a body when no refresh token is stored', async () => {
    const { auth, seen } = againstServer();
    await auth.logout();
    expect(seen.map((request) => [request.method, new URL(request.url).pathname, request.body])).toEqual([['POST', ApiPaths.authLogout, '']]);
  });

  it('clears the session keys offline and then fails with the HTTP error', async () => {
    const { auth, storage } = againstServer(OFFLINE);
    for (const key of SESSION_KEYS) storage.set(key, 'stored');
    await expect(auth.logout()).rejects.toThrow();
    for (const key of SESSION_KEYS) expect(storage.get(key)).toBeNull();
  });
});

describe('AuthApi reading of answers', () => {
  it.each([
    { name: 'missing', data: { img: 'AAA', uuid: 'u1' }, enabled: true },
    { name: 'null', data: { captchaEnabled: null }, enabled: true },
    { name: '0', data: { captchaEnabled: 0 }, enabled: false },
    { name: 'an empty text', data: { captchaEnabled: '' }, enabled: false },
    { name: 'the text "false"', data: { captchaEnabled: 'false' }, enabled: true },
  ])('a captcha flag that is $name reads $enabled', async ({ data, enabled }) => {
    const { auth } = answering({ code: 200, msg: '', data });
    expect((await auth.getCodeImg()).captchaEnabled).toBe(enabled);
  });

  it.each([
    { name: 'im_user_id wins', data: { access_token: 'a', refresh_token: 'r', user_sig: 's', im_user_id: 'im-1', imUserId: 'im-2' }, result: { accessToken: 'a', refreshToken: 'r', userSig: 's', imUserId: 'im-1' } },
    { name: 'imUserId when im_user_id is empty', data: { access_token: 'a', im_user_id: '', imUserId: 'im-2' }, result: { accessToken: 'a', refreshToken: '', imUserId: 'im-2' } },
    { name: 'no signature and no id', data: { access_token: 'a', refresh_token: 'r', user_sig: '' }, result: { accessToken: 'a', refreshToken: 'r' } },
    { name: 'no data', data: undefined, result: { accessToken: '', refreshToken: '' } },
  ])('a sign-in answer: $name', async ({ data, result }) => {
    const { auth } = answering({ code: 200, msg: '  ', data });
    expect(await auth.smsLogin('13800000001', '123456')).toEqual({ result, msg: '登录成功' });
  });

  it('a result without signature or id leaves the stored ones in place', () => {
    const { auth, storage } = answering({});
    storage.set(StorageKeys.userSig, 'old-sig');
    storage.set(StorageKeys.imUserId, 'old-id');
    auth.saveLoginResult({ accessToken: '', refreshToken: '' });
    expect([storage.get(StorageKeys.accessToken), storage.get(StorageKeys.refreshToken)]).toEqual(['', '']);
    expect([storage.get(StorageKeys.userSig), storage.get(StorageKeys.imUserId)]).toEqual(['old-sig', 'old-id']);
  });

  it('sends the password grant encrypted with the client id, rememberMe false unless given', async () => {
    const { auth, sent } = answering({ code: 200, data: {} });
    await auth.login('alice', 'pw', undefined, '1234', 'u1');
    expect(sent[0]).toEqual({
      method: 'post',
      path: ApiPaths.authLogin,
      body: { username: 'alice', password: 'pw', rememberMe: false, code: '1234', uuid: 'u1', clientId: 'web-client', grantType: 'frontendPassword' },
      options: { headers: { isEncrypt: 'true' } },
    });
  });

  it('leaves out empty registration members', async () => {
    const { auth, sent } = answering({ code: 200, data: {} });
    await auth.register({ password: 'pw', code: 'c', uuid: 'u', phonenumber: '138', smsCode: '111', email: '', inviteCode: '' });
    expect(sent[0]!.body).toEqual({ password: 'pw', code: 'c', uuid: 'u', clientId: 'web-client', grantType: 'frontendPassword', phonenumber: '138', smsCode: '111' });
  });

  it.each([
    { given: 'SMS_EMAIL', mode: 'sms_email' },
    { given: ' email ', mode: 'email' },
    { given: 'phone', mode: 'sms' },
    { given: undefined, mode: 'sms' },
  ])('reads the verify mode $given as $mode', async ({ given, mode }) => {
    const { auth } = answering({ code: 200, data: { forgotPasswordVerifyMode: given } });
    expect(await auth.getSecurityVerifyPolicy()).toEqual({ forgotPasswordVerifyMode: mode });
  });

  it.each([
    { name: 'an empty message', envelope: { code: 200, msg: '' }, expected: '' },
    { name: 'no message', envelope: { code: 200 }, expected: '验证码发送成功' },
  ])('a code request answered with $name returns "$expected"', async ({ envelope, expected }) => {
    const { auth } = answering(envelope);
    expect(await auth.sendEmailCode('a@b.c')).toBe(expected);
  });

  it.each([
    { name: 'a refusal without message', envelope: { code: 500 }, error: '获取扫码状态失败' },
    { name: 'a refusal with an empty message', envelope: { code: 500, msg: '' }, error: '' },
  ])('fails on $name with "$error"', async ({ envelope, error }) => {
    const { auth } = answering(envelope);
    await expect(auth.getScanLoginStatus('s', 'x')).rejects.toThrow(new Error(error));
  });

  it.each([
    { expireAt: 1700000000123.9, ms: 1700000000123 },
    { expireAt: '1700000000456abc', ms: 1700000000456 },
    { expireAt: 'soon', ms: 0 },
  ])('reads the expiry $expireAt as $ms', async ({ expireAt, ms }) => {
    const { auth } = answering({ code: 200, data: { sid: 's', status: 'waiting', expireAt, confirmed_user_id: 42 } });
    expect(await auth.getScanLoginStatus('s', 'x')).toEqual({ sid: 's', status: 'waiting', expireAtMs: ms, confirmedUserId: '42' });
  });

  it.each([
    { info: { imUserId: ' ', im_user_id: 'im-7', id: 3 }, im: 'im-7', user: '3' },
    { info: { uid: 'u-1' }, im: 'u-1', user: 'u-1' },
    { info: {}, im: null, user: null },
  ])('resolves ids from $info', async ({ info, im, user }) => {
    const { auth } = answering({});
    expect([auth.resolveImUserIdFromUserInfo(info), auth.resolveUserIdFromUserInfo(info)]).toEqual([im, user]);
  });
});
