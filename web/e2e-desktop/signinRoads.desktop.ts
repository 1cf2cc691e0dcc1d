// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { control } from '../../stand-ins/server/test-support';
import type { DesktopProgram } from './desktopProgram';
import { SHOTS } from './desktopWorld';
import { pressRealKey } from './realKeys';
import { answerCaptcha, CAPTCHA_FIELD, HOME, PASSWORD_FIELD, storedEntries, USER_FIELD, useSignInWorld, waitForSignInView } from './signInSupport';

const CODE_FIELD = 'input[placeholder="验证码"]';
const SESSION_KEYS = ['access_token', 'refresh_token', 'user_sig', 'im_user_id'] as const;

interface RememberedRow {
  account: string;
  password: string;
  uid: string | null;
  name: string | null;
}

interface SentCode {
  channel: string;
  target: string;
  purpose: string;
  code: string;
}

const world = useSignInWorld();

/** The sign-in view as the user first sees it, its toasts kept from then on. */
async function signInView(program: DesktopProgram): Promise<void> {
  await waitForSignInView(program);
  await program.watchToasts('main');
}

async function typeCaptcha(program: DesktopProgram): Promise<void> {
  await answerCaptcha(program, world.server);
}

function rememberedRows(program: DesktopProgram): Promise<RememberedRow[]> {
  return program.invoke<RememberedRow[]>('main', 'list_remembered_accounts');
}

function signedInUsername(stored: Map<string, string>): string {
  return (JSON.parse(stored.get('user_info_cache') ?? '{}') as { username?: string }).username ?? '';
}

function windowSize(program: DesktopProgram): Promise<[number, number]> {
  return program.value<[number, number]>('main', '[window.innerWidth, window.innerHeight]');
}

async function tickAgreement(program: DesktopProgram): Promise<void> {
  await program.clickText('main', '我已阅读并同意', 'label');
  await program.waitFor('main', `document.querySelector('.agreement-row input').checked`);
}

/** A code sign-in: one wrong code refused first, then the one the stand-in sent. */
function codeRoad(method: string, addressField: string, address: string, channel: string, shot: string) {
  return async (program: DesktopProgram): Promise<void> => {
    await program.click('main', `button[aria-label="${method}"]`);
    const field = `.code-box input[placeholder="${addressField}"]`;
    await program.fill('main', field, address);
    await program.click('main', '.code-send');
    // The button is disabled while the request is out too; the countdown starts once the code is sent.
    await program.waitFor('main', `/^\\d+s$/.test(document.querySelector('.code-send').textContent.trim())`);
    const sent = (await control(world.server, 'codes/last')) as SentCode;
    expect(sent).toMatchObject({ channel, target: address, purpose: 'login' });
    await tickAgreement(program);

    const wrong = String((Number(sent.code) + 1) % 1_000_000).padStart(6, '0');
    await program.fill('main', CODE_FIELD, wrong);
    await program.click('main', '.login-submit');
    await program.waitFor('main', `window.__seenToasts.some((text) => text.includes('验证码错误或已过期'))`);
    expect(await program.value<boolean>('main', `Boolean(document.querySelector('${HOME}'))`)).toBe(false);

    await program.fill('main', CODE_FIELD, sent.code);
    await program.shot('main', SHOTS, `roads-${shot}`);
    await program.click('main', '.login-submit');
  };
}

async function scanRoad(program: DesktopProgram): Promise<void> {
  await program.click('main', 'button[aria-label="扫码登录"]');
  await program.waitForSelector('main', 'img[alt="scan login qr"]');
  expect(await program.text('main', '.scan-tip')).toBe('请使用 Velm App 扫码登录');
  await program.shot('main', SHOTS, 'roads-scan');

  // An expired code is refreshed with a click, and the fresh one signs in.
  const expired = await program.value<string>('main', `document.querySelector('img[alt="scan login qr"]').src`);
  await control(world.server, 'scan/expire');
  await program.waitForSelector('main', '.scan-mask.expired');
  expect(await program.text('main', '.scan-tip')).toBe('请稍后再试');
  await program.shot('main', SHOTS, 'roads-scan-expired');
  await program.click('main', '.scan-mask.expired');
  await program.waitFor('main', `!document.querySelector('.scan-mask') && document.querySelector('img[alt="scan login qr"]')?.src !== ${JSON.stringify(expired)}`);
  await control(world.server, 'scan/confirm', { username: 'carol' });
}

