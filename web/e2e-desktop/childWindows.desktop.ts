// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { control } from '../../stand-ins/server/test-support';
import { until, type DesktopProgram, type ShellWindowInfo } from './desktopProgram';
import { SHOTS } from './desktopWorld';
import { answerCaptcha, HOME, PASSWORD_FIELD, storedEntries, USER_FIELD, useSignInWorld, waitForSignInView } from './signInSupport';

// The sign-in window's child windows (web/shell/child-windows/childWindows.ts) as the desktop
// program opens them: real windows of their own, with a blocking layer over the sign-in window
// while one is open.
const MAIN = 'main';
const REGISTER = 'modal-register';
const FORGOT = 'modal-forgot-password';
const SERVICE = 'modal-serviceAgreement';
const PRIVACY = 'modal-privacyAgreement';
/** The layer the sign-in window lays over itself while a child window is open (not macOS). */
const LAYER = '#vk-windows-login-child-overlay';

interface SentCode {
  channel: 'sms' | 'email';
  target: string;
  purpose: string;
  code: string;
}

/** The chat users the cloud saw sign in since the test began. */
let chatSignIns: string[] = [];
const world = useSignInWorld((server) => {
  chatSignIns = [];
  const cloud = server.world.cloud;
  const signIn = cloud.signIn.bind(cloud);
  cloud.signIn = (peer, appId, userID, userSig) => {
    signIn(peer, appId, userID, userSig);
    chatSignIns.push(userID);
  };
});

async function startAtSignIn(): Promise<DesktopProgram> {
  const program = world.home.start();
  await waitForSignInView(program);
  return program;
}

function hasLayer(program: DesktopProgram): Promise<boolean> {
  return program.value<boolean>(MAIN, `Boolean(document.querySelector(${JSON.stringify(LAYER)}))`);
}

async function windowsLabelled(program: DesktopProgram, label: string): Promise<ShellWindowInfo[]> {
  return (await program.windows()).filter((window) => window.label === label);
}

/** "更多选项" and then one of its items, as the user clicks them in the sign-in window. */
async function openMore(program: DesktopProgram, item: '注册账号' | '忘记密码'): Promise<void> {
  await program.click(MAIN, '.more-link');
  await program.clickText(MAIN, item, '.more-menu button');
}

/** Waits for the child window to be open, shown and loaded, its page inside the shell. */
async function waitForChild(program: DesktopProgram, label: string, ready: string): Promise<ShellWindowInfo> {
  await program.waitForWindow(label);
  await program.waitFor(label, ready, 30_000);
  const [window] = await windowsLabelled(program, label);
  return window!;
}

/** Clicks the button in the row of the field, then reads the code the stand-in sent for it. */
async function sendCode(program: DesktopProgram, window: string, field: string, channel: SentCode['channel'], target: string, purpose: string): Promise<string> {
  await program.run(
    window,
    `document.querySelector(${JSON.stringify(`input[placeholder="${field}"]`)}).closest('.row').querySelector('button').click(); return 'ok';`,
  );
  let code = '';
  await until(async () => {
    const last = (await control(world.server, 'codes/last')) as SentCode | null;
    if (last && last.channel === channel && last.target === target && last.purpose === purpose) code = last.code;
    return code !== '';
  }, `a ${channel} code for ${target} (${purpose}) being sent`);
  return code;
}

/** A password sign-in in the sign-in window; answers the toasts it showed. */
async function signInFromMain(program: DesktopProgram, account: string, password: string): Promise<void> {
  await program.fill(MAIN, USER_FIELD, account);
  await program.fill(MAIN, PASSWORD_FIELD, password);
  await answerCaptcha(program, world.server, MAIN, '.captcha-button');
  if (!(await program.value<boolean>(MAIN, `document.querySelector('.agreement-row input').checked`))) {
    await program.click(MAIN, '.agreement-row input[type="checkbox"]');
  }
  await program.click(MAIN, '.login-submit');
}

async function expectToast(program: DesktopProgram, window: string, text: string): Promise<void> {
  await program.waitFor(window, `(window.__seenToasts ?? []).includes(${JSON.stringify(text)})`);
}

