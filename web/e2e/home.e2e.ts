import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO_GROUP_ID } from '../../stand-ins/server/state/seed';
import { control, signIn } from '../../stand-ins/server/test-support';
import type { ImService } from '../chat-service';
import { IDLE_PHRASES } from '../chat/workspace/useIdleTypewriter';
import { serviceOverServerCloud } from '../test-support/serverCloudService';
import { lowContrastTexts } from './contrast';
import { screenshotBothPalettes, servePage, signInOnPage, startWorld, type E2eWorld } from './support';

// The main window in Chromium against the stand-in: alice signs in through the page, bob and
// carol are signed in beside her through their own chat-service objects and write to her.
const SHOTS = resolve(__dirname, '../../build/e2e-shots/home');
const ALICE = '10001';
const BOB = '10002';
const CAROL = '10003';

let world: E2eWorld;
let context: BrowserContext;
let page: Page;
const peers: ImService[] = [];

async function signedInPeer(username: string, password: string): Promise<ImService> {
  const service = await serviceOverServerCloud(world.server);
  peers.push(service);
  const credentials = await signIn(world.server, username, password);
  expect(await service.login(String(credentials['im_user_id']), String(credentials['user_sig']))).toBe(true);
  return service;
}

/** The stand-in's clock stands still; each message is sent a minute after the last one. */
function sendText(from: ImService, to: string, text: string): Promise<unknown> {
  world.server.clock.advance(60_000);
  return from.sendTextMessage({ conversationID: `C2C${to}`, kind: 'c2c', userID: to, text, needReadReceipt: false });
}

/** The unread counts of the list rows and of the side bar. */
const COUNT_BADGES = '.conversation-unread, .side-nav-mark';
const row = (conversationId: string) => `.conversation-row[data-conversation-id="C2C${conversationId}"]`;
const rowIds = () => page.$$eval('.conversation-row', (rows) => rows.map((element) => element.getAttribute('data-conversation-id')));

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  world = await startWorld();
  await control(world.server, 'reset');
  const bob = await signedInPeer('bob', 'Bob#2025');
  await signedInPeer('carol', 'Carol#2025');
  await control(world.server, 'captcha', { enabled: false });
  await sendText(bob, ALICE, '早上好');
  await sendText(bob, ALICE, '在吗？');

  context = await world.browser.newContext({ viewport: { width: 1280, height: 820 } });
  page = await context.newPage();
  await servePage(page, world.distDir);
  await signInOnPage(page, 'alice', 'Alice#2025');
}, 180_000);

afterAll(async () => {
  for (const peer of peers.splice(0)) await peer.logout();
  await context?.close();
  await world?.dispose();
});