describe('the other sign-in roads in the desktop program', () => {
  it.each([
    { road: 'e-mail code', grant: 'frontendEmail', user: 'alice', signIn: codeRoad('邮箱验证码登录', '邮箱', 'alice@velm.test', 'email', 'email-code') },
    { road: 'SMS code', grant: 'frontendSms', user: 'bob', signIn: codeRoad('手机验证码登录', '手机号', '13800000002', 'sms', 'sms-code') },
    { road: 'QR scan', grant: 'frontendScanLogin', user: 'carol', signIn: scanRoad },
  ])('$road sign-in reaches the home view, and the next start asks to sign in again', async ({ grant, user, signIn }) => {
    const first = world.home.start();
    await signInView(first);
    const signInSize = await windowSize(first);
    await signIn(first);
    await first.waitForSelector('main', HOME);

    const stored = await storedEntries(first);
    expect(stored.get('last_grant_type')).toBe(grant);
    expect(signedInUsername(stored)).toBe(user);
    expect(stored.get('auto_login_enabled')).toBe('0');
    expect(stored.has('auto_login_user_id')).toBe(false);
    for (const key of SESSION_KEYS) expect(stored.get(key) ?? '', key).not.toBe('');
    // Only the password road remembers an account.
    expect(await rememberedRows(first)).toEqual([]);

    // Even with the flags a password sign-in with "自动登录" leaves, and a saved home size, the
    // stored grant alone keeps the next start from signing in by itself.
    const userId = stored.get('active_user_id') ?? '';
    expect(userId).not.toBe('');
    const resumable = { auto_login_enabled: '1', auto_login_user_id: userId, ui_main_window_size_: '{"width":1280,"height":820}' };
    for (const [key, value] of Object.entries(resumable)) await first.invoke('main', 'set_auth_storage_value', { key, value });
    await first.stop();

    const second = world.home.start();
    await signInView(second);
    expect(await second.value<boolean>('main', `Boolean(document.querySelector('${HOME}'))`)).toBe(false);
    // The native restore made the window large for a resumed session; the page takes it back to
    // the sign-in frame once it has decided not to resume.
    await expect.poll(() => windowSize(second)).toEqual(signInSize);
    // The session that was not resumed is signed out, not left behind the sign-in view.
    await expect
      .poll(async () => {
        const entries = await storedEntries(second);
        return SESSION_KEYS.filter((key) => (entries.get(key) ?? '') !== '');
      })
      .toEqual([]);
  });

  it('offers the remembered accounts from the native store, fills them for a quick sign-in and forgets deleted ones', async () => {
    // First start: alice signs in with "记住账号" on, as it is by default.
    const first = world.home.start();
    await signInView(first);
    expect(await first.value<boolean>('main', `document.querySelector('.options-row input').checked`)).toBe(true);
    expect(await first.value<boolean>('main', `Boolean(document.querySelector('.account-switch'))`)).toBe(false);
    await first.fill('main', USER_FIELD, 'alice');
    await first.fill('main', PASSWORD_FIELD, 'Alice#2025');
    await typeCaptcha(first);
    await first.click('main', '.login-submit');
    await first.clickText('main', '同意并继续');
    await first.waitForSelector('main', HOME);
    const alice = await rememberedRows(first);
    expect(alice).toEqual([expect.objectContaining({ account: 'alice', password: 'Alice#2025', name: 'Alice' })]);
    expect(alice[0]?.uid).toBe((await storedEntries(first)).get('active_user_id'));
    await first.stop();

    // Second start: no automatic sign-in; the remembered account is filled in. Bob signs in instead.
    const second = world.home.start();
    await signInView(second);
    await second.waitFor('main', `document.querySelector(${JSON.stringify(USER_FIELD)}).value === 'alice'`);
    expect(await second.value<string>('main', `document.querySelector(${JSON.stringify(PASSWORD_FIELD)}).value`)).toBe('Alice#2025');
    await second.fill('main', USER_FIELD, 'bob');
    await second.fill('main', PASSWORD_FIELD, 'Bob#2025');
    await typeCaptcha(second);
    await second.pressEnter('main', CAPTCHA_FIELD);
    await second.waitForSelector('main', HOME);
    expect((await rememberedRows(second)).map((row) => row.account)).toEqual(['bob', 'alice']);
    await second.stop();

    // Third start: the menu lists both, newest first; picking alice fills her fields for a quick sign-in.
    const third = world.home.start();
    await signInView(third);
    await third.waitFor('main', `document.querySelector(${JSON.stringify(USER_FIELD)}).value === 'bob'`);
    await third.click('main', '.account-switch');
    await third.waitForSelector('main', '.account-menu');
    expect(await third.value<string[]>('main', `[...document.querySelectorAll('.account-name')].map((node) => node.textContent.trim())`)).toEqual(['Bob', 'Alice']);
    await third.shot('main', SHOTS, 'roads-account-menu');
    // The menu is a layer: Escape closes it, and the program goes on.
    await pressRealKey(third, 'main', 'Escape');
    await third.waitFor('main', `!document.querySelector('.account-menu')`);
    expect((await third.windows()).map((window) => window.label)).toContain('main');
    await third.click('main', '.account-switch');
    await third.waitForSelector('main', '.account-menu');
    await third.clickText('main', 'Alice', '.account-item');
    await third.waitFor('main', `!document.querySelector('.account-menu')`);
    expect(await third.value<string[]>('main', `[${JSON.stringify(USER_FIELD)}, ${JSON.stringify(PASSWORD_FIELD)}].map((field) => document.querySelector(field).value)`)).toEqual([
      'alice',
      'Alice#2025',
    ]);
    await typeCaptcha(third);
    await third.click('main', '.login-submit');
    await third.waitForSelector('main', HOME);
    const afterQuick = await storedEntries(third);
    expect(signedInUsername(afterQuick)).toBe('alice');
    expect(afterQuick.get('selected_username')).toBe('alice');
    expect((await rememberedRows(third)).map((row) => row.account)).toEqual(['alice', 'bob']);
    await third.stop();

    // Fourth start: deleting the account in the fields moves them to the next one, natively too;
    // signing bob in with "记住账号" off forgets him as well.
    const fourth = world.home.start();
    await signInView(fourth);
    await fourth.waitFor('main', `document.querySelector(${JSON.stringify(USER_FIELD)}).value === 'alice'`);
    await fourth.click('main', '.account-switch');
    await fourth.run('main', `[...document.querySelectorAll('.account-item')].find((item) => item.textContent.trim() === 'Alice').querySelector('.account-delete').click(); return 'ok';`);
    await fourth.waitFor('main', `document.querySelectorAll('.account-item').length === 1`);
    expect(await fourth.text('main', '.account-name')).toBe('Bob');
    expect(await fourth.value<string[]>('main', `[${JSON.stringify(USER_FIELD)}, ${JSON.stringify(PASSWORD_FIELD)}].map((field) => document.querySelector(field).value)`)).toEqual([
      'bob',
      'Bob#2025',
    ]);
    expect((await rememberedRows(fourth)).map((row) => row.account)).toEqual(['bob']);
    await fourth.shot('main', SHOTS, 'roads-account-deleted');
    await fourth.clickText('main', '记住账号', 'label');
    await fourth.waitFor('main', `!document.querySelector('.options-row input').checked`);
    await typeCaptcha(fourth);
    await fourth.click('main', '.login-submit');
    await fourth.waitForSelector('main', HOME);
    expect(await rememberedRows(fourth)).toEqual([]);
  });
});
