// @vitest-environment node
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { SHOTS } from './desktopWorld';
import { useSignInWorld, waitForSignInView } from './signInSupport';

const world = useSignInWorld();
const NOTICE = '[data-testid="store-notices"]';

function dataFolder(): string {
  return join(world.home.dir, 'config', 'com.velm.messenger.app');
}

describe('the desktop program on a damaged account store', () => {
  it('tells once in the sign-in view, keeps the damaged copy beside a fresh store, and the next start is quiet', async () => {
    const first = world.home.start();
    await waitForSignInView(first);
    await first.invoke('main', 'set_auth_storage_value', { key: 'ui_theme_mode', value: 'dark' });
    await first.stop();

    const database = join(dataFolder(), 'remembered_accounts.sqlite3');
    const bytes = readFileSync(database);
    bytes.fill(0x78, 0, 100);
    writeFileSync(database, bytes);

    const second = world.home.start();
    await waitForSignInView(second);
    await second.waitFor('main', `document.querySelector(${JSON.stringify(NOTICE)})?.innerText.includes('本地数据已损坏，已另存为')`);
    await second.shot('main', SHOTS, 'store-damaged-notice');
    const kept = readdirSync(dataFolder()).filter((name) => name.startsWith('remembered_accounts.sqlite3.damaged-'));
    expect(kept).toHaveLength(1);
    expect(readFileSync(join(dataFolder(), kept[0]!)).equals(bytes)).toBe(true);
    const notice = await second.value<string>('main', `document.querySelector(${JSON.stringify(NOTICE)}).innerText`);
    expect(notice).toContain(join(dataFolder(), kept[0]!));
    expect(existsSync(database)).toBe(true);
    // The fresh store takes writes.
    await second.invoke('main', 'set_auth_storage_value', { key: 'ui_theme_mode', value: 'light' });
    await second.stop();

    const third = world.home.start();
    await waitForSignInView(third);
    const entries = await third.invoke<{ key: string; value: string }[]>('main', 'list_auth_storage_entries');
    expect(entries.find((entry) => entry.key === 'ui_theme_mode')?.value).toBe('light');
    // Whichever of the page and the test asks first, nothing is left to tell.
    expect(await third.invoke<unknown[]>('main', 'take_local_store_notices')).toEqual([]);
    expect(await third.value<boolean>('main', `Boolean(document.querySelector(${JSON.stringify(NOTICE)}))`)).toBe(false);
    expect(readdirSync(dataFolder()).filter((name) => name.includes('.damaged-'))).toHaveLength(1);
  });
});
