// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { computed, reactive, ref } from 'vue';
import demo from '../../../config/runtime-config/demo.json';
import { browserStorage, control, TEST_CLIENT_ID, useStandInServer } from '../../test-support/standIn';
import { ApiClientService } from '../api/apiClient';
import { createAuthApi } from '../auth/authApi';
import type { PlatformKind } from '../platform/platform';
import { StorageKeys } from '../storage/storageKeys';
import { signInWithCode, signInWithPassword } from './loginFlows';
import type { LoginServices } from './loginServices';
import { createRememberedAccountStore, MAX_REMEMBERED_ACCOUNTS, rememberAfterPasswordSignIn, type RememberedAccount } from './rememberedAccounts';
import { registerAccount } from '../register/registerAccount';
import { useLoginSubmit } from './useLoginSubmit';

const server = useStandInServer();

interface Setup {
  services: LoginServices;
  storage: ReturnType<typeof browserStorage>;
  chatLogins: string[];
  invoked: { cmd: string; args: Record<string, unknown> }[];
  logged: string[];
  prepared: number;
}

function servicesAgainstServer(options: { platform?: PlatformKind; chatOk?: boolean; invokeFails?: boolean } = {}): Setup {
  const storage = browserStorage();
  const client = new ApiClientService({
    storage,
    baseUrl: () => server().url,
    clientId: () => TEST_CLIENT_ID,
    publicKeyBase64: () => demo.rsaPublicKeyBase64,
    now: () => Date.now(),
    fetch: globalThis.fetch,
  });
  const setup: Setup = { services: null as unknown as LoginServices, storage, chatLogins: [], invoked: [], logged: [], prepared: 0 };
  setup.services = {
    auth: createAuthApi({ client, storage, clientId: () => TEST_CLIENT_ID }),
    chat: {
      login: async (userId) => {
        setup.chatLogins.push(userId);
        return options.chatOk ?? true;
      },
      prepare: async () => {
        setup.prepared += 1;
        return true;
      },
    },
    storage,
    invoke: async (cmd, args) => {
      setup.invoked.push({ cmd, args: args ?? {} });
      if (options.invokeFails) throw 'account store is locked';
      return cmd === 'list_remembered_accounts' ? [] : null;
    },
    platform: () => options.platform ?? 'web',
    log: (event) => setup.logged.push(event),
  };
  return setup;
}

async function captchaAnswer(setup: Setup) {
  const image = await setup.services.auth.getCodeImg();
  const { code } = await control(server(), 'captcha/last');
  return { captchaEnabled: image.captchaEnabled, uuid: image.uuid, captchaCode: String(code) };
}

describe('password sign-in against the stand-in', () => {
  it('signs in with the captcha, stores the session and the automatic sign-in flags', async () => {
    const setup = servicesAgainstServer({ platform: 'windows' });
    const identity = await signInWithPassword(setup.services, { account: ' alice ', password: 'Alice#2025', autoLogin: true, ...(await captchaAnswer(setup)) });
    expect(identity.name).toBe('Alice');
    // A page entered at another address has no chat configuration yet: the sign-in loads it.
    expect(setup.prepared).toBe(1);
    expect(identity.userId).not.toBe('');
    expect(setup.chatLogins).toHaveLength(1);
    expect(setup.storage.get(StorageKeys.lastGrantType)).toBe('frontendPassword');
    expect(setup.storage.get(StorageKeys.activeUserId)).toBe(identity.userId);
    expect(setup.storage.get(StorageKeys.autoLoginEnabled)).toBe('1');
    expect(setup.storage.get(StorageKeys.autoLoginUserId)).toBe(identity.userId);
  });

  it('refuses a wrong captcha with the server text and stores nothing', async () => {
    const setup = servicesAgainstServer();
    const answer = await captchaAnswer(setup);
    await expect(signInWithPassword(setup.services, { account: 'alice', password: 'Alice#2025', autoLogin: false, ...answer, captchaCode: 'wrong' })).rejects.toThrow('验证码错误');
    expect(setup.storage.get(StorageKeys.accessToken)).toBeNull();
  });

  it('signs the business session out again when the chat sign-in fails', async () => {
    const setup = servicesAgainstServer({ chatOk: false });
    await expect(signInWithPassword(setup.services, { account: 'alice', password: 'Alice#2025', autoLogin: false, ...(await captchaAnswer(setup)) })).rejects.toThrow(
      '聊天服务登录失败，请重新登录',
    );
    expect(setup.storage.get(StorageKeys.accessToken)).toBeNull();
    expect(setup.storage.get(StorageKeys.refreshToken)).toBeNull();
  });

  it('signs out again when the user info cannot be read after the tokens were stored', async () => {
    const setup = servicesAgainstServer();
    const answer = await captchaAnswer(setup);
    await control(server(), 'unauthorized', { count: 5 });
    await expect(signInWithPassword(setup.services, { account: 'alice', password: 'Alice#2025', autoLogin: false, ...answer })).rejects.toMatchObject({
      response: { status: 401 },
      config: { url: '/app/user/getInfo' },
    });
    expect(setup.storage.get(StorageKeys.accessToken)).toBeNull();
  });

  it('browser build never asks for automatic sign-in', async () => {
    const setup = servicesAgainstServer({ platform: 'web' });
    await signInWithPassword(setup.services, { account: 'bob', password: 'Bob#2025', autoLogin: true, ...(await captchaAnswer(setup)) });
    expect(setup.storage.get(StorageKeys.autoLoginEnabled)).toBe('0');
    expect(setup.storage.get(StorageKeys.autoLoginUserId)).toBeNull();
  });
});

