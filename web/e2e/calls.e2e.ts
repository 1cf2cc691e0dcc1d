import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { lowContrastTexts } from './contrast';
import { PAGE_ORIGIN, screenshotBothPalettes, servePage, startSignInWorld, toastAfter, type E2eWorld, type ShownToast } from './support';

// Calls between users signed in through their own pages, with Chromium's fake camera and microphone.
const SHOTS = resolve(__dirname, '../../build/e2e-shots/calls');
const ALICE = { username: 'alice', password: 'Alice#2025', chat: 'C2C10001' };
const BOB = { username: 'bob', password: 'Bob#2025', chat: 'C2C10002' };
const CAROL = { username: 'carol', password: 'Carol#2025' };
const GROUP_CHAT = 'GROUPvelm-demo';
let world: E2eWorld;

async function signedInPage(user: { username: string; password: string }, theme: 'light' | 'dark' = 'light'): Promise<Page> {
  const context = await world.browser.newContext({ viewport: { width: 1280, height: 820 }, colorScheme: theme, permissions: ['camera', 'microphone'] });
  const page = await context.newPage();
  await servePage(page, world.distDir);
  if (theme === 'dark') await page.addInitScript(() => localStorage.setItem('ui_theme_mode', 'dark'));
  await page.goto(`${PAGE_ORIGIN}/`);
  await page.waitForSelector('.splash-overlay', { state: 'detached', timeout: 30_000 });
  await page.fill('input[placeholder="Velm · ID / 手机号"]', user.username);
  await page.fill('input[placeholder="密码"]', user.password);
  await page.click('.login-submit');
  await page.click('text=同意并继续');
  await page.waitForSelector('[data-view="home"]', { timeout: 30_000 });
  await page.waitForSelector('.home-entering-overlay', { state: 'detached', timeout: 30_000 });
  return page;
}

async function openChat(page: Page, conversationId: string): Promise<void> {
  await page.click(`.conversation-row[data-conversation-id="${conversationId}"]`);
  await page.waitForSelector(`[data-conversation-id="${conversationId}"] .chat-session-icon[aria-label]`);
}

/** The call's notices are short-lived toasts: they are recorded from before the step that brings them. */
const notice = (text: string) => (toast: ShownToast) => toast.kind === 'info' && toast.text === text;
const status = (page: Page) => page.locator('[data-testid="call-status"]');
/** The rows of the open chat that read `text`: the call records among them come from either side's engine. */
const chatRowsReading = (page: Page, text: string | RegExp) => page.locator('.message-row', { hasText: text }).count();
const videoWidth = (page: Page, selector: string) => page.evaluate((query) => document.querySelector<HTMLVideoElement>(query)?.videoWidth ?? 0, selector);

let alice: Page;
let bob: Page;
let carol: Page;

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  // Loopback candidates too: on a machine whose only network interface is loopback, Chromium
  // otherwise gathers no ICE candidate and the media never connect.
  world = await startSignInWorld({
    browserArgs: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--allow-loopback-in-peer-connection'],
  });
  alice = await signedInPage(ALICE);
  bob = await signedInPage(BOB, 'dark');
}, 300_000);
afterAll(async () => world?.dispose());

it('a one-to-one audio call rings, is answered and ends for both', { timeout: 120_000 }, async () => {
  await openChat(alice, BOB.chat);
  await alice.click('.chat-session-icon[aria-label="语音通话"]');
  await alice.waitForSelector('[data-testid="call-overlay"] >> text=等待对方接听...');
  await bob.waitForSelector('[data-testid="call-overlay"] >> text=邀请你加入通话');
  await alice.screenshot({ path: `${SHOTS}/audio-calling-light.png` });
  await bob.screenshot({ path: `${SHOTS}/audio-incoming-dark.png` });
  await bob.click('[data-testid="call-overlay"] button:has-text("接听")');
  await bob.waitForSelector('[data-testid="call-overlay"] >> text=语音已接通');
  await alice.waitForSelector('[data-testid="call-overlay"] >> text=语音已接通');
  await expect.poll(() => bob.locator('[data-testid="call-overlay"] button:has-text("关闭麦克风")').count()).toBe(1);
  await alice.screenshot({ path: `${SHOTS}/audio-connected-light.png` });
  await toastAfter(
    bob,
    async () => {
      await alice.click('[data-testid="call-overlay"] button:has-text("挂断")');
      await alice.waitForSelector('[data-testid="call-overlay"]', { state: 'detached' });
      await bob.waitForSelector('[data-testid="call-overlay"]', { state: 'detached' });
    },
    notice('对方已离开'),
  );
  // The caller's engine sent the invitation's and the hang-up's records: her open chat shows each
  // once, though the cloud sends her no copy.
  await expect.poll(() => chatRowsReading(alice, '通话时长')).toBe(1);
  expect(await chatRowsReading(alice, '发起通话')).toBe(1);
});

