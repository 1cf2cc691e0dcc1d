import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { backgroundAlpha, lowContrastTexts } from './contrast';
import { screenshotBothPalettes, signedInPage, startSignInWorld, toastAfter, type E2eWorld } from './support';

// The main window's own actions against the stand-in server: conversation menu actions, finding
// and adding a friend between two users, creating a group, and the global search.
const SHOTS = resolve(__dirname, '../../build/e2e-shots/home-actions');
const BOB = 'C2C10002';
let world: E2eWorld;
let alice: Page;
let carol: Page;

async function rowMenu(page: Page, conversationId: string, item: string): Promise<void> {
  await page.click(`.conversation-row[data-conversation-id="${conversationId}"]`, { button: 'right' });
  await page.click(`.conversation-context-menu >> text=${item}`);
}

async function toolbarMenu(page: Page, item: string): Promise<void> {
  await page.click('.list-toolbar-plus');
  await page.click(`.list-toolbar-menu-item >> text=${item}`);
}

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  world = await startSignInWorld();
  alice = await signedInPage(world, 'alice', 'Alice#2025');
  carol = await signedInPage(world, 'carol', 'Carol#2025', 'dark');
}, 300_000);
afterAll(async () => world?.dispose());

it('pins and mutes a conversation from its menu, and the marks follow the chat service', { timeout: 60_000 }, async () => {
  const row = `.conversation-row[data-conversation-id="${BOB}"]`;
  await rowMenu(alice, BOB, '置顶会话');
  await alice.waitForSelector(`${row}.pinned`);
  await rowMenu(alice, BOB, '设为免打扰');
  await alice.waitForSelector(`${row}.muted .conversation-muted-icon`);
  await alice.screenshot({ path: `${SHOTS}/alice-pinned-muted.png` });
  await rowMenu(alice, BOB, '取消免打扰');
  await alice.waitForSelector(`${row}:not(.muted)`);
  await rowMenu(alice, BOB, '取消置顶');
  await alice.waitForSelector(`${row}:not(.pinned)`);
});

it('finds a user by id, sends a friend request, and the other user accepts it', { timeout: 90_000 }, async () => {
  await toolbarMenu(alice, '加好友/群');
  await alice.fill('[data-dialog="add-friend-group"] input', 'carol');
  await alice.press('[data-dialog="add-friend-group"] input', 'Enter');
  const primary = '[data-dialog="add-friend-group"] .friend-profile-actions [data-action="primary"]';
  await alice.waitForSelector(`${primary} >> text=加为好友`);
  await alice.screenshot({ path: `${SHOTS}/alice-find-carol.png` });
  await alice.click(primary);
  await alice.waitForSelector('[data-dialog="add-friend-request"]');
  await alice.screenshot({ path: `${SHOTS}/alice-request-dialog.png` });
  await toastAfter(alice, () => alice.click('[data-dialog="add-friend-request"] .vk-contact-btn.primary'), '好友申请已发送');
  await alice.waitForSelector(`${primary} >> text=等待验证`);
  await alice.click('[data-dialog="add-friend-group"] .vk-contact-close');

  await carol.click('.side-nav-button[data-tab="contacts"]');
  await carol.click('text=新的好友申请');
  await carol.click('.vk-contact-btn.primary >> text=通过');
  await carol.screenshot({ path: `${SHOTS}/carol-accepted.png` });
  await carol.click('.contacts-row >> text=Alice', { timeout: 20_000 });
  const pane = '.friend-profile.floating [data-action="primary"]';
  await carol.waitForSelector(`${pane} >> text=发送消息`);
  // The floating card and its letter avatar hide what lies under them.
  for (const part of ['.friend-profile.floating', '.friend-profile.floating .friend-profile-avatar']) expect(await backgroundAlpha(carol, part)).toBe(1);
  await carol.screenshot({ path: `${SHOTS}/carol-profile-pane.png` });
  await carol.click(pane);
  await carol.waitForSelector('.friend-profile.floating', { state: 'detached' });
  await carol.waitForSelector('.conversation-list-pane.chats');
  // A friend never written to before: the conversation is made and opened, and stays open.
  await carol.waitForSelector('.conversation-row.active[data-conversation-id="C2C10001"]');
  expect(await carol.textContent('.conversation-row[data-conversation-id="C2C10001"] .conversation-preview')).toBe('[暂无消息]');
  await carol.waitForSelector('.home-center-slot[data-conversation-id="C2C10001"] .chat-composer');
  await screenshotBothPalettes(carol, `${SHOTS}/carol-first-chat`);
  await alice.click('.side-nav-button[data-tab="contacts"]');
  await alice.waitForSelector('.contacts-row >> text=Carol', { timeout: 20_000 });
  await alice.click('.side-nav-button[data-tab="chats"]');
});

