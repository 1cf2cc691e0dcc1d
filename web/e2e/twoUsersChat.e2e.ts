import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { control } from '../../stand-ins/server/test-support';
import { PAGE_ORIGIN, servePage, startWorld, type E2eWorld } from './support';

// Two users signed in through their own pages write to each other from the composer.
const SHOTS = resolve(__dirname, '../../build/e2e-shots/two-users');
let world: E2eWorld;

async function signedInPage(username: string, password: string): Promise<Page> {
  const context = await world.browser.newContext({ viewport: { width: 1280, height: 820 } });
  const page = await context.newPage();
  await servePage(page, world.distDir);
  await page.goto(`${PAGE_ORIGIN}/`);
  await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 30_000 });
  await page.fill('input[placeholder="Velm · ID / 手机号"]', username);
  await page.fill('input[placeholder="密码"]', password);
  await page.click('.login-submit');
  await page.click('text=同意并继续');
  await page.waitForSelector('[data-view="home"]', { timeout: 30_000 });
  await page.waitForSelector('.home-entering-overlay', { state: 'detached', timeout: 30_000 });
  return page;
}

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  world = await startWorld();
  await control(world.server, 'reset');
  await control(world.server, 'captcha', { enabled: false });
}, 300_000);
afterAll(async () => world?.dispose());

it('two users write to each other: the message reaches the peer’s list and open conversation, and the answer comes back', { timeout: 240_000 }, async () => {
  const alice = await signedInPage('alice', 'Alice#2025');
  const bob = await signedInPage('bob', 'Bob#2025');
  await alice.screenshot({ path: `${SHOTS}/alice-home.png` });
  await alice.click('.conversation-row[data-conversation-id="C2C10002"]');
  await alice.click('.chat-composer [contenteditable]');
  await alice.keyboard.type('你好 bob, from alice');
  await alice.keyboard.press('Enter');
  await alice.waitForSelector('.message-row >> text=你好 bob, from alice');
  await bob.waitForSelector('.conversation-row[data-conversation-id="C2C10001"] >> text=你好 bob, from alice');
  await bob.screenshot({ path: `${SHOTS}/bob-list.png` });
  await bob.click('.conversation-row[data-conversation-id="C2C10001"]');
  await bob.waitForSelector('.message-row >> text=你好 bob, from alice');
  await bob.click('.chat-composer [contenteditable]');
  await bob.keyboard.type('收到，alice！');
  await bob.keyboard.press('Enter');
  await alice.waitForSelector('.message-row >> text=收到，alice！');
  await bob.screenshot({ path: `${SHOTS}/bob-chat.png` });
  await alice.screenshot({ path: `${SHOTS}/alice-reply.png` });
  expect(await bob.locator('.message-row').count()).toBe(await alice.locator('.message-row').count());
});