it('a video call shows both pictures; the callee refusing the next call ends it for the caller', { timeout: 120_000 }, async () => {
  await alice.click('.chat-session-icon[aria-label="视频通话"]');
  await bob.waitForSelector('[data-testid="call-overlay"] >> text=视频通话');
  await bob.click('[data-testid="call-overlay"] button:has-text("接听")');
  await alice.waitForSelector('#vk-call-local-view video');
  await bob.waitForSelector('#vk-call-local-view video');
  await expect.poll(() => alice.locator('[data-testid="call-overlay"] >> text=等待对方画面...').count(), { timeout: 20_000 }).toBe(0);
  // The peer's camera reaches the large picture over the media link.
  await expect.poll(() => videoWidth(alice, '#vk-call-remote-view video'), { timeout: 20_000 }).toBeGreaterThan(0);
  await alice.screenshot({ path: `${SHOTS}/video-connected-light.png` });
  await bob.screenshot({ path: `${SHOTS}/video-connected-dark.png` });
  await bob.click('[data-testid="call-overlay"] button:has-text("挂断")');
  await alice.waitForSelector('[data-testid="call-overlay"]', { state: 'detached' });

  await openChat(bob, ALICE.chat);
  expect(await chatRowsReading(bob, '已拒绝')).toBe(0);
  await alice.click('.chat-session-icon[aria-label="语音通话"]');
  await bob.waitForSelector('[data-testid="call-overlay"] >> text=邀请你加入通话');
  await toastAfter(alice, () => bob.click('[data-testid="call-overlay"] button:has-text("拒绝")'), notice('对方已拒绝'));
  await alice.waitForSelector('[data-testid="call-overlay"]', { state: 'detached' });
  await bob.waitForSelector('[data-testid="call-overlay"]', { state: 'detached' });
  // The refused call is the caller's: the callee's list reads it as the callee's own refusal, with no tick.
  const bobsRowOfAlice = bob.locator(`.conversation-row[data-conversation-id="${ALICE.chat}"]`);
  await expect.poll(() => bobsRowOfAlice.locator('.conversation-preview').textContent()).toBe('已拒绝');
  expect(await bobsRowOfAlice.locator('.conversation-send-state').count()).toBe(0);
  // The callee's own refusal joins his open chat once, and neither counts nor marks the row unread.
  await expect.poll(() => chatRowsReading(bob, '已拒绝')).toBe(1);
  expect(await bobsRowOfAlice.locator('.conversation-unread').count()).toBe(0);
  await bob.screenshot({ path: `${SHOTS}/refused-call-list-dark.png` });
});

it('a group call with three members: picked from the group, answered by one, refused by the other', { timeout: 150_000 }, async () => {
  carol = await signedInPage(CAROL);
  await openChat(alice, GROUP_CHAT);
  await alice.click('.chat-session-icon[aria-label="群语音通话"]');
  const picker = alice.locator('[data-testid="group-call-invite-dialog"]');
  await picker.locator('[data-user-id="10002"]').click();
  await picker.locator('[data-user-id="10003"]').click();
  await alice.screenshot({ path: `${SHOTS}/group-picker-light.png` });
  await picker.locator('button:has-text("发起群语音")').click();
  await alice.waitForSelector('[data-testid="group-call-overlay"] >> text=等待成员加入...');
  await bob.waitForSelector('[data-testid="group-call-overlay"] >> text=邀请你加入群通话');
  await carol.waitForSelector('[data-testid="group-call-overlay"] >> text=邀请你加入群通话');
  await carol.click('[data-testid="group-call-overlay"] button:has-text("拒绝")');
  await bob.click('[data-testid="group-call-overlay"] button:has-text("接听")');
  await alice.waitForSelector('[data-testid="group-call-overlay"] >> text=通话中');
  await bob.waitForSelector('[data-testid="group-call-overlay"] >> text=群通话中');
  await expect.poll(() => alice.locator('[data-testid="group-call-overlay"] .call-tile').count()).toBe(2);
  // The caller hears its own microphone like any member's.
  await alice.waitForSelector('[data-testid="group-call-overlay"] .call-tile.speaking[data-user-id="10001"]', { timeout: 20_000 });
  await bob.click('[data-testid="group-call-overlay"] button:has-text("开启摄像头")');
  await bob.waitForSelector('#vk-group-call-stage-local-view video');
  await expect.poll(() => videoWidth(alice, '#vk-group-call-stage-remote-view video'), { timeout: 20_000 }).toBeGreaterThan(0);
  // The member who answered sees the caller's camera too.
  await alice.click('[data-testid="group-call-overlay"] button:has-text("开启摄像头")');
  await expect.poll(() => videoWidth(bob, '#vk-group-call-thumb-10001 video'), { timeout: 20_000 }).toBeGreaterThan(0);
  await alice.screenshot({ path: `${SHOTS}/group-connected-light.png` });
  await bob.screenshot({ path: `${SHOTS}/group-connected-dark.png` });
  await bob.click('[data-testid="group-call-overlay"] button:has-text("挂断")');
  await alice.waitForSelector('[data-testid="group-call-overlay"]', { state: 'detached' });
  expect(await status(carol).count()).toBe(0);
});