it('creates a group of two friends, which opens with its drawn avatar', { timeout: 90_000 }, async () => {
  await toolbarMenu(alice, '发起群聊');
  const dialog = '[data-dialog="create-group"]';
  await alice.click(`${dialog} .vk-contact-pick-row >> text=Bob`);
  await alice.click(`${dialog} .vk-contact-pick-row >> text=Carol`);
  await alice.click(`${dialog} .vk-contact-btn.primary >> text=下一步`);
  await alice.fill(`${dialog} input[placeholder]`, '周末爬山');
  await alice.screenshot({ path: `${SHOTS}/alice-create-group.png` });
  await toastAfter(alice, () => alice.click(`${dialog} .vk-contact-btn.primary >> text=创建群聊`), '群聊创建成功');
  await alice.waitForSelector(dialog, { state: 'detached' });
  await alice.locator('.conversation-row.active[data-conversation-id^="GROUP"]', { hasText: '周末爬山' }).waitFor();
  await carol.waitForSelector('.conversation-row >> text=周末爬山', { timeout: 20_000 });
  await alice.screenshot({ path: `${SHOTS}/alice-group-created.png` });
});

it('finds a friend and a message in the global search and opens them', { timeout: 60_000 }, async () => {
  await alice.click('.conversation-row[data-conversation-id^="GROUP"] >> text=周末爬山');
  await alice.click('.list-toolbar-search');
  const card = '.global-search-card';
  await alice.waitForSelector(`${card} >> text=输入关键词后开始搜索`);
  // The field's hint and the status line before any keyword, in both palettes.
  for (const theme of ['dark', 'light'] as const) {
    await alice.evaluate((themeMode) => window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode } })), theme);
    await alice.waitForFunction((value) => document.documentElement.dataset['uiThemeResolved'] === value, theme);
    expect(await lowContrastTexts(alice, 4.5, card, { placeholders: true }), theme).toEqual([]);
    await alice.screenshot({ path: `${SHOTS}/alice-search-empty-${theme}.png` });
  }
  await alice.fill(`${card} input`, 'bo');
  await alice.waitForSelector(`${card} .global-search-hit >> text=Bob`);
  expect(await alice.locator(`${card} .global-search-highlight`).first().textContent()).toBe('Bo');
  expect(await lowContrastTexts(alice, 4.5, card)).toEqual([]);
  await alice.screenshot({ path: `${SHOTS}/alice-search-contacts.png` });
  await alice.click(`${card} .global-search-hit >> text=Bob`);
  await alice.waitForSelector(card, { state: 'detached' });
  await alice.waitForSelector(`.conversation-row.active[data-conversation-id="${BOB}"]`);

  await alice.click('.list-toolbar-search');
  await alice.fill(`${card} input`, '你好');
  await alice.click(`${card} .global-search-tabs >> text=聊天记录`);
  await alice.waitForSelector(`${card} .global-search-hit >> text=相关记录`);
  await carol.click('.list-toolbar-search');
  await carol.fill(`${card} input`, '(爬山');
  await carol.waitForSelector(`${card} >> text=没有匹配的联系人`);
  await carol.screenshot({ path: `${SHOTS}/carol-search-none.png` });
  await carol.keyboard.press('Escape');
  await alice.screenshot({ path: `${SHOTS}/alice-search-messages.png` });
  await alice.click(`${card} .global-search-hit`);
  await alice.waitForSelector(card, { state: 'detached' });
  await alice.waitForSelector(`.conversation-row.active[data-conversation-id="${BOB}"]`);
});

it('deletes a conversation from its menu', { timeout: 60_000 }, async () => {
  await rowMenu(alice, BOB, '删除会话');
  await alice.waitForSelector(`.conversation-row[data-conversation-id="${BOB}"]`, { state: 'detached' });
});
