// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { DesktopProgram } from './desktopProgram';
import { SHOTS } from './desktopWorld';
import { signedInProgram, useSignInWorld, waitForSignInView } from './signInSupport';

// The profile-edit and avatar-picker windows change the signed-in user's chat profile through
// the main window, which alone is signed in to the chat service, and the main window shows it.
const world = useSignInWorld();
const ALICE = '10001';

const signedInAlice = () => signedInProgram(world, 'alice', 'Alice#2025');

async function openFromProfileCard(program: DesktopProgram, entry: string, label: string): Promise<void> {
  await program.click('main', '.side-nav-avatar');
  await program.clickText('main', entry, 'button');
  await program.waitForWindow(label);
}

function cloudProfile() {
  return world.server.world.cloud.profile(ALICE)!;
}

describe('profile windows of the desktop program', () => {
  it('a default avatar chosen in the avatar window and a nickname saved in the profile window reach the chat profile and the main window', { timeout: 180_000 }, async () => {
    const program = await signedInAlice();
    // The moments pane is open while the profile changes, and follows it.
    await program.click('main', '.home-side-nav .side-nav-button[data-tab="moments"]');
    await program.waitForSelector('main', '.moment-composer-head');

    await openFromProfileCard(program, '修改头像', 'modal-avatar-picker');
    await program.waitForSelector('modal-avatar-picker', '.avatar-option img');
    await program.shot('modal-avatar-picker', SHOTS, 'avatar-picker-window');
    const chosen = await program.value<string>('modal-avatar-picker', `document.querySelector('.avatar-option img').src`);
    await program.click('modal-avatar-picker', '.avatar-option');
    await program.waitForWindow('modal-avatar-picker', { gone: true });
    await expect.poll(() => cloudProfile().avatar).toBe(chosen);
    await program.waitFor('main', `document.querySelector('.side-nav-avatar img')?.src === ${JSON.stringify(chosen)}`);
    await program.waitFor('main', `document.querySelector('.moment-composer-head img')?.src === ${JSON.stringify(chosen)}`);

    await openFromProfileCard(program, '编辑资料', 'modal-profile-edit');
    await program.waitFor('modal-profile-edit', `document.querySelector('input[placeholder="请输入昵称"]')?.value === 'Alice'`);
    await program.fill('modal-profile-edit', 'input[placeholder="请输入昵称"]', '爱丽丝');
    await program.clickText('modal-profile-edit', '保存修改', 'button');
    await program.waitForWindow('modal-profile-edit', { gone: true });
    await expect.poll(() => cloudProfile().nick).toBe('爱丽丝');
    await program.click('main', '.side-nav-avatar');
    await program.waitFor('main', `document.body.textContent.includes('爱丽丝')`);
    await program.shot('main', SHOTS, 'profile-card-after-edit');

    // The lock dialog and the lock screen name the changed profile too.
    await program.click('main', '.home-side-nav .side-nav-button[data-tab="more"]');
    await program.clickText('main', '锁定屏幕', 'button');
    await program.waitFor('main', `document.querySelector('.lock-modal-user strong')?.textContent === '爱丽丝'`);
    expect(await program.value('main', `document.querySelector('.lock-modal-user img')?.src ?? null`)).toBe(chosen);
    await program.fill('main', '.lock-modal-card input[placeholder="请输入锁屏密码"]', '2468');
    await program.clickText('main', '确认锁屏', 'button');
    await program.click('main', '.lock-wallpaper');
    await program.waitFor('main', `document.querySelector('.lock-screen-overlay')?.textContent.includes('爱丽丝')`);
    await program.shot('main', SHOTS, 'lock-screen-after-edit');
  });

  it('a sign-out closes the open profile-edit and settings windows, so none of them saves as the next account', { timeout: 180_000 }, async () => {
    const program = await signedInAlice();
    await openFromProfileCard(program, '编辑资料', 'modal-profile-edit');
    await program.waitFor('modal-profile-edit', `document.querySelector('input[placeholder="请输入昵称"]')?.value === 'Alice'`);
    await program.click('main', '.home-side-nav .side-nav-button[data-tab="more"]');
    await program.clickText('main', '设置', 'button');
    await program.waitForWindow('modal-settings');

    await program.click('main', '.home-side-nav .side-nav-button[data-tab="more"]');
    await program.clickText('main', '退出登录', 'button');
    await program.waitForWindow('modal-profile-edit', { gone: true });
    await program.waitForWindow('modal-settings', { gone: true });
    await waitForSignInView(program);
    expect(cloudProfile().nick).toBe('Alice');
  });
});
