// @vitest-environment node
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { control, type TestServer } from '../../stand-ins/server/test-support';
import { createLockVerifier } from '../shell/lock/lockVerifier';
import type { DesktopProgram } from './desktopProgram';
import { ProgramHome, SHOTS, startCompiledStandIn } from './desktopWorld';

const USER_FIELD = 'input[placeholder="Velm · ID / 手机号"]';
const PASSWORD_FIELD = 'input[placeholder="密码"]';
const CAPTCHA_FIELD = 'input[placeholder="图形验证码"]';
const HOME = '[data-view="home"]';

interface StorageEntry {
  key: string;
  value: string;
}

let server: TestServer;
let home: ProgramHome;

beforeAll(async () => {
  server = await startCompiledStandIn();
});

afterAll(async () => {
  await server?.dispose();
});

beforeEach(async () => {
  await control(server, 'reset');
  home = new ProgramHome();
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') console.error(home.lastErrors());
  await home.dispose();
});

/**
 * Answers the captcha on show. The root view's prefetch and the sign-in view may each have asked
 * for one, so the user's click on the picture asks for a fresh one, which is then the last.
 */
async function typeCaptcha(program: DesktopProgram): Promise<void> {
  await program.waitForSelector('main', 'img[alt="captcha"]');
  const shown = await program.value<string>('main', `document.querySelector('img[alt="captcha"]').src`);
  await program.click('main', '.captcha-button');
  await program.waitFor('main', `document.querySelector('img[alt="captcha"]')?.src !== ${JSON.stringify(shown)}`);
  const { code } = await control(server, 'captcha/last');
  await program.fill('main', CAPTCHA_FIELD, String(code));
}

async function storedEntries(program: DesktopProgram): Promise<Map<string, string>> {
  const entries = await program.invoke<StorageEntry[]>('main', 'list_auth_storage_entries');
  return new Map(entries.map((entry) => [entry.key, entry.value]));
}

describe('the desktop program against the stand-in', () => {
  it('signs in with the password, and after a restart signs in again by itself, still locked', async () => {
    const first = home.start();
    // Behind the splash the form is there but takes no input.
    await first.waitFor('main', `document.querySelector(${JSON.stringify(USER_FIELD)}) && document.querySelector('.splash-overlay')`, 30_000);
    expect(await first.value<boolean>('main', `document.querySelector(${JSON.stringify(USER_FIELD)}).closest('[data-view="login"]').inert`)).toBe(true);
    await first.waitFor('main', `document.querySelector(${JSON.stringify(USER_FIELD)}) && !document.querySelector('.splash-overlay')`, 30_000);
    await first.fill('main', USER_FIELD, 'alice');
    await first.fill('main', PASSWORD_FIELD, 'Alice#2025');
    await typeCaptcha(first);
    await first.clickText('main', '自动登录', 'label');
    expect(await first.value<boolean>('main', `document.querySelector('[data-view="login"]').inert`)).toBe(false);
    await first.shot('main', SHOTS, 'login-password');
    await first.watchToasts('main');
    await first.click('main', '.login-submit');
    await first.waitForSelector('main', '.protocol-confirm-modal');
    await first.clickText('main', '同意并继续');
    await first.waitForSelector('main', HOME);
    await first.shot('main', SHOTS, 'home-after-sign-in');

    const stored = await storedEntries(first);
    expect(stored.get('auto_login_enabled')).toBe('1');
    expect(stored.get('auto_login_user_id')).toBe(stored.get('active_user_id'));
    expect(stored.get('last_grant_type')).toBe('frontendPassword');
    const remembered = await first.invoke<{ account: string; password: string }[]>('main', 'list_remembered_accounts');
    expect(remembered.map((entry) => entry.account)).toEqual(['alice']);

    // The user locks the screen before the program goes; the lock is stored with the session.
    const lock = { lock_screen_enabled: '1', lock_screen_password: await createLockVerifier('2468'), lock_screen_hint: '生日' };
    for (const [key, value] of Object.entries(lock)) await first.invoke('main', 'set_auth_storage_value', { key, value });
    await first.stop();

    const second = home.start();
    await second.waitForSelector('main', '.lock-wallpaper', 40_000);
    await second.waitForSelector('main', HOME);
    expect(await second.value<boolean>('main', `Boolean(document.querySelector(${JSON.stringify(PASSWORD_FIELD)}))`)).toBe(false);
    await second.shot('main', SHOTS, 'restored-session-locked');

    await second.click('main', '.lock-wallpaper');
    await second.fill('main', '#lock-password-input', '1357');
    await second.pressEnter('main', '#lock-password-input');
    await second.waitFor('main', `document.body.innerText.includes('密码错误，请重试')`);
    await second.fill('main', '#lock-password-input', '2468');
    await second.pressEnter('main', '#lock-password-input');
    await second.waitFor('main', `!document.querySelector('.lock-screen-overlay')`);
    await second.waitFor('main', `document.body.innerText.includes('欢迎回来')`);
    await second.shot('main', SHOTS, 'restored-session-unlocked');
    expect((await storedEntries(second)).get('lock_screen_enabled')).toBe('0');
  });

  it('closing the sign-in window ends the program', async () => {
    const program = home.start();
    await program.waitFor('main', `document.querySelector(${JSON.stringify(USER_FIELD)}) && !document.querySelector('.splash-overlay')`, 30_000);
    await program.close('main');
    expect(await program.exited).toBe(0);
  });
});
