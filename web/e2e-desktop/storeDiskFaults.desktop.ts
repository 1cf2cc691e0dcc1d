// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { cpSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { SHOTS } from './desktopWorld';
import { useSignInWorld, waitForSignInView } from './signInSupport';

const world = useSignInWorld();

/** Whether this run may give the program a disk of its own: a mount namespace needs root. */
function canMountPrivately(): boolean {
  try {
    execFileSync('unshare', ['-m', 'true'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

/**
 * Starts the program with its data folder on a small tmpfs of its own mount namespace, filled
 * to the last byte after the folder's earlier content was copied in.
 */
const FULL_DISK = [
  'unshare',
  '-m',
  '--propagation',
  'private',
  'sh',
  '-c',
  'dir="$0"; seed="$1"; shift; mount -t tmpfs -o size=1m tmpfs "$dir" && cp -a "$seed"/. "$dir"/ && { dd if=/dev/zero of="$dir/filler" bs=4k 2>/dev/null || true; } && exec "$@"',
];
const WARNING = '本地存储空间不足，设置可能无法保存';

/** Starts the program with its configuration and data folders read-only in its own mount namespace. */
const READ_ONLY_HOME = [
  'unshare',
  '-m',
  '--propagation',
  'private',
  'sh',
  '-c',
  'for dir in "$0" "$1"; do mount --bind "$dir" "$dir" && mount -o remount,bind,ro "$dir" || exit 1; done; shift; exec "$@"',
];

describe.skipIf(!canMountPrivately())('the desktop program on a disk that takes no writes', () => {
  it('warns once that settings may not be saved and keeps the stored copy as it was', async () => {
    const first = world.home.start();
    await waitForSignInView(first);
    await first.invoke('main', 'set_auth_storage_value', { key: 'ui_theme_mode', value: 'dark' });
    await first.stop();

    const folder = join(world.home.dir, 'config', 'com.velm.messenger.app');
    const seed = `${folder}.seed`;
    cpSync(folder, seed, { recursive: true });
    const before = readFileSync(join(folder, 'remembered_accounts.sqlite3'));

    const program = world.home.start({ wrap: [...FULL_DISK, folder, seed] });
    // The page's first writes (the server line it picked) are refused at boot: watch from the start.
    await program.waitFor('main', `document.querySelector('.splash-overlay, [data-view]')`, 40_000);
    await program.watchToasts('main');
    await waitForSignInView(program);
    await program.clickText('main', '我已阅读并同意', 'label');
    await program.waitFor('main', `window.__seenToasts.includes(${JSON.stringify(WARNING)})`);
    await program.shot('main', SHOTS, 'store-full-disk-warning');
    // The page still holds what the user chose, and tells no second time.
    await program.clickText('main', '我已阅读并同意', 'label');
    await program.clickText('main', '我已阅读并同意', 'label');
    expect(await program.invoke<unknown>('main', 'set_auth_storage_value', { key: 'probe', value: 'x'.repeat(65536) }).catch((error: unknown) => String(error))).toMatch(/full|No space/);
    expect((await program.value<string[]>('main', 'window.__seenToasts')).filter((text) => text === WARNING)).toHaveLength(1);
    expect(await program.value<boolean>('main', `document.querySelector('.agreement-row input').checked`)).toBe(true);
    await program.stop();

    // Outside the program's namespace the folder was never written.
    expect(readFileSync(join(folder, 'remembered_accounts.sqlite3')).equals(before)).toBe(true);
  });

  it('starts with its data and log folders read-only, logs to the standard output and warns of refused writes', async () => {
    const first = world.home.start();
    await waitForSignInView(first);
    await first.stop();

    const config = join(world.home.dir, 'config');
    const data = join(world.home.dir, 'data');
    const program = world.home.start({ wrap: [...READ_ONLY_HOME, config, data] });
    await program.waitFor('main', `document.querySelector('.splash-overlay, [data-view]')`, 40_000);
    await program.watchToasts('main');
    await waitForSignInView(program);
    await program.clickText('main', '我已阅读并同意', 'label');
    await program.waitFor('main', `window.__seenToasts.includes('本地存储写入失败，设置可能无法保存')`);
    expect(world.home.errors.some((line) => line.startsWith('logging to the standard output only: '))).toBe(true);
    await program.shot('main', SHOTS, 'store-read-only-warning');
    await program.stop();
  });
});
