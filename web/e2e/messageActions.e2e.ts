import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { PAGE_ORIGIN, signedInPage, startSignInWorld, type E2eWorld } from './support';

// alice and bob in their own main windows: every kind the composer sends reaches the peer, and
// the message menu's reply, edit, recall, forwarding and multi-select deletion act on both sides.
const SHOTS = resolve(__dirname, '../../build/e2e-shots/message-actions');
const ALICE = '10001';
const BOB = '10002';
const CAROL = '10003';
const GROUP = 'GROUPvelm-demo';
// A 2 × 2 PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==', 'base64');

let world: E2eWorld;
let alice: Page;
let bob: Page;

/** A signed-in page that may use the fake microphone and a location in Beijing. */
async function mediaReadyPage(username: string, password: string): Promise<Page> {
  const page = await signedInPage(world, username, password);
  await page.context().grantPermissions(['microphone', 'geolocation'], { origin: PAGE_ORIGIN });
  await page.context().setGeolocation({ latitude: 39.9042, longitude: 116.4074 });
  return page;
}

async function openConversation(page: Page, id: string): Promise<void> {
  await page.click(`.conversation-row[data-conversation-id="${id}"]`);
  await page.waitForSelector(`.home-center-slot[data-conversation-id="${id}"] .chat-composer`);
}

async function typeAndSend(page: Page, text: string): Promise<void> {
  await page.click('.chat-composer [contenteditable]');
  await page.keyboard.insertText(text);
  await page.keyboard.press('Enter');
}

const row = (page: Page, text: string): Locator => page.locator('.message-row', { hasText: text }).last();

async function menuAction(page: Page, text: string, label: string): Promise<void> {
  const item = page.locator('.message-context-item', { hasText: label });
  // The menu closes on any scroll, as the list's menu does: a list still gliding down to a message
  // just sent can close it before the item is reached, so the menu is asked for again.
  for (let attempt = 1; ; attempt += 1) {
    await row(page, text).locator('.message-bubble').first().click({ button: 'right' });
    const shown = await item.waitFor({ timeout: 5_000 }).then(() => true, () => false);
    if (shown || attempt === 3) break;
  }
  await item.click();
}

async function chooseFile(page: Page, toolTitle: string, file: { name: string; mimeType: string; buffer: Buffer }): Promise<void> {
  const chooser = page.waitForEvent('filechooser');
  await page.click(`.chat-composer-tool[aria-label="${toolTitle}"]`);
  await (await chooser).setFiles(file);
}

/** One second of a moving canvas, recorded by the page itself as WebM. */
async function recordedVideo(page: Page): Promise<Buffer> {
  const base64 = await page.evaluate(async () => {
    const canvas = document.createElement('canvas');
    canvas.width = 64;
    canvas.height = 48;
    const paint = canvas.getContext('2d')!;
    const recorder = new MediaRecorder(canvas.captureStream(15), { mimeType: 'video/webm' });
    const chunks: Blob[] = [];
    recorder.ondataavailable = (event) => chunks.push(event.data);
    const stopped = new Promise((done) => (recorder.onstop = done));
    recorder.start();
    for (let frame = 0; frame < 15; frame += 1) {
      paint.fillStyle = `hsl(${frame * 24}, 70%, 50%)`;
      paint.fillRect(0, 0, 64, 48);
      await new Promise((next) => setTimeout(next, 66));
    }
    recorder.stop();
    await stopped;
    const bytes = new Uint8Array(await new Blob(chunks, { type: 'video/webm' }).arrayBuffer());
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

function fromCarolToGroup(text: string): void {
  world.server.clock.advance(1000);
  world.server.world.cloud.send(
    CAROL,
    { ID: `carol-${text}`, conversationType: 'GROUP', to: 'velm-demo', type: 'TIMTextElem', payload: { text }, cloudCustomData: '', needReadReceipt: false, atUserList: [], clientTime: 0, random: 1, clientSequence: 1 },
    null,
  );
}

/**
 * The stand-in's clock stands still from its start, and only a message of the last two minutes
 * may be recalled: the clock catches up with the page's before a message to recall is sent.
 */
function standInClockToNow(): void {
  const behind = Date.now() - world.server.clock.now();
  if (behind > 0) world.server.clock.advance(behind);
}

async function bothPalettes(page: Page, name: string): Promise<void> {
  for (const theme of ['light', 'dark'] as const) {
    await page.evaluate((themeMode) => window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode } })), theme);
    await page.waitForFunction((value) => document.documentElement.dataset['uiThemeResolved'] === value, theme);
    await page.screenshot({ path: `${SHOTS}/${name}-${theme}.png` });
  }
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode: 'light' } })));
}

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  world = await startSignInWorld({ browserArgs: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'] });
  fromCarolToGroup('大家好，我是 Carol');
  alice = await mediaReadyPage('alice', 'Alice#2025');
  bob = await mediaReadyPage('bob', 'Bob#2025');
}, 300_000);
afterAll(async () => world?.dispose());