describe('code sign-in against the stand-in', () => {
  it.each([
    ['email_code', 'alice@velm.test', 'frontendEmail'],
    ['sms_code', '13800000002', 'frontendSms'],
  ] as const)('%s signs in with the code read from the control endpoint', async (mode, address, grant) => {
    const setup = servicesAgainstServer({ platform: 'windows' });
    setup.storage.set(StorageKeys.autoLoginUserId, 'someone');
    if (mode === 'email_code') await setup.services.auth.sendEmailCode(address, 'login');
    else await setup.services.auth.sendSmsCode(address, 'login');
    const { code } = await control(server(), 'codes/last');
    await signInWithCode(setup.services, { mode, address: ` ${address} `, code: String(code) });
    expect(setup.storage.get(StorageKeys.lastGrantType)).toBe(grant);
    expect(setup.storage.get(StorageKeys.autoLoginEnabled)).toBe('0');
    expect(setup.storage.get(StorageKeys.autoLoginUserId)).toBeNull();
  });

  it.each([
    ['email_code', '请输入邮箱和验证码'],
    ['sms_code', '请输入手机号和验证码'],
  ] as const)('%s with an empty code fails before any request', async (mode, text) => {
    const setup = servicesAgainstServer();
    await expect(signInWithCode(setup.services, { mode, address: 'x', code: ' ' })).rejects.toThrow(text);
  });
});

describe('remembered accounts after a password sign-in', () => {
  const identity = { userId: '7', avatar: '', name: 'Alice' };

  it('a failing native upsert is logged and never fails the sign-in', async () => {
    const setup = servicesAgainstServer({ platform: 'windows', invokeFails: true });
    const store = createRememberedAccountStore(setup.services);
    const list = await rememberAfterPasswordSignIn(setup.services, store, [], { account: 'alice', password: 'p', remember: true, identity });
    expect(list.map((item) => item.u)).toEqual(['alice']);
    expect(setup.logged).toEqual(['remember-account-failed']);
  });

  it('the account pushed out of the twenty is deleted natively', async () => {
    const setup = servicesAgainstServer({ platform: 'windows' });
    const store = createRememberedAccountStore(setup.services);
    const full: RememberedAccount[] = Array.from({ length: MAX_REMEMBERED_ACCOUNTS }, (_, index) => ({ u: `user${index}`, p: 'secret' }));
    const list = await rememberAfterPasswordSignIn(setup.services, store, full, { account: 'alice', password: 'p', remember: true, identity });
    expect(list).toHaveLength(MAX_REMEMBERED_ACCOUNTS);
    expect(list[0]).toEqual({ u: 'alice', p: 'p', uid: '7', n: 'Alice' });
    expect(setup.invoked.map((call) => call.cmd)).toEqual(['upsert_remembered_account', 'delete_remembered_account']);
    expect(setup.invoked[1]?.args).toEqual({ account: 'user19' });
  });

  it('the browser build stores the list without passwords', async () => {
    const setup = servicesAgainstServer({ platform: 'web' });
    const store = createRememberedAccountStore(setup.services);
    await rememberAfterPasswordSignIn(setup.services, store, [], { account: 'alice', password: 'Alice#2025', remember: true, identity });
    expect(setup.storage.get(StorageKeys.rememberedAccounts)).toBe(JSON.stringify([{ u: 'alice', p: '', uid: '7', n: 'Alice' }]));
    expect(setup.storage.get(StorageKeys.selectedUsername)).toBe('alice');
  });

  it('unticked "记住账号" removes the account but keeps it selected', async () => {
    const setup = servicesAgainstServer({ platform: 'web' });
    const store = createRememberedAccountStore(setup.services);
    const list = await rememberAfterPasswordSignIn(setup.services, store, [{ u: 'alice', p: '' }, { u: 'bob', p: '' }], {
      account: 'alice',
      password: 'x',
      remember: false,
      identity,
    });
    expect(list.map((item) => item.u)).toEqual(['bob']);
    expect(setup.storage.get(StorageKeys.selectedUsername)).toBe('alice');
  });
});

