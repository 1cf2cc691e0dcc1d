// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest';
import { signIn } from '../../stand-ins/server/test-support';
import type { ImService } from '../chat-service';
import { serviceOverServerCloud } from '../test-support/serverCloudService';
import { until, type DesktopProgram } from './desktopProgram';
import { SHOTS } from './desktopWorld';
import { pressRealKey } from './realKeys';
import { signedInProgram, storedEntries, useSignInWorld } from './signInSupport';

const world = useSignInWorld();
const ALICE = '10001';
const BOB_ROW = '.conversation-row[data-conversation-id="C2C10002"]';
let bob: ImService | null = null;

afterEach(async () => {
  await bob?.logout();
  bob = null;
});

const signedInAlice = () => signedInProgram(world, 'alice', 'Alice#2025');

async function mainWindowVisible(program: DesktopProgram): Promise<boolean | undefined> {
  return (await program.windows()).find((window) => window.label === 'main')?.visible;
}

function mainWindowMinimized(program: DesktopProgram): Promise<boolean> {
  return program.invoke<boolean>('main', 'plugin:window|is_minimized', { label: 'main' });
}

/** This desktop has no tray host: "minimize" puts the window in the task bar, never out of reach. */
async function waitUntilMinimized(program: DesktopProgram): Promise<void> {
  await until(async () => (await mainWindowMinimized(program)) && (await mainWindowVisible(program)) === true, 'minimising the main window');
}

/** The alpha of the element's computed background colour (1 when the colour has none). */
function backgroundAlpha(program: DesktopProgram, selector: string): Promise<number> {
  return program.value<number>(
    'main',
    `(() => {
       const colour = getComputedStyle(document.querySelector(${JSON.stringify(selector)})).backgroundColor;
       const parts = colour.match(/[\\d.]+/g) ?? [];
       return parts.length === 4 ? Number(parts[3]) : 1;
     })()`,
  );
}

// A 1 × 1 PNG picture.
const PICTURE = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');

async function sendPicture(from: ImService): Promise<void> {
  const file = new File([PICTURE], 'photo.png', { type: 'image/png' });
  const asset = { file, fileName: file.name, fileSize: file.size, mimeType: file.type, extension: 'png', sourcePath: '', imageWidth: 1, imageHeight: 1, localImageUrl: '' };
  await from.sendImageMessage({ conversationID: `C2C${ALICE}`, kind: 'c2c', userID: ALICE, asset, needReadReceipt: false });
}

const ESCAPE_ON_PAGE = `(() => { const key = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }); document.body.dispatchEvent(key); return key.defaultPrevented; })()`;

/**
 * The window's own Escape is installed when the home view has finished mounting, which on a
 * loaded machine comes after the list shows: waits until an Escape on the page opens the close
 * prompt (the window's rule takes the key), then dismisses the prompt with another.
 */
async function windowTakesEscape(program: DesktopProgram): Promise<void> {
  await until(() => program.value<boolean>('main', ESCAPE_ON_PAGE), 'the window taking Escape');
  await program.waitForSelector('main', '.close-prompt-mask');
  expect(await program.value<boolean>('main', ESCAPE_ON_PAGE)).toBe(true);
  await program.waitFor('main', `!document.querySelector('.close-prompt-mask')`);
}

async function showAgain(program: DesktopProgram): Promise<void> {
  await program.invoke('main', 'plugin:window|unminimize');
  await until(async () => !(await mainWindowMinimized(program)), 'showing the main window again');
}