describe('two users in the main window', () => {
  it('text with emoji, image, file, video and voice reach the peer', { timeout: 180_000 }, async () => {
    await openConversation(alice, `C2C${BOB}`);
    await openConversation(bob, `C2C${ALICE}`);
    await typeAndSend(alice, '表情也到了 😀🎉');
    await chooseFile(alice, '图片', { name: 'dot.png', mimeType: 'image/png', buffer: PNG });
    await chooseFile(alice, '文件夹', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('meeting notes') });
    await chooseFile(alice, '视频', { name: 'clip.webm', mimeType: 'video/webm', buffer: await recordedVideo(alice) });

    await alice.click('.chat-composer-tool[aria-label="语音"]');
    await alice.click('.composer-voice-trigger[title="开始录音"]');
    await alice.waitForSelector('.composer-voice-hint >> text=正在录音 2"');
    await alice.click('.composer-voice-trigger[title="结束录音"]');
    await alice.waitForSelector('.composer-voice-trigger.ready');
    await alice.click('.composer-voice-button.primary');
    await alice.waitForSelector('.composer-voice-trigger[title="开始录音"]');
    await alice.click('.composer-voice-close');
    await alice.waitForSelector('.chat-composer [contenteditable]');

    await bob.waitForSelector('.message-row >> text=表情也到了 😀🎉');
    await bob.waitForSelector('.message-row .image-bubble');
    await bob.waitForSelector('.message-row >> text=notes.txt');
    await bob.waitForSelector('.message-row .video-bubble');
    await bob.waitForSelector('.message-row .audio-bubble');
    expect(await alice.locator('.message-row.failed, .message-row .bubble-failed').count()).toBe(0);
    await bothPalettes(alice, 'alice-media');
    await bothPalettes(bob, 'bob-media');
  });

  it('a place picked near the user reaches the peer as a location', { timeout: 120_000 }, async () => {
    await alice.click('.chat-composer-tool[aria-label="位置"]');
    const picker = alice.locator('.location-picker-card');
    await picker.locator('.location-picker-item').first().waitFor({ timeout: 20_000 });
    await picker.locator('.location-picker-item', { hasText: '王府井步行街' }).click();
    await bothPalettes(alice, 'alice-location');
    await picker.locator('.location-picker-button.primary').click();
    await picker.waitFor({ state: 'detached' });
    await bob.waitForSelector('.message-row >> text=王府井步行街');
  });

  it('a reply quotes its message, a recall reads the notice on both sides', { timeout: 120_000 }, async () => {
    await typeAndSend(alice, '周五一起吃饭吗[e:001]');
    await bob.waitForSelector('.message-row >> text=周五一起吃饭吗');
    await menuAction(bob, '周五一起吃饭吗', '回复');
    await bob.waitForSelector('.chat-quote-bar >> text=回复');
    // The quote shows the emoji's picture, never its token.
    const quoteBar = bob.locator('.chat-quote-bar');
    expect([await quoteBar.innerText(), await quoteBar.locator('img.emoji-token').count()]).toEqual([expect.not.stringContaining('[e:'), 1]);
    await bothPalettes(bob, 'bob-reply-bar');
    await typeAndSend(bob, '好呀，周五见');
    await alice.waitForSelector('.message-row:has-text("好呀，周五见") .reply-preview');
    const quote = row(alice, '好呀，周五见').locator('.reply-preview');
    expect([await quote.innerText(), await quote.locator('img.emoji-token').count()]).toEqual([expect.stringContaining('周五一起吃饭吗'), 1]);
    expect(await quote.innerText()).not.toContain('[e:');
    await bothPalettes(alice, 'alice-reply-quote');

    standInClockToNow();
    await typeAndSend(alice, '这句说错了');
    await bob.waitForSelector('.message-row >> text=这句说错了');
    await menuAction(alice, '这句说错了', '撤回');
    await alice.waitForSelector('.message-row >> text=您撤回了一条消息');
    await bob.waitForSelector('.message-row >> text=对方撤回了一条消息');
    await alice.click('.message-row >> text=周五一起吃饭吗', { button: 'right' });
    await alice.waitForSelector('.message-context-menu');
    await bothPalettes(alice, 'alice-menu');
    await alice.locator('.message-context-menu-mask').click({ position: { x: 5, y: 5 } });
    await alice.waitForSelector('.message-context-menu', { state: 'detached' });
  });

  it('the group owner edits a group message and the member sees the new text', { timeout: 120_000 }, async () => {
    await openConversation(alice, GROUP);
    await typeAndSend(alice, '会议改到三点');
    await row(alice, '会议改到三点').waitFor();
    await menuAction(alice, '会议改到三点', '编辑');
    await alice.waitForSelector('.chat-quote-bar >> text=编辑消息');
    await alice.click('.chat-composer [contenteditable]');
    await alice.keyboard.press('Control+A');
    await alice.keyboard.insertText('会议改到四点');
    await alice.keyboard.press('Enter');
    await alice.waitForSelector('.message-row >> text=会议改到四点');
    await openConversation(bob, GROUP);
    await bob.waitForSelector('.message-row >> text=会议改到四点');
    expect(await bob.locator('.message-row', { hasText: '会议改到三点' }).count()).toBe(0);
  });

  it('in the group an emoji from the panel, a mention and a favourite sticker reach the member', { timeout: 120_000 }, async () => {
    await alice.click('.chat-composer [contenteditable]');
    await alice.keyboard.insertText('看这里');
    await alice.click('.chat-composer-tool[aria-label="表情"]');
    await alice.locator('.emoji-panel-default').first().click();
    await alice.keyboard.insertText(' @');
    await alice.locator('.mention-panel-option', { hasText: 'Bob' }).first().dispatchEvent('mousedown');
    await alice.keyboard.insertText('请确认');
    await alice.keyboard.press('Enter');
    await bob.waitForSelector('.message-row >> text=请确认');
    expect(await row(bob, '请确认').innerText()).toContain('@Bob');
    expect(await row(bob, '请确认').locator('img').count()).toBeGreaterThan(0);

    await alice.click('.chat-composer-tool[aria-label="表情"]');
    await alice.getByRole('tab', { name: '我的收藏' }).click();
    await alice.locator('.emoji-panel-sticker').first().click();
    await bob.locator('.message-row .message-bubble.kind-sticker').last().waitFor();
    await bothPalettes(bob, 'bob-group');
  });

  it('a pack bought in the sticker store of the emoji tab shows in the panel, and its sticker reaches the peer', { timeout: 120_000 }, async () => {
    await alice.click('.side-nav-button[data-tab="emoji"]');
    const card = alice.locator('.emoji-center-card', { hasText: '打工人' });
    await card.getByRole('button', { name: '购买并加入' }).click();
    await card.getByRole('button', { name: '移出面板' }).waitFor();
    await bothPalettes(alice, 'alice-sticker-store');
    await alice.click('.side-nav-button[data-tab="chats"]');
    await openConversation(alice, `C2C${BOB}`);
    await openConversation(bob, `C2C${ALICE}`);
    const stickersBefore = await bob.locator('.message-row .message-bubble.kind-sticker').count();
    await alice.click('.chat-composer-tool[aria-label="表情"]');
    await alice.locator('.emoji-panel-tab[title="打工人"]').click();
    await alice.locator('.emoji-panel-sticker').first().click();
    await expect.poll(() => bob.locator('.message-row .message-bubble.kind-sticker').count(), { timeout: 30_000 }).toBe(stickersBefore + 1);
  });

  it('forwards one message to several chats at once', { timeout: 120_000 }, async () => {
    await openConversation(alice, `C2C${BOB}`);
    await typeAndSend(alice, '请转给大家看看');
    await row(alice, '请转给大家看看').waitFor();
    await menuAction(alice, '请转给大家看看', '转发');
    const dialog = alice.locator('.forward-dialog-card');
    await dialog.waitFor();
    await dialog.locator('.forward-dialog-item', { hasText: 'Velm 演示群' }).click();
    await dialog.locator('.forward-dialog-item', { hasText: 'Bob' }).click();
    await bothPalettes(alice, 'alice-forward');
    await dialog.locator('.forward-dialog-foot button', { hasText: '转发消息' }).click();
    await dialog.waitFor({ state: 'detached' });
    await bob.waitForSelector('.message-row >> text=请转给大家看看');
    await openConversation(bob, `C2C${ALICE}`);
    await expect.poll(() => bob.locator('.message-row', { hasText: '请转给大家看看' }).count(), { timeout: 20_000 }).toBe(2);
  });

  it('deletes two selected messages after the confirmation', { timeout: 120_000 }, async () => {
    await typeAndSend(alice, '草稿一');
    await typeAndSend(alice, '草稿二');
    await row(alice, '草稿二').waitFor();
    await menuAction(alice, '草稿一', '多选');
    await row(alice, '草稿二').locator('.message-select-toggle').click();
    await alice.waitForSelector('.chat-multi-select >> text=已选 2 项');
    await bothPalettes(alice, 'alice-multi-select');
    await alice.click('.chat-multi-select-actions button.danger');
    await alice.waitForSelector('.vk-danger-dialog >> text=确定删除已选中的 2 条消息吗？');
    await alice.click('.vk-danger-dialog-confirm');
    await alice.waitForSelector('.vk-danger-dialog', { state: 'detached' });
    await expect.poll(() => alice.locator('.message-row', { hasText: '草稿' }).count()).toBe(0);
    await alice.waitForSelector('.chat-multi-select', { state: 'detached' });
  });
});