const groupOverlay = (page: Page) => page.locator('[data-testid="group-call-overlay"]');

it('a member joins a running group call from the group banner; members whose microphone carries sound show as speaking', { timeout: 150_000 }, async () => {
  await alice.click('.chat-session-icon[aria-label="群语音通话"]');
  const picker = alice.locator('[data-testid="group-call-invite-dialog"]');
  await picker.locator('[data-user-id="10002"]').click();
  await picker.locator('button:has-text("发起群语音")').click();
  await bob.click('[data-testid="group-call-overlay"] button:has-text("接听")');
  await bob.waitForSelector('[data-testid="group-call-overlay"] >> text=群通话中');

  await openChat(carol, GROUP_CHAT);
  await carol.waitForSelector('.chat-session-call-status >> text=2人正在通话');
  await screenshotBothPalettes(carol, `${SHOTS}/group-banner`);
  for (const theme of ['light', 'dark'] as const) {
    await carol.evaluate((themeMode) => window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode } })), theme);
    await carol.waitForFunction((value) => document.documentElement.dataset['uiThemeResolved'] === value, theme);
    expect((await lowContrastTexts(carol, 3)).map((low) => low.text)).not.toContain('一键加入');
  }
  await carol.evaluate(() => window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode: 'light' } })));
  await carol.click('.chat-session-join:has-text("一键加入")');
  for (const page of [alice, bob, carol]) await expect.poll(() => groupOverlay(page).locator('.call-tile').count(), { timeout: 20_000 }).toBe(3);
  await carol.waitForSelector('.chat-session-call-status >> text=3人正在通话');

  // Chromium's fake microphone beeps, and each member hears the others over the media link.
  await carol.waitForSelector('[data-testid="group-call-overlay"] .call-tile.speaking[data-user-id="10001"]', { timeout: 20_000 });
  await alice.waitForSelector('[data-testid="group-call-overlay"] .call-tile.speaking[data-user-id="10003"]', { timeout: 20_000 });
  await carol.screenshot({ path: `${SHOTS}/group-joined-speaking-light.png` });
  await bob.screenshot({ path: `${SHOTS}/group-joined-speaking-dark.png` });

  // A member whose page goes away leaves the call for the others; the last one left alone ends it by itself.
  await carol.context().close();
  for (const page of [alice, bob]) await expect.poll(() => groupOverlay(page).locator('.call-tile').count(), { timeout: 20_000 }).toBe(2);
  await bob.click('[data-testid="group-call-overlay"] button:has-text("挂断")');
  for (const page of [alice, bob]) await page.waitForSelector('[data-testid="group-call-overlay"]', { state: 'detached' });
  await alice.waitForSelector('.chat-session-call-status', { state: 'detached' });
});

it('a one-to-one call ends with a notice when the peer’s page goes away', { timeout: 60_000 }, async () => {
  await openChat(alice, BOB.chat);
  await alice.click('.chat-session-icon[aria-label="语音通话"]');
  await bob.click('[data-testid="call-overlay"] button:has-text("接听")');
  await alice.waitForSelector('[data-testid="call-overlay"] >> text=语音已接通');
  await toastAfter(alice, () => bob.context().close(), notice('对方已离开'));
  await alice.waitForSelector('[data-testid="call-overlay"]', { state: 'detached' });
});