describe('the main window of the desktop program', () => {
  it('shows the conversation list, raises a row for a new message and puts the unread count on the tray', async () => {
    const credentials = await signIn(world.server, 'bob', 'Bob#2025');
    bob = await serviceOverServerCloud(world.server);
    expect(await bob.login(String(credentials['im_user_id']), String(credentials['user_sig']))).toBe(true);

    const program = await signedInAlice();
    await program.waitForSelector('main', BOB_ROW, 30_000);
    expect(await program.value<boolean>('main', `Boolean(document.querySelector('.home-window-controls-bar .desktop-window-controls'))`)).toBe(true);
    expect((await program.tray())['main-tray']).toBe('Velm');

    world.server.clock.advance(60_000);
    await bob.sendTextMessage({ conversationID: `C2C${ALICE}`, kind: 'c2c', userID: ALICE, text: '桌面端你好', needReadReceipt: false });
    await program.waitFor('main', `document.querySelector('.conversation-row')?.matches(${JSON.stringify(BOB_ROW)}) && document.querySelector(${JSON.stringify(`${BOB_ROW} .conversation-unread`)})?.textContent === '1'`);
    await until(async () => (await program.tray())['main-tray'] === 'Velm (1 条未读)', 'the unread count on the tray');
    await program.shot('main', SHOTS, 'home-list');
  });

  it('draws menus and cards opaque in both palettes where the web view draws no backdrop blur', async (context) => {
    const credentials = await signIn(world.server, 'bob', 'Bob#2025');
    bob = await serviceOverServerCloud(world.server);
    expect(await bob.login(String(credentials['im_user_id']), String(credentials['user_sig']))).toBe(true);
    const program = await signedInAlice();
    await program.waitForSelector('main', BOB_ROW, 30_000);
    await bob.sendTextMessage({ conversationID: `C2C${ALICE}`, kind: 'c2c', userID: ALICE, text: '菜单底色', needReadReceipt: false });
    await program.click('main', BOB_ROW);
    const bubble = `[...document.querySelectorAll('.message-row')].find((row) => row.textContent.includes('菜单底色'))?.querySelector('.message-bubble')`;
    await program.waitFor('main', bubble);
    const menus = [
      { target: BOB_ROW, menu: '.conversation-context-menu' },
      { target: bubble, menu: '.message-context-menu' },
    ];
    await program.waitForSelector('main', '.chat-session-header button[aria-label="更多"]');
    await program.click('main', '.chat-session-header button[aria-label="更多"]');
    await program.clickText('main', '删除好友', '.chat-session-menu-item');
    await program.waitForSelector('main', '.vk-danger-dialog');
    // Without a GPU render node (as on our machines) the shell composites nothing and says so.
    const drawn = await program.value<boolean>('main', 'window.__VELM_SHELL__.drawsBackdropFilters');
    expect(await program.value<boolean>('main', `document.documentElement.classList.contains('vk-no-backdrop-filter')`)).toBe(!drawn);
    if (drawn) context.skip();
    for (const themeMode of ['light', 'dark']) {
      await program.run('main', `window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode: ${JSON.stringify(themeMode)} } })); return 'ok';`);
      await program.waitFor('main', `document.documentElement.dataset.uiThemeResolved === ${JSON.stringify(themeMode)}`);
      await program.shot('main', SHOTS, `danger-dialog-${themeMode}`);
      expect(await backgroundAlpha(program, '.vk-danger-dialog'), themeMode).toBe(1);
    }
    await program.clickText('main', '取消', '.vk-danger-dialog button');
    for (const themeMode of ['light', 'dark']) {
      await program.run('main', `window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode: ${JSON.stringify(themeMode)} } })); return 'ok';`);
      await program.waitFor('main', `document.documentElement.dataset.uiThemeResolved === ${JSON.stringify(themeMode)}`);
      for (const { target, menu } of menus) {
        const element = target.startsWith('[') ? target : `document.querySelector(${JSON.stringify(target)})`;
        await program.run('main', `const node = ${element}; const box = node.getBoundingClientRect(); node.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 8, clientY: box.top + 8 })); return 'ok';`);
        await program.waitForSelector('main', menu);
        await program.shot('main', SHOTS, `${menu.slice(1)}-${themeMode}`);
        expect(await backgroundAlpha(program, menu), `${menu} ${themeMode}`).toBe(1);
        // A press outside the menu closes it (on the message menu's mask, which covers the window).
        await program.run('main', `const outside = document.querySelector('.message-context-menu-mask') ?? document.body; outside.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })); outside.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true })); return 'ok';`);
        await program.waitFor('main', `!document.querySelector(${JSON.stringify(menu)})`);
      }
    }
  });

  it('closes only the picture preview with one real Escape; the next Escape asks about closing the window', async () => {
    const credentials = await signIn(world.server, 'bob', 'Bob#2025');
    bob = await serviceOverServerCloud(world.server);
    expect(await bob.login(String(credentials['im_user_id']), String(credentials['user_sig']))).toBe(true);
    const program = await signedInAlice();
    await windowTakesEscape(program);
    await sendPicture(bob);
    await program.click('main', BOB_ROW);
    await program.waitForSelector('main', '.image-bubble:not([disabled])', 30_000);
    // As a real click would, the press moves the keyboard focus from the composer to the picture.
    await program.run('main', `const picture = document.querySelector('.image-bubble'); picture.focus(); picture.click(); return 'ok';`);
    await program.waitForSelector('main', '.media-preview-overlay');

    await pressRealKey(program, 'main', 'Escape');
    await program.waitFor('main', `!document.querySelector('.media-preview-overlay')`);
    // Had the first press also reached the window's own Escape, this one would close its prompt.
    // (Escape in a text field is the field's own: the focus leaves the composer first.)
    await program.run('main', `document.activeElement?.blur(); return 'ok';`);
    await pressRealKey(program, 'main', 'Escape');
    await program.waitForSelector('main', '.close-prompt-mask');
    expect(await mainWindowVisible(program)).toBe(true);
  });

  it('asks on the first close, saying that without a tray icon it minimises; minimises as chosen, and later closes do so without asking', async () => {
    const program = await signedInAlice();
    expect(await program.invoke<boolean>('main', 'is_main_tray_icon_shown')).toBe(false);
    await program.click('main', '.home-window-controls [aria-label="close"]');
    await program.waitForSelector('main', '.close-prompt-mask');
    expect(await program.value<boolean>('main', `document.querySelector('.close-prompt-option[data-choice="minimize"] input').checked`)).toBe(true);
    await program.waitFor('main', `document.querySelector('.close-prompt-option[data-choice="minimize"] small').textContent.includes('最小化到任务栏')`);
    await program.shot('main', SHOTS, 'close-prompt');
    await program.click('main', '.close-prompt-remember input');
    await program.clickText('main', '确认选择', 'button');
    await waitUntilMinimized(program);
    expect((await program.tray())['main-tray']).toMatch(/^Velm/);
    await expect
      .poll(async () => {
        const stored = await storedEntries(program);
        return [stored.get('window_close_action'), stored.get('window_close_no_prompt')];
      })
      .toEqual(['minimize', '1']);

    // Escape closes once the view has finished mounting; the window's own close request follows it.
    await showAgain(program);
    await until(async () => {
      await program.run('main', `document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })); return 'ok';`);
      return mainWindowMinimized(program);
    }, 'Escape minimising the main window');
    await waitUntilMinimized(program);
    await showAgain(program);
    await program.close('main');
    await waitUntilMinimized(program);
    expect(await program.value<boolean>('main', `Boolean(document.querySelector('.close-prompt-mask'))`)).toBe(false);
  });

  it('keeps the group management cards whole beside the web view’s scroll bar, in both palettes', async () => {
    const program = await signedInAlice();
    const group = '.conversation-row[data-conversation-id="GROUPvelm-demo"]';
    await program.waitForSelector('main', group, 30_000);
    await program.click('main', group);
    await program.waitForSelector('main', '.chat-session-header button[aria-label="群管理"]');
    await program.click('main', '.chat-session-header button[aria-label="群管理"]');
    await program.waitForSelector('main', '[data-dialog="group-manage"] .manage-card-buttons');
    // The smallest main window, where the cards scroll.
    await program.invoke('main', 'plugin:window|set_size', { label: 'main', width: 980, height: 680 });
    await program.waitFor('main', 'innerHeight <= 680');
    // WebKitGTK draws its bar over the list's right edge (an overlay bar takes no width): the cards
    // end short of the list's visible edge by the bar's width, and as far right as the dialog's head.
    const placement = `(() => {
      const list = document.querySelector('[data-dialog="group-manage"] .manage-cards');
      const edge = list.getBoundingClientRect().left + list.clientLeft + list.clientWidth;
      const headRight = document.querySelector('[data-dialog="group-manage"] .vk-contact-head').getBoundingClientRect().right;
      const rights = [...list.children].map((card) => card.getBoundingClientRect().right);
      return { scrolls: list.scrollHeight > list.clientHeight, roomForBar: Math.min(...rights.map((right) => edge - right)), shortOfHead: Math.max(...rights.map((right) => Math.abs(headRight - right))) };
    })()`;
    for (const themeMode of ['light', 'dark']) {
      await program.run('main', `window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode: ${JSON.stringify(themeMode)} } })); return 'ok';`);
      await program.waitFor('main', `document.documentElement.dataset.uiThemeResolved === ${JSON.stringify(themeMode)}`);
      await program.run('main', `document.querySelector('[data-dialog="group-manage"] .manage-cards').scrollTop = 40; return 'ok';`);
      const placed = await program.value<{ scrolls: boolean; roomForBar: number; shortOfHead: number }>('main', placement);
      await program.shot('main', SHOTS, `group-manage-${themeMode}`);
      expect(placed.scrolls, themeMode).toBe(true);
      expect(placed.roomForBar, themeMode).toBeGreaterThanOrEqual(10);
      expect(placed.shortOfHead, themeMode).toBeLessThanOrEqual(1);
    }
  });
});
