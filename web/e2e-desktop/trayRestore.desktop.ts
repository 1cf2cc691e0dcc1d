// @vitest-environment node
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { signIn } from '../../stand-ins/server/test-support';
import type { ImService } from '../chat-service';
import { serviceOverServerCloud } from '../test-support/serverCloudService';
import { until, type DesktopProgram } from './desktopProgram';
import { SHOTS } from './desktopWorld';
import { signedInProgram, useSignInWorld } from './signInSupport';
import { clickTrayIcon, startTrayHost, type TrayHost, type TrayIconSpot } from './trayHost';
import { startWindowManager, type WindowManager } from './windowManager';

// The program on a desktop with a notification area: the main window closed to the tray, a
// message into the open conversation meanwhile, the icon blinking in its place, and the window
// brought back by a real click on the icon.
const world = useSignInWorld();
const ALICE = '10001';
const BOB_ROW = '.conversation-row[data-conversation-id="C2C10002"]';
let windowManager: WindowManager | null = null;
let tray: TrayHost | null = null;
let bob: ImService | null = null;

beforeAll(async () => {
  windowManager = await startWindowManager();
  tray = await startTrayHost();
});
afterAll(async () => {
  await tray?.stop();
  await windowManager?.stop();
});
afterEach(async () => {
  await bob?.logout();
  bob = null;
});

async function mainVisible(program: DesktopProgram): Promise<boolean> {
  return (await program.windows()).find((window) => window.label === 'main')?.visible === true;
}

async function theIcon(): Promise<TrayIconSpot> {
  let icons: TrayIconSpot[] = [];
  await until(async () => (icons = await tray!.icons()).length === 1, 'the program’s icon in the tray');
  return icons[0]!;
}

describe('the main window and its tray icon', () => {
  it('blinks the icon in its place while a message waits, and once restored by the icon reads the open conversation', async () => {
    const credentials = await signIn(world.server, 'bob', 'Bob#2025');
    bob = await serviceOverServerCloud(world.server);
    expect(await bob.login(String(credentials['im_user_id']), String(credentials['user_sig']))).toBe(true);

    const program = await signedInProgram(world, 'alice', 'Alice#2025');
    await until(() => program.invoke<boolean>('main', 'is_main_tray_icon_shown'), 'the tray showing the icon');
    const icon = await theIcon();
    await program.click('main', BOB_ROW);
    await program.waitFor('main', `document.querySelector('.conversation-row.active')?.dataset.conversationId === 'C2C10002'`);
    await program.click('main', '.home-window-controls .desktop-window-control.close');
    await program.clickText('main', '确认选择');
    await until(async () => !(await mainVisible(program)), 'hiding the main window to the tray');

    world.server.clock.advance(60_000);
    await bob.sendTextMessage({ conversationID: `C2C${ALICE}`, kind: 'c2c', userID: ALICE, text: '在托盘里也看得到吗？', needReadReceipt: true });
    await until(async () => (await program.tray())['main-tray'] === 'Velm (1 条未读)', 'the unread count on the tray');
    await program.waitFor('main', `document.querySelector(${JSON.stringify(`${BOB_ROW} .conversation-unread`)})?.textContent.trim() === '1'`);

    // Both phases of the blink, twice: the icon keeps its slot, so a click meant for it lands on it.
    for (const lit of [false, true, false, true]) {
      await until(async () => (await program.trayLit())['main-tray'] === lit, `the icon ${lit ? 'lit' : 'dark'}`);
      expect(await tray!.icons(), `the tray while the icon is ${lit ? 'lit' : 'dark'}`).toEqual([icon]);
    }

    await until(async () => (await program.trayLit())['main-tray'] === false, 'the icon in its dark phase');
    await clickTrayIcon(icon);
    await until(() => mainVisible(program), 'the main window back from the tray');
    await until(() => program.invoke<boolean>('main', 'plugin:window|is_focused', { label: 'main' }), 'the main window holding the keyboard');
    // Back in front with the conversation on screen: read, the row unmarked and the tray clear.
    await program.waitFor('main', `!document.querySelector(${JSON.stringify(`${BOB_ROW} .conversation-unread`)}) && !document.querySelector('.conversation-list-unread')`);
    await until(async () => (await program.tray())['main-tray'] === 'Velm', 'the tray without unread messages');
    await until(async () => (await program.trayLit())['main-tray'] === true, 'the icon lit for good');
    for (const theme of ['light', 'dark'] as const) {
      await program.run('main', `window.dispatchEvent(new CustomEvent('vk:ui-settings-updated', { detail: { themeMode: '${theme}' } })); return 'ok';`);
      await program.waitFor('main', `document.documentElement.dataset.uiThemeResolved === '${theme}'`);
      await program.shot('main', SHOTS, `tray-restored-read-${theme}`);
    }
  });
});
