import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { signedInPage, startSignInWorld, type E2eWorld } from './support';

// Two users signed in through their own pages write to each other from the composer.
const SHOTS = resolve(__dirname, '../../build/e2e-shots/two-users');
let world: E2eWorld;

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  world = await startSignInWorld();
}, 300_000);
afterAll(async () => world?.dispose());

it('two users write to each other: the message reaches the peer’s list and open conversation, and the answer comes back', { timeout: 240_000 }, async () => {
  const alice = await signedInPage(world, 'alice', 'Alice#2025');
  const bob = await signedInPage(world, 'bob', 'Bob#2025');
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
