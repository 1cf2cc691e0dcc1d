// @vitest-environment node
import { mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { chromium, type Browser, type Page } from 'playwright-core';
import WebSocket from 'ws';
import { createStandInSdk, type SdkInstance } from '../../stand-ins/sdk/module';
import { WebSocketLink, type SocketLike } from '../../stand-ins/sdk/websocket-link';
import { call, control, signIn, startTestServer, TEST_CLIENT_ID, type TestServer } from '../../stand-ins/server/test-support';
import { lowContrastTexts } from './contrast';
import { dialogBackdrop } from './dialogBackdrop';
import { buildWithConfig } from './sharedBuilds';
import { configFor, PAGE_ORIGIN, servePage } from './support';

const SHOTS = join(tmpdir(), 'velm-e2e', 'composer');
const FIXTURE = `${PAGE_ORIGIN}/e2e/composer-fixture.html`;
const BOB = '10002';

let server: TestServer;
let browser: Browser;
let distDir = '';

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  server = await startTestServer();
  distDir = await buildWithConfig('app', JSON.stringify({ ...JSON.parse(configFor([server.url])), amapWebServiceBaseUrl: `${server.url}/amap`, webClientId: TEST_CLIENT_ID }));
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-features=LocalNetworkAccessChecks,BlockInsecurePrivateNetworkRequests'],
  });
}, 180_000);

afterAll(async () => {
  await browser?.close();
  await server?.dispose();
  if (distDir) rmSync(resolve(distDir, '..'), { recursive: true, force: true });
});

beforeEach(async () => {
  await control(server, 'reset');
});

async function open(tab: 'chats' | 'emoji', themeMode: 'light' | 'dark', query = ''): Promise<Page> {
  const session = await signIn(server);
  const context = await browser.newContext({
    viewport: { width: 1100, height: 760 },
    permissions: ['geolocation'],
    geolocation: { latitude: 39.9, longitude: 116.4 },
  });
  const page = await context.newPage();
  await servePage(page, distDir);
  const storage = {
    access_token: session.access_token,
    refresh_token: session.refresh_token,
    user_sig: session.user_sig,
    im_user_id: session.im_user_id,
    active_user_id: session.im_user_id,
    ui_theme_mode: themeMode,
  };
  await page.addInitScript((entries) => {
    for (const [key, value] of Object.entries(entries)) if (localStorage.getItem(key) === null) localStorage.setItem(key, String(value));
  }, storage);
  await page.goto(`${FIXTURE}?tab=${tab}${query}`);
  await page.waitForFunction(() => window.__workspaceReady === true);
  return page;
}

function eventsNamed(page: Page, name: string): Promise<Array<Record<string, unknown>>> {
  return page.evaluate((wanted) => window.__workspaceEvents.filter((event) => event.name === wanted).map((event) => event.payload as Record<string, unknown>), name);
}

/** Presses Escape; answers whether a layer of the page marked the key handled before the window's own rule heard it. */
async function escapeHandled(page: Page): Promise<boolean> {
  await page.evaluate(() =>
    window.addEventListener('keydown', (event) => ((window as unknown as { escapeHandled: boolean }).escapeHandled = event.defaultPrevented), { once: true }),
  );
  await page.keyboard.press('Escape');
  return page.evaluate(() => (window as unknown as { escapeHandled: boolean }).escapeHandled);
}

/** Bob, an administrator of the demo group, sets its notice from his own client. */
async function bobSetsGroupNotice(notification: string): Promise<void> {
  const { user_sig, im_user_id } = await signIn(server, 'bob', 'Bob#2025');
  const { appId, cloudUrl } = (await call(server, '/app/setting/imConfig')).envelope.data as { appId: number; cloudUrl: string };
  const { sdk } = createStandInSdk({ links: () => new WebSocketLink(cloudUrl, (url) => new WebSocket(url) as unknown as SocketLike) });
  const tim = sdk.create({ SDKAppID: appId }) as Required<SdkInstance>;
  try {
    await tim.login({ userID: im_user_id, userSig: user_sig });
    await tim.updateGroupProfile({ groupID: 'velm-demo', notification });
  } finally {
    await tim.destroy();
  }
}