describe("the sign-in window's child windows in the desktop program", () => {
  it('registers a new account in the register window, which signs it in to chat and closes; the main window then shows its home signed in as the new account', async () => {
    const program = await startAtSignIn();
    expect(await hasLayer(program)).toBe(false);

    await openMore(program, '注册账号');
    const opened = await waitForChild(program, REGISTER, `document.querySelector('[data-view="register"]') && !document.querySelector('.register-mask')`);
    expect(opened.visible).toBe(true);
    expect(opened.title).toBe('Velm 注册');
    expect(new URL(opened.url).pathname).toBe('/register');
    expect(new URL(opened.url).searchParams.get('registerPopup')).toBe('1');
    expect(await program.value<string>(REGISTER, 'window.__VELM_SHELL__?.windowLabel ?? null')).toBe(REGISTER);
    expect(await hasLayer(program)).toBe(true);
    // The stand-in asks for both verifications, so both blocks are there.
    expect(await program.text(REGISTER, '.register-header p')).toBe('请完成邮箱与手机号验证后注册');
    // Each window shows a captcha of its own: answering one leaves the other's valid.
    await program.waitForSelector(REGISTER, 'img[alt="captcha"]');
    const captchaOf = (window: string) => program.value<string>(window, `document.querySelector('img[alt="captcha"]')?.src ?? ''`);
    expect(await captchaOf(REGISTER)).not.toBe(await captchaOf(MAIN));

    // Opening it again brings the same window forward: one window, the same page, the layer kept.
    // The window is put away first, so that its showing again tells that the second open was dealt with.
    await program.run(REGISTER, `window.__firstPage = true; return 'ok';`);
    await program.invoke(MAIN, 'plugin:window|hide', { label: REGISTER });
    await until(async () => (await windowsLabelled(program, REGISTER))[0]?.visible === false, 'putting the register window away');
    await openMore(program, '注册账号');
    await until(async () => (await windowsLabelled(program, REGISTER))[0]?.visible === true, 'the register window brought forward again');
    const again = await windowsLabelled(program, REGISTER);
    expect(again).toHaveLength(1);
    expect(again[0]!.visible).toBe(true);
    expect(await program.value<boolean>(REGISTER, 'window.__firstPage === true')).toBe(true);
    expect(await hasLayer(program)).toBe(true);
    await program.shot(MAIN, SHOTS, 'signin-under-register-window');

    const phone = '13900000009';
    const email = 'dora@velm.test';
    const password = 'Dora#2026';
    await program.watchToasts(REGISTER);
    await program.fill(REGISTER, 'input[placeholder="手机号"]', phone);
    await program.fill(REGISTER, 'input[placeholder="短信验证码"]', await sendCode(program, REGISTER, '短信验证码', 'sms', phone, 'register'));
    await program.fill(REGISTER, 'input[placeholder="邮箱"]', email);
    await program.fill(REGISTER, 'input[placeholder="邮箱验证码"]', await sendCode(program, REGISTER, '邮箱验证码', 'email', email, 'register'));
    await program.fill(REGISTER, 'input[placeholder="密码（不少于6位）"]', password);
    await answerCaptcha(program, world.server, REGISTER, '.captcha');
    await program.shot(REGISTER, SHOTS, 'register-window-filled');
    expect(world.server.world.userByLogin(email)).toBeUndefined();

    await program.watchToasts(MAIN);
    await program.click(REGISTER, '.register-submit');
    await program.waitForWindow(REGISTER, { gone: true, timeoutMs: 30_000 }).catch(async (error: unknown) => {
      // Still open: its toasts tell why.
      const toasts = await program.value<string[]>(REGISTER, 'window.__seenToasts').catch(() => null);
      throw new Error(`${String(error)}; the register window's toasts: ${JSON.stringify(toasts)}`);
    });

    // The account exists, and the register window signed it in (business session and chat).
    const user = world.server.world.userByLogin(email);
    expect(user).toBeDefined();
    expect(user!.phonenumber).toBe(phone);
    expect(chatSignIns).toContain(user!.imUserId);
    const stored = await storedEntries(program);
    expect(stored.get('active_user_id')).toBe(String(user!.userId));
    expect(stored.get('im_user_id')).toBe(user!.imUserId);
    expect(stored.get('last_grant_type')).toBe('frontendPassword');
    expect(stored.get('access_token')).toBeTruthy();
    expect(JSON.parse(stored.get('user_info_cache') ?? '{}')).toMatchObject({ email });

    // The main window lands at home for the new account, its chat signed in, with the success
    // toast where the user sees it.
    await program.waitForSelector(MAIN, HOME, 30_000);
    await expectToast(program, MAIN, '注册成功');
    expect(await hasLayer(program)).toBe(false);
    expect(chatSignIns.filter((id) => id === user!.imUserId).length).toBeGreaterThanOrEqual(2);
    expect((await storedEntries(program)).get('active_user_id')).toBe(String(user!.userId));
    await program.shot(MAIN, SHOTS, 'home-after-register');
  });

  it("resets carol's password in the forgot-password window with SMS and e-mail codes; the new password signs in, the old one no longer", async () => {
    const program = await startAtSignIn();
    await openMore(program, '忘记密码');
    const opened = await waitForChild(program, FORGOT, `document.querySelector('[data-view="forgot-password"]') && !document.querySelector('.forgot-mask')`);
    expect(opened.visible).toBe(true);
    expect(opened.title).toBe('Velm 忘记密码');
    expect(new URL(opened.url).pathname).toBe('/forgot-password');
    expect(new URL(opened.url).searchParams.get('forgotPopup')).toBe('1');
    expect(await hasLayer(program)).toBe(true);

    const phone = '13800000003';
    const email = 'carol@velm.test';
    await program.watchToasts(FORGOT);
    await program.fill(FORGOT, 'input[placeholder="请输入手机号"]', phone);
    await program.fill(FORGOT, 'input[placeholder="6位短信验证码"]', await sendCode(program, FORGOT, '6位短信验证码', 'sms', phone, 'forgot'));
    await program.fill(FORGOT, 'input[placeholder="请输入邮箱"]', email);
    await program.fill(FORGOT, 'input[placeholder="6位邮箱验证码"]', await sendCode(program, FORGOT, '6位邮箱验证码', 'email', email, 'forgot'));
    await program.fill(FORGOT, 'input[placeholder="新密码（至少6位）"]', 'Carol#2026');
    await program.fill(FORGOT, 'input[placeholder="确认新密码"]', 'Carol#2026');
    await program.shot(FORGOT, SHOTS, 'forgot-window-filled');

    // On success the window goes back to the sign-in window, which for a child window is closing.
    await program.click(FORGOT, '.forgot-submit');
    await program.waitForWindow(FORGOT, { gone: true, timeoutMs: 30_000 }).catch(async (error: unknown) => {
      const toasts = await program.value<string[]>(FORGOT, 'window.__seenToasts').catch(() => null);
      throw new Error(`${String(error)}; the forgot-password window's toasts: ${JSON.stringify(toasts)}`);
    });
    await program.waitFor(MAIN, `!document.querySelector(${JSON.stringify(LAYER)})`);

    await program.watchToasts(MAIN);
    await signInFromMain(program, 'carol', 'Carol#2025');
    await expectToast(program, MAIN, '用户名或密码错误');
    expect(await program.value<boolean>(MAIN, `Boolean(document.querySelector(${JSON.stringify(HOME)}))`)).toBe(false);

    await signInFromMain(program, 'carol', 'Carol#2026');
    await program.waitForSelector(MAIN, HOME, 30_000);
    expect((await storedEntries(program)).get('active_user_id')).toBe(String(world.server.world.userByLogin('carol')!.userId));
  });

  it('opens the agreements in windows of their own on the remote pages, without the shell, and closing them lifts the layer', async () => {
    const program = await startAtSignIn();
    const base = (await storedEntries(program)).get('best_base_url');
    expect(['http://127.0.0.1:8787', 'http://localhost:8787']).toContain(base);

    const agreements = [
      { link: '用户协议', label: SERVICE, path: '/h5/page/user_agreement', shot: 'service-agreement-window' },
      { link: '隐私政策', label: PRIVACY, path: '/h5/page/privacy_policy', shot: 'privacy-agreement-window' },
    ] as const;
    for (const agreement of agreements) {
      await program.clickText(MAIN, agreement.link, '.agreement-row a');
      const opened = await waitForChild(program, agreement.label, `document.readyState === 'complete' && document.querySelector('h1')`);
      expect(opened).toMatchObject({ label: agreement.label, url: `${base}${agreement.path}`, title: `Velm ${agreement.link}`, visible: true });
      expect(await program.text(agreement.label, 'h1')).toBe(agreement.link);
      expect(await program.value<string>(agreement.label, 'document.title')).toBe(agreement.link);
      expect(await program.value<string>(agreement.label, 'typeof window.__VELM_SHELL__')).toBe('undefined');
      expect(await hasLayer(program)).toBe(true);
      await program.shot(agreement.label, SHOTS, agreement.shot);

      await program.close(agreement.label);
      await program.waitForWindow(agreement.label, { gone: true });
      await program.waitFor(MAIN, `!document.querySelector(${JSON.stringify(LAYER)})`);
    }
    expect((await program.windows()).map((window) => window.label)).toEqual([MAIN]);
  });
});
