import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signedInPage, startSignInWorld, type E2eWorld } from './support';

// Daily use in the main window: the keys typed right after an action that opens or prepares a
// conversation land in its composer, and a search jump leaves the conversation's row as listed.
const BOB = 'C2C10002';
const EDITOR = `.home-center-slot[data-conversation-id="${BOB}"] .chat-composer .composer-input`;
let world: E2eWorld;
let alice: Page;

beforeAll(async () => {
  world = await startSignInWorld();
  alice = await signedInPage(world, 'alice', 'Alice#2025');
}, 300_000);
afterAll(async () => world?.dispose());

async function typedIntoComposer(page: Page, text: string): Promise<void> {
  await page.waitForFunction((selector) => document.activeElement?.matches(selector) === true, EDITOR);
  await page.keyboard.type(text);
  expect(await page.textContent(EDITOR)).toBe(text);
}

async function emptyComposer(page: Page): Promise<void> {
  await page.click(EDITOR);
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  await page.waitForFunction((selector) => document.querySelector(selector)?.textContent === '', EDITOR);
}

describe('the composer takes the keys', () => {
  it('after the conversation is opened from its row, from another conversation and from none', async () => {
    await alice.click('.side-nav-button[data-tab="chats"]');
    await alice.click(`.conversation-row[data-conversation-id="${BOB}"]`);
    await typedIntoComposer(alice, 'first');
    await emptyComposer(alice);

    const other = await alice.getAttribute(`.conversation-row:not([data-conversation-id="${BOB}"])`, 'data-conversation-id');
    await alice.click(`.conversation-row[data-conversation-id="${other}"]`);
    await alice.waitForSelector(`.home-center-slot[data-conversation-id="${other}"] .chat-composer`);
    await alice.click(`.conversation-row[data-conversation-id="${BOB}"]`);
    await typedIntoComposer(alice, 'back again');
    await emptyComposer(alice);
  });

  it('after 回复 in a message’s menu', async () => {
    await alice.click(`.conversation-row[data-conversation-id="${BOB}"]`);
    await alice.click(EDITOR);
    await alice.keyboard.insertText('to be answered');
    await alice.keyboard.press('Enter');
    const sent = alice.locator('.message-row', { hasText: 'to be answered' }).last();
    await sent.locator('.message-bubble').first().click({ button: 'right' });
    // Away from the editor, as a user's right click leaves it.
    await alice.click('.message-context-item[data-action="reply"]');
    await alice.waitForSelector('.chat-quote-bar');
    await typedIntoComposer(alice, 'the answer');
    await emptyComposer(alice);
  });

  it('after 发送消息 on a friend’s card in the contacts', async () => {
    await alice.click('.side-nav-button[data-tab="contacts"]');
    await alice.click('.contacts-row >> text=Bob');
    const primary = '.friend-profile.floating [data-action="primary"]';
    await alice.waitForSelector(`${primary} >> text=发送消息`);
    await alice.click(primary);
    await typedIntoComposer(alice, 'from the card');
    await emptyComposer(alice);
  });
});

describe('a search jump', () => {
  it('leaves the listed row with its last message rather than 暂无消息', async () => {
    await alice.click('.side-nav-button[data-tab="chats"]');
    await alice.click(`.conversation-row[data-conversation-id="${BOB}"]`);
    await alice.click(EDITOR);
    await alice.keyboard.insertText('search me later');
    await alice.keyboard.press('Enter');
    const preview = `.conversation-row[data-conversation-id="${BOB}"] .conversation-preview`;
    await alice.waitForFunction((selector) => document.querySelector(selector)?.textContent?.includes('search me later') === true, preview);

    const card = '.global-search-card';
    await alice.click('.list-toolbar-search');
    await alice.fill(`${card} input`, 'search me later');
    await alice.click(`${card} .global-search-tabs >> text=聊天记录`);
    await alice.waitForSelector(`${card} .global-search-hit >> text=相关记录`);
    await alice.click(`${card} .global-search-hit`);
    await alice.waitForSelector(card, { state: 'detached' });
    await alice.waitForSelector(`.conversation-row.active[data-conversation-id="${BOB}"]`);
    expect(await alice.textContent(preview)).toContain('search me later');
    expect(await alice.textContent(preview)).not.toContain('[暂无消息]');
  });
});