/** The number of lines each tag of the sticker store's cards takes. */
function tagLines(page: Page): Promise<number[]> {
  return page.$$eval('.emoji-center-card .emoji-center-tags em', (tags) =>
    tags.map((tag) => {
      const range = document.createRange();
      range.selectNodeContents(tag);
      return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
    }),
  );
}

describe('composing in the chat workspace', () => {
  // Many steps in one flow: a loaded machine takes longer than the suite's minute for them.
  it('sends text with an emoji and a mention, a sticker and a location', { timeout: 120_000 }, async () => {
    const themeMode = 'light';
    const page = await open('chats', themeMode);
    const editor = page.locator('.composer-input');
    await editor.click();
    await page.keyboard.type('你好');
    await page.getByRole('button', { name: '表情', exact: true }).click();
    await page.locator('.emoji-panel-default').first().click();
    await expect.poll(() => page.locator('.composer-input .composer-inline-emoji').count()).toBe(1);

    await page.keyboard.type(' @');
    await page.locator('.mention-panel-option', { hasText: '@Bob' }).waitFor();
    await page.screenshot({ path: join(SHOTS, `mention-${themeMode}.png`) });
    await page.locator('.mention-panel-option', { hasText: '@Bob' }).dispatchEvent('mousedown');
    await expect.poll(() => page.locator('.composer-input .composer-mention-token').count()).toBe(1);
    await page.keyboard.type('在吗');
    await page.keyboard.press('Enter');

    await expect.poll(() => eventsNamed(page, 'send-message')).toHaveLength(1);
    const [sent] = await eventsNamed(page, 'send-message');
    expect(sent).toEqual({ text: expect.stringMatching(/^你好\[e:\w+\] @Bob 在吗$/), atUserList: [BOB], atAll: false });
    await page.locator('.composer-input').filter({ hasText: /^$/ }).waitFor();

    await page.getByRole('button', { name: '表情', exact: true }).click();
    await page.getByRole('tab', { name: '我的收藏' }).click();
    // With the focus inside the pop-over, Escape closes it and keeps the key from the window.
    await page.locator('.composer-emoji-popover').waitFor();
    expect(await escapeHandled(page)).toBe(true);
    await page.locator('.composer-emoji-popover').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: '表情', exact: true }).click();
    await page.getByRole('tab', { name: '我的收藏' }).click();
    await page.locator('.emoji-panel-sticker').first().click();
    await expect.poll(() => eventsNamed(page, 'send-sticker')).toEqual([{ source: 'favorite', assetId: 'cats-02', url: expect.stringContaining('/emoji-files/cats/cats-02.png'), hash: 'sha256-cats-02' }]);

    await page.getByRole('button', { name: '位置', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: '发送位置' });
    await dialog.locator('.location-picker-item.selected').waitFor();
    await dialog.locator('.location-picker-map img').waitFor();
    expect(await dialogBackdrop(page, '.chat-dialog-card')).toEqual({ filtersOverDialog: [], behind: 'blur(8px)', toastsBlurred: false });
    await page.screenshot({ path: join(SHOTS, `location-${themeMode}.png`) });
    await dialog.getByPlaceholder('搜索地点、商圈或地址').fill('外滩');
    await dialog.locator('.location-picker-item.selected', { hasText: '外滩' }).waitFor();
    await dialog.getByRole('button', { name: '发送位置' }).click();
    await expect.poll(() => eventsNamed(page, 'location-confirm')).toEqual([{ title: '外滩', address: '中山东一路', latitude: 31.2397, longitude: 121.4905 }]);

    await page.locator('.message-row, [data-message-id]').last().waitFor();
    await page.screenshot({ path: join(SHOTS, `workspace-${themeMode}.png`) });

    await page.getByRole('button', { name: '更多' }).click();
    const menu = page.locator('.chat-session-menu');
    await menu.getByRole('button', { name: '编辑群昵称' }).waitFor();
    await expect.poll(() => menu.locator('.chat-session-menu-item').allInnerTexts()).toContain('删除会话');
    await page.screenshot({ path: join(SHOTS, `header-menu-${themeMode}.png`) });
    expect(await escapeHandled(page)).toBe(true);
    await menu.waitFor({ state: 'detached' });
    await page.evaluate(() => localStorage.setItem('ui_theme_mode', 'dark'));
    await page.reload();
    await page.waitForFunction(() => window.__workspaceReady === true);
    await page.locator('.message-row, [data-message-id]').last().waitFor();
    await page.screenshot({ path: join(SHOTS, 'workspace-dark.png') });
    await page.context().close();
  });

  it.each(['light', 'dark'] as const)('opens the group notice from its banner, read only (%s)', async (themeMode) => {
    const notice = '本周五 19:00 团建，请大家准时到场';
    await bobSetsGroupNotice(notice);
    const page = await open('chats', themeMode);
    const banner = page.locator('.chat-notice');
    await banner.filter({ hasText: notice }).waitFor();
    await banner.click();
    const dialog = page.locator('[data-dialog="group-profile-detail"]');
    await dialog.getByRole('heading', { name: '群公告' }).waitFor();
    expect(await dialog.locator('.detail-content').innerText()).toBe(notice);
    expect(await dialog.getByRole('button').allInnerTexts()).toEqual(['关闭']);
    expect(await lowContrastTexts(page, 4.5, '[data-dialog="group-profile-detail"]')).toEqual([]);
    await page.screenshot({ path: join(SHOTS, `notice-${themeMode}.png`) });
    await dialog.getByRole('button', { name: '关闭' }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.context().close();
  });

  it('keeps the group’s name and its ongoing call readable in the header of the narrowest window', async () => {
    const page = await open('chats', 'light', `&call=${encodeURIComponent('2人正在通话')}`);
    // The workspace that the main window leaves beside its side bar and conversation list at 980 pixels.
    await page.setViewportSize({ width: 980, height: 680 });
    await page.addStyleTag({ content: '.workspace-fixture > section { flex: 0 0 487px !important; }' });
    await page.getByRole('button', { name: '一键加入' }).waitFor();
    const header = await page.evaluate(() => {
      const title = document.querySelector<HTMLElement>('.chat-session-title')!;
      const actions = document.querySelector('.chat-session-actions')!.getBoundingClientRect();
      const rowEnd = Math.max(...[...document.querySelectorAll('.chat-session-title-row > *')].map((item) => item.getBoundingClientRect().right));
      return { titleCut: title.scrollWidth > title.clientWidth, overlap: rowEnd > actions.left };
    });
    expect(header).toEqual({ titleCut: false, overlap: false });
    await page.screenshot({ path: join(SHOTS, 'header-call-narrow-light.png'), clip: { x: 0, y: 0, width: 487, height: 160 } });
    await page.context().close();
  });

  it.each(['light', 'dark'] as const)('buys a pack in the sticker store and shows it in the panel (%s)', async (themeMode) => {
    const page = await open('emoji', themeMode);
    const card = page.locator('.emoji-center-card', { hasText: '打工人' });
    await card.getByRole('button', { name: '购买并加入' }).click();
    await card.getByRole('button', { name: '移出面板' }).waitFor();
    await card.locator('.emoji-center-tags', { hasText: '已在面板' }).waitFor();
    const widths = await page.evaluate(() => [document.querySelector('.emoji-center-pane')!, document.querySelector('.workspace-fixture')!].map((box) => box.getBoundingClientRect().width));
    expect(widths[0]).toBe(widths[1]);
    // The main window's least width leaves the pack column at its narrowest: tags move whole to a new line.
    await page.setViewportSize({ width: 848, height: 680 });
    await expect.poll(() => tagLines(page)).toEqual([1, 1, 1, 1]);
    await page.screenshot({ path: join(SHOTS, `store-narrow-${themeMode}.png`) });
    await page.setViewportSize({ width: 1100, height: 760 });
    await card.click();
    await page.locator('.emoji-center-sticker', { hasText: '摸鱼' }).waitFor();
    await page.getByRole('button', { name: '我的面板' }).click();
    await expect.poll(() => page.locator('.emoji-center-card').allInnerTexts()).toEqual([expect.stringContaining('猫咪日常'), expect.stringContaining('打工人')]);
    // Outside the desktop shell the grid shows stills the page draws itself.
    await page.waitForFunction(() => [...document.querySelectorAll('.emoji-center-sticker img')].every((image) => image.getAttribute('src')?.startsWith('blob:')));
    await page.screenshot({ path: join(SHOTS, `store-${themeMode}.png`) });
    await page.context().close();
  });
});
