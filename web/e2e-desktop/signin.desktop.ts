// @vitest-environment node
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { createLockVerifier } from '../shell/lock/lockVerifier';
import { until } from './desktopProgram';
import { SHOTS } from './desktopWorld';
import { answerCaptcha, HOME, PASSWORD_FIELD, storedEntries, USER_FIELD, useSignInWorld, waitForSignInView } from './signInSupport';

const world = useSignInWorld();

describe('the desktop program against the stand-in', () => {
  it('signs in with the password, and after a restart signs in again by itself, still locked', async () => {
    const first = world.home.start();
    // Behind the splash the form is there but takes no input.
    await first.waitFor('main', `document.querySelector(${JSON.stringify(USER_FIELD)}) && document.querySelector('.splash-overlay')`, 30_000);
    expect(await first.value<boolean>('main', `document.querySelector(${JSON.stringify(USER_FIELD)}).closest('[data-view="login"]').inert`)).toBe(true);
    await waitForSignInView(first);
    await first.fill('main', USER_FIELD, 'alice');
    await first.fill('main', PASSWORD_FIELD, 'Alice#2025');
    await answerCaptcha(first, world.server);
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

    const second = world.home.start();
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
    await expect.poll(async () => (await storedEntries(second)).get('lock_screen_enabled')).toBe('0');
  });

  // The web view reads the registry at its first media use after sign-in; built then, on the
  // page's thread, it held the page before the first conversation rows.
  it('a first start builds the media registry while the sign-in view waits, before the page uses any media', async () => {
    const registryFolder = join(world.home.dir, 'cache', 'gstreamer-1.0');
    const registryBuilt = () => existsSync(registryFolder) && readdirSync(registryFolder).some((name) => /^registry\..+\.bin$/.test(name));
    expect(registryBuilt()).toBe(false);
    const program = world.home.start();
    await waitForSignInView(program);
    await until(registryBuilt, 'the media registry in the fresh cache folder', 100_000);
    expect(await program.value<string>('main', `document.querySelector('[data-view="login"]') ? 'login' : 'other'`)).toBe('login');
  });

  it('closing the sign-in window ends the program', async () => {
    const program = world.home.start();
    await waitForSignInView(program);
    await program.close('main');
    expect(await program.exited).toBe(0);
  });
});