describe('the main window with live peers', { timeout: 60_000 }, () => {
  it('lists the conversations from the cloud with their unread counts and previews', async () => {
    await page.waitForSelector(row(BOB));
    expect(await page.textContent(`${row(BOB)} .conversation-unread`)).toBe('2');
    expect(await page.textContent(`${row(BOB)} .conversation-preview`)).toBe('在吗？');
    expect(await page.textContent('.conversation-list-unread')).toBe('2 条未读');
    await page.screenshot({ path: resolve(SHOTS, 'list-light.png') });
  });

  it('rings a row reached with the keyboard, readable in both palettes', async () => {
    await page.focus(row(BOB));
    await page.keyboard.press('Tab');
    await page.keyboard.press('Shift+Tab');
    await page.waitForFunction((selector) => document.activeElement?.matches(selector), row(BOB));
    for (const theme of ['light', 'dark'] as const) {
      await page.evaluate((themeMode) => window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode } })), theme);
      await page.waitForFunction((value) => document.documentElement.dataset['uiThemeResolved'] === value, theme);
      const ring = await page.$eval(row(BOB), (element) => {
        const channels = (text: string) => (/rgba?\(([^)]+)\)/.exec(text)?.[1] ?? '').split(/[\s,/]+/).filter(Boolean).map(Number);
        const luminance = ([r, g, b]: number[]) =>
          [r!, g!, b!].map((value) => (value / 255 <= 0.03928 ? value / 255 / 12.92 : ((value / 255 + 0.055) / 1.055) ** 2.4)).reduce((sum, value, index) => sum + value * [0.2126, 0.7152, 0.0722][index]!, 0);
        // The colour the ring lies on: the first opaque background from the row up.
        let under: Element | null = element;
        while (under && (channels(getComputedStyle(under).backgroundColor)[3] ?? 1) < 1) under = under.parentElement;
        const style = getComputedStyle(element);
        const [light, dark] = [luminance(channels(style.outlineColor)), luminance(channels(getComputedStyle(under ?? document.body).backgroundColor))].sort((a, b) => b - a);
        return { style: style.outlineStyle, width: style.outlineWidth, ratio: (light! + 0.05) / (dark! + 0.05) };
      });
      expect(ring.style).toBe('solid');
      expect(ring.width).toBe('2px');
      expect(ring.ratio).toBeGreaterThanOrEqual(3);
      await page.screenshot({ path: resolve(SHOTS, `row-focus-${theme}.png`) });
    }
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode: 'light' } })));
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  });

  it('moves a conversation up and raises its count when a message arrives', async () => {
    await sendText(peers[1] as ImService, ALICE, '你好 Alice');
    await page.waitForFunction((selector) => document.querySelector('.conversation-row')?.matches(selector), row(CAROL));
    expect(await page.textContent(`${row(CAROL)} .conversation-unread`)).toBe('1');

    await sendText(peers[0] as ImService, ALICE, '收到请回复');
    await page.waitForFunction((selector) => document.querySelector('.conversation-row')?.matches(selector), row(BOB));
    expect(await page.textContent(`${row(BOB)} .conversation-unread`)).toBe('3');
    expect((await rowIds()).slice(0, 2)).toEqual([`C2C${BOB}`, `C2C${CAROL}`]);
    await page.waitForFunction(() => document.querySelector('.conversation-list-unread')?.textContent === '4 条未读');
  });

  it('wraps the idle screen’s heading and line into even lines in the narrowest window', async () => {
    await page.setViewportSize({ width: 980, height: 680 });
    // Each phrase of the typewriter, set whole into a copy of the heading and of the line: the
    // texts of their lines.
    const wrapped = await page.$$eval('.chat-idle-title, .chat-idle-line', (elements, phrases) =>
      elements.flatMap((element) =>
        phrases.map((phrase) => {
          const copy = element.cloneNode(false) as HTMLElement;
          copy.textContent = element.classList.contains('chat-idle-title') ? phrase.title : phrase.subtitle;
          element.after(copy);
          const text = copy.firstChild!;
          const lines = new Map<number, string>();
          for (const [index, character] of [...text.textContent!].entries()) {
            const range = document.createRange();
            range.setStart(text, index);
            range.setEnd(text, index + 1);
            const top = Math.round(range.getBoundingClientRect().top);
            lines.set(top, (lines.get(top) ?? '') + character);
          }
          copy.remove();
          return [...lines.values()];
        }),
      ),
    [...IDLE_PHRASES]).then((all) => all.filter((lines) => lines.length > 1));
    expect(wrapped.length).toBeGreaterThan(0);
    for (const lines of wrapped) {
      expect(lines.slice(0, -1).every((line) => line.endsWith('，'))).toBe(true);
      expect(Math.min(...lines.map((line) => line.length)) * 2).toBeGreaterThanOrEqual(Math.max(...lines.map((line) => line.length)));
    }
    await screenshotBothPalettes(page, resolve(SHOTS, 'idle-980'));
    await page.setViewportSize({ width: 1280, height: 820 });
  });

  it('clears the count of the conversation it opens', async () => {
    await page.click(row(BOB));
    await page.waitForSelector(`${row(BOB)}.active`);
    expect(await page.locator(`${row(BOB)} .conversation-unread`).count()).toBe(0);
    await page.waitForFunction(() => document.querySelector('.conversation-list-unread')?.textContent === '1 条未读');
    await page.screenshot({ path: resolve(SHOTS, 'opened-light.png') });
  });

  it('reads in the dark palette', async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode: 'dark' } })));
    await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--theme-text-primary').trim() !== '');
    await page.screenshot({ path: resolve(SHOTS, 'list-dark.png') });
    const title = await page.$eval(`${row(CAROL)} .conversation-title`, (element) => getComputedStyle(element).color);
    const background = await page.$eval('.conversation-list-pane', (element) => getComputedStyle(element).backgroundColor);
    expect(title).not.toBe(background);
    expect(await page.locator(`${row(CAROL)} .conversation-unread`).count()).toBe(1);
    expect(await lowContrastTexts(page, 4.5, COUNT_BADGES)).toEqual([]);
  });

  it('shows a muted row’s grey count readably in both palettes', async () => {
    await page.click(row(CAROL), { button: 'right' });
    await page.click('.conversation-context-menu >> text=设为免打扰');
    await page.waitForSelector(`${row(CAROL)}.muted .conversation-unread.muted`);
    for (const theme of ['dark', 'light'] as const) {
      await page.evaluate((themeMode) => window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode } })), theme);
      await page.waitForFunction((value) => document.documentElement.dataset['uiThemeResolved'] === value, theme);
      expect(await lowContrastTexts(page, 4.5, COUNT_BADGES)).toEqual([]);
    }
    await screenshotBothPalettes(page, resolve(SHOTS, 'muted-count'));
  });

  it('keeps every text of the list readable on the open and the pinned rows, in both palettes', async () => {
    await page.click(row(CAROL), { button: 'right' });
    await page.click('.conversation-context-menu >> text=置顶会话');
    await page.waitForSelector(`${row(CAROL)}.pinned`);
    await page.waitForSelector(`${row(BOB)}.active`);
    for (const theme of ['light', 'dark'] as const) {
      await page.evaluate((themeMode) => window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode } })), theme);
      await page.waitForFunction((value) => document.documentElement.dataset['uiThemeResolved'] === value, theme);
      expect(await lowContrastTexts(page, 4.5, '.conversation-list-pane')).toEqual([]);
    }
    await screenshotBothPalettes(page, resolve(SHOTS, 'pinned-and-open'));
  });

  it('keeps the menus’ delete and dismiss items readable while pointed at, in both palettes', async () => {
    const menus = [
      { open: () => page.click(row(BOB), { button: 'right' }), menu: '.conversation-context-menu', close: () => page.keyboard.press('Escape') },
      { open: () => page.click('.chat-session-header button[aria-label="更多"]'), menu: '.chat-session-menu', close: () => page.click('.chat-session-header button[aria-label="更多"]') },
      {
        open: () => page.locator('.message-row .message-bubble').last().click({ button: 'right' }),
        menu: '.message-context-menu',
        close: () => page.locator('.message-context-menu-mask').click({ position: { x: 5, y: 5 } }),
      },
    ];
    for (const theme of ['light', 'dark'] as const) {
      await page.evaluate((themeMode) => window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode } })), theme);
      await page.waitForFunction((value) => document.documentElement.dataset['uiThemeResolved'] === value, theme);
      for (const { open, menu, close } of menus) {
        await open();
        await page.hover(`${menu} .danger >> nth=-1`);
        expect(await lowContrastTexts(page, 4.5, menu)).toEqual([]);
        await page.screenshot({ path: resolve(SHOTS, `menu-${menu.slice(1)}-${theme}.png`) });
        await close();
        await page.waitForSelector(menu, { state: 'detached' });
      }
    }
  });

  it('keeps a group’s messages readable in the narrowest window, its side panel over them', async () => {
    const group = `.conversation-row[data-conversation-id="GROUP${DEMO_GROUP_ID}"]`;
    const long = '周末的活动改到周六下午三点，在公司楼下的咖啡馆集合，记得带上报名表';
    world.server.clock.advance(60_000);
    await (peers[0] as ImService).sendTextMessage({ conversationID: `GROUP${DEMO_GROUP_ID}`, kind: 'group', text: long });
    const textBoxes = () =>
      page.$$eval('.message-row .text-bubble-text', (boxes) => boxes.map((box) => ({ text: box.textContent?.trim() ?? '', width: box.getBoundingClientRect().width, height: box.clientHeight })));

    await page.setViewportSize({ width: 980, height: 680 });
    await page.click(group);
    await page.waitForSelector(`.message-row .text-bubble-text >> text=${long}`);
    // Beside the messages the panel would leave them a column of a few pixels: the group opens without it.
    expect(await page.locator('.group-sidebar').count()).toBe(0);
    const without = await textBoxes();
    await page.screenshot({ path: resolve(SHOTS, 'group-980-closed.png') });
    // The toggle stands at the window's right edge: its tooltip opens towards the messages, whole.
    const toggle = '.chat-sidebar-toggle[aria-label="展开群侧栏"]';
    await page.hover(toggle);
    expect(await page.getAttribute(toggle, 'title')).toBeNull();
    await page.waitForFunction((selector) => getComputedStyle(document.querySelector(selector)!, '::after').opacity === '1', toggle);
    const tip = await page.$eval(toggle, (button) => {
      const style = getComputedStyle(button, '::after');
      const box = button.getBoundingClientRect();
      const right = box.right - parseFloat(style.right);
      const width = ['width', 'paddingLeft', 'paddingRight', 'borderLeftWidth', 'borderRightWidth'].reduce((sum, key) => sum + parseFloat(style.getPropertyValue(key.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`))), 0);
      return { text: style.content, left: right - width, right, windowWidth: document.documentElement.clientWidth };
    });
    expect(tip.text).toBe('"展开群侧栏"');
    expect(tip.left).toBeGreaterThanOrEqual(0);
    expect(tip.right).toBeLessThanOrEqual(tip.windowWidth);
    await page.screenshot({ path: resolve(SHOTS, 'group-980-toggle-tooltip.png') });
    await page.click(toggle);
    await page.waitForSelector('.group-sidebar >> text=已加载全部成员');
    expect(await textBoxes()).toEqual(without);
    const welcome = without.find((box) => box.text.startsWith('欢迎来到'));
    expect(welcome?.height).toBeLessThan(2 * 27);
    expect(without.find((box) => box.text.startsWith('周末'))?.width).toBeGreaterThanOrEqual(200);
    // Over the messages the panel leaves the composer free: its send button is what lies at its centre.
    const sendIsOnTop = () =>
      page.evaluate(() => {
        const send = document.querySelector('.chat-composer-send')!;
        const box = send.getBoundingClientRect();
        return send.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
      });
    expect(await sendIsOnTop()).toBe(true);
    await screenshotBothPalettes(page, resolve(SHOTS, 'group-980'));
    // A press on the messages beside it closes it.
    await page.mouse.click(520, 360);
    await expect.poll(() => page.locator('.group-sidebar').count()).toBe(0);
    await page.click('.chat-sidebar-toggle[aria-label="展开群侧栏"]');
    await page.waitForSelector('.group-sidebar >> text=已加载全部成员');

    // Where both fit, the panel stands beside the column again.
    // The panel moves beside the column once the pane has seen its new width.
    await page.setViewportSize({ width: 1280, height: 820 });
    const overlap = () =>
      page.evaluate(() => document.querySelector('.chat-column')!.getBoundingClientRect().right - document.querySelector('.group-sidebar')!.getBoundingClientRect().left);
    await expect.poll(overlap).toBeLessThanOrEqual(0);
    await page.screenshot({ path: resolve(SHOTS, 'group-1280-light.png') });
  });
});