describe('the sign-in press against the stand-in', () => {
  /** A press of "立即登录" in the given way, with the steps it took in order and the remembered-account write held until released. */
  async function press(mode: 'password' | 'email_code', options: { password?: string } = {}) {
    const setup = servicesAgainstServer({ platform: 'windows' });
    const steps: string[] = [];
    const chat = setup.services.chat;
    setup.services.chat = { ...chat, login: (userId, userSig) => (steps.push('chat sign-in'), chat.login(userId, userSig)) };
    const store = createRememberedAccountStore(setup.services);
    let releaseWrite = () => {};
    const written = new Promise<void>((done) => (releaseWrite = done));
    const heldStore = { ...store, saveFront: async (...args: Parameters<typeof store.saveFront>) => (steps.push('account write'), await written, store.saveFront(...args)) };
    const captcha = reactive({ enabled: false, uuid: '', image: '', code: '' });
    if (mode === 'password') Object.assign(captcha, await captchaAnswer(setup).then(({ captchaEnabled, uuid, captchaCode }) => ({ enabled: captchaEnabled, uuid, code: captchaCode })));
    const codeForm = reactive({ address: 'alice@velm.test', code: '' });
    if (mode === 'email_code') {
      await setup.services.auth.sendEmailCode(codeForm.address, 'login');
      codeForm.code = String((await control(server(), 'codes/last')).code);
    }
    const accounts = ref<RememberedAccount[]>([]);
    const submit = useLoginSubmit({
      services: setup.services,
      accountStore: heldStore,
      mode: ref(mode),
      isCodeMode: computed(() => mode !== 'password'),
      fields: { account: ref('alice'), password: ref(options.password ?? 'Alice#2025'), remember: ref(true), autoLogin: ref(false), accounts },
      captcha,
      loadCaptcha: async () => void steps.push('new captcha'),
      codeForm,
      agreed: ref(true),
      setAgreed: () => {},
      onSigningIn: () => steps.push(`signing in (${setup.chatLogins.length} chat sign-ins)`),
      onSignedIn: () => steps.push('signed in'),
    });
    const pressed = submit.submit();
    return { steps, accounts, pressed, releaseWrite, submitting: submit.submitting };
  }

  it('tells of the sign-in before its requests, and shows the home view before the remembered account is written', async () => {
    const { steps, accounts, pressed, releaseWrite, submitting } = await press('password');
    await vi.waitFor(() => expect(steps).toContain('signed in'));
    expect(steps).toEqual(['signing in (0 chat sign-ins)', 'chat sign-in', 'account write', 'signed in']);
    expect(accounts.value).toEqual([]);
    releaseWrite();
    await pressed;
    expect(accounts.value.map((account) => account.u)).toEqual(['alice']);
    expect(submitting.value).toBe(false);
  });

  it.each([
    ['a code sign-in', 'email_code', undefined, ['signing in (0 chat sign-ins)', 'chat sign-in', 'signed in']],
    ['a refused password', 'password', 'wrong', ['signing in (0 chat sign-ins)', 'new captcha']],
  ] as const)('%s tells of the sign-in before its requests too', async (_case, mode, password, expected) => {
    const { steps, pressed } = await press(mode, { password });
    await pressed;
    expect(steps).toEqual(expected);
  });
});

describe('registration against the stand-in', () => {
  it('prepares the chat bootstrap before the chat sign-in of the new account', async () => {
    const setup = servicesAgainstServer();
    const image = await setup.services.auth.getCodeImg();
    const { code } = await control(server(), 'captcha/last');
    await setup.services.auth.sendEmailCode('dora@velm.test', 'register');
    const emailCode = (await control(server(), 'codes/last')).code;
    const text = await registerAccount(setup.services, { password: 'Dora#2025', code, uuid: image.uuid, email: 'dora@velm.test', emailCode });
    expect(text).toBe('注册成功');
    expect(setup.prepared).toBe(1);
    expect(setup.chatLogins).toHaveLength(1);
    expect(setup.storage.get(StorageKeys.userInfoCache)).toContain('dora');
  });

  it('a failed chat sign-in of the new account leaves no stored tokens', async () => {
    const setup = servicesAgainstServer({ chatOk: false });
    const image = await setup.services.auth.getCodeImg();
    const { code } = await control(server(), 'captcha/last');
    await setup.services.auth.sendSmsCode('13900000009', 'register');
    const smsCode = (await control(server(), 'codes/last')).code;
    await expect(registerAccount(setup.services, { password: 'Eve#2025', code, uuid: image.uuid, phonenumber: '13900000009', smsCode })).rejects.toThrow(
      '注册成功，但聊天服务登录失败，请重新登录',
    );
    expect(setup.storage.get(StorageKeys.accessToken)).toBeNull();
  });
});
