// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest';
import { signIn } from '../../stand-ins/server/test-support';
import type { ImService } from '../chat-service';
import type { MonitorInfo } from '../shell/bridge';
import { serviceOverServerCloud } from '../test-support/serverCloudService';
import { until, type DesktopProgram } from './desktopProgram';
import { SHOTS } from './desktopWorld';
import { signedInProgram, useSignInWorld } from './signInSupport';

const world = useSignInWorld();
const ALICE = '10001';
const POPUP = 'message-attention-popup';
const BOB_POPUP_ROW = '.notify-popup-row[data-conversation-id="C2C10002"]';
let bob: ImService | null = null;

afterEach(async () => {
  await bob?.logout();
  bob = null;
});

async function visibility(program: DesktopProgram, label: string): Promise<boolean | null> {
  return (await program.windows()).find((window) => window.label === label)?.visible ?? null;
}

describe('attention in the desktop program', () => {
  it('raises the tray count and the pop-up for a message while the main window is hidden, and opens the chat from the pop-up', async () => {
    const credentials = await signIn(world.server, 'bob', 'Bob#2025');
    bob = await serviceOverServerCloud(world.server);
    expect(await bob.login(String(credentials['im_user_id']), String(credentials['user_sig']))).toBe(true);

    const program = await signedInProgram(world, 'alice', 'Alice#2025');
    await program.waitForSelector('main', '.conversation-row[data-conversation-id="C2C10002"]', 30_000);

    await program.click('main', '.home-window-controls .desktop-window-control.close');
    await program.clickText('main', '确认选择');
    // No tray host on this desktop: the window goes to the task bar rather than out of reach.
    await until(() => program.invoke<boolean>('main', 'plugin:window|is_minimized', { label: 'main' }), 'minimising the main window');

    world.server.clock.advance(60_000);
    await bob.sendTextMessage({ conversationID: `C2C${ALICE}`, kind: 'c2c', userID: ALICE, text: '你在吗？', needReadReceipt: false });
    await until(async () => (await program.tray())['main-tray'] === 'Velm (1 条未读)', 'the unread count on the tray');
    await until(async () => (await visibility(program, POPUP)) === true, 'showing the attention pop-up');
    await program.waitForSelector(POPUP, BOB_POPUP_ROW);
    // Shown, it does not take the keyboard from whatever window has it.
    expect(await program.invoke<boolean>('main', 'plugin:window|is_focused', { label: POPUP })).toBe(false);
    expect(await program.text(POPUP, `${BOB_POPUP_ROW} .notify-popup-body`)).toBe('你在吗？');
    expect(await program.text(POPUP, '.notify-popup-subtitle')).toBe('共 1 条待查看提醒');
    expect(await program.invoke('main', 'plugin:window|inner_size', { label: POPUP })).toEqual({ width: 308, height: 132 });
    // Without a tray icon to sit by, it keeps the work area's bottom-right corner its page found it in.
    const monitor = await program.invoke<MonitorInfo>('main', 'plugin:window|current_monitor', { label: 'main' });
    const { position, size } = monitor.workArea;
    expect(await program.invoke('main', 'plugin:window|outer_position', { label: POPUP })).toEqual({ x: position.x + size.width - 308 - 14, y: position.y + size.height - 132 - 14 });
    expect(await program.value(POPUP, `(() => { const list = document.querySelector('.notify-popup-list'); return list.scrollHeight <= list.clientHeight; })()`)).toBe(true);
    await program.shot(POPUP, SHOTS, 'attention-popup');

    await program.click(POPUP, BOB_POPUP_ROW);
    await until(
      async () => !(await program.invoke<boolean>('main', 'plugin:window|is_minimized', { label: 'main' })) && (await visibility(program, POPUP)) === false,
      'the main window back in front of the pop-up',
    );
    // The pop-up never took the keyboard: the main window has it, so it counts as in front.
    await until(() => program.invoke<boolean>('main', 'plugin:window|is_focused', { label: 'main' }), 'the main window holding the keyboard');
    await program.waitFor('main', `document.querySelector('.conversation-row.active')?.dataset.conversationId === 'C2C10002'`);
  });

  it('signs a message in the open conversation while the main window is away: the tray counts, the pop-up shows, and the chat is read once back', async () => {
    const credentials = await signIn(world.server, 'bob', 'Bob#2025');
    bob = await serviceOverServerCloud(world.server);
    expect(await bob.login(String(credentials['im_user_id']), String(credentials['user_sig']))).toBe(true);

    const program = await signedInProgram(world, 'alice', 'Alice#2025');
    await program.click('main', '.conversation-row[data-conversation-id="C2C10002"]');
    await program.waitFor('main', `document.querySelector('.conversation-row.active')?.dataset.conversationId === 'C2C10002'`);
    await program.click('main', '.home-window-controls .desktop-window-control.close');
    await program.clickText('main', '确认选择');
    await until(() => program.invoke<boolean>('main', 'plugin:window|is_minimized', { label: 'main' }), 'minimising the main window');

    world.server.clock.advance(60_000);
    await bob.sendTextMessage({ conversationID: `C2C${ALICE}`, kind: 'c2c', userID: ALICE, text: '看到了吗？', needReadReceipt: false });
    await until(async () => (await program.tray())['main-tray'] === 'Velm (1 条未读)', 'the unread count on the tray');
    await until(async () => (await visibility(program, POPUP)) === true, 'showing the attention pop-up');
    await program.waitForSelector(POPUP, BOB_POPUP_ROW);
    expect(await program.text(POPUP, `${BOB_POPUP_ROW} .notify-popup-body`)).toBe('看到了吗？');
    // The tray keeps counting while the window stays away: the message is not read behind the user's back.
    expect((await program.tray())['main-tray']).toBe('Velm (1 条未读)');
    await program.shot(POPUP, SHOTS, 'attention-popup-open-conversation');

    await program.click(POPUP, BOB_POPUP_ROW);
    await until(async () => (await program.tray())['main-tray'] === 'Velm', 'the tray without unread messages once the chat is seen');
  });

  it('keeps the pop-up away and names no sender while the screen is locked, though the tray counts the message', async () => {
    const credentials = await signIn(world.server, 'bob', 'Bob#2025');
    bob = await serviceOverServerCloud(world.server);
    expect(await bob.login(String(credentials['im_user_id']), String(credentials['user_sig']))).toBe(true);

    const program = await signedInProgram(world, 'alice', 'Alice#2025');
    await program.waitForSelector('main', '.conversation-row[data-conversation-id="C2C10002"]', 30_000);
    await program.click('main', '.home-side-nav .side-nav-button[data-tab="more"]');
    await program.clickText('main', '锁定屏幕', 'button');
    await program.fill('main', '.lock-modal-card input[placeholder="请输入锁屏密码"]', '2468');
    await program.clickText('main', '确认锁屏', 'button');
    await program.waitForSelector('main', '.lock-screen-overlay .lock-wallpaper');

    // The locked window goes where its close button sends it: with no tray host on this desktop,
    // to the task bar, so it is in the background when the message comes.
    await program.click('main', '.home-window-controls .desktop-window-control.close');
    await program.clickText('main', '确认选择');
    await until(() => program.invoke<boolean>('main', 'plugin:window|is_minimized', { label: 'main' }), 'minimising the main window');

    world.server.clock.advance(60_000);
    await bob.sendTextMessage({ conversationID: `C2C${ALICE}`, kind: 'c2c', userID: ALICE, text: '锁屏时的悄悄话', needReadReceipt: false });
    await until(async () => (await program.tray())['main-tray'] === 'Velm (1 条未读)', 'the unread count on the tray');
    expect(await program.value('main', `localStorage.getItem('desktop_attention_popup_state')`)).toBeNull();
    expect(await visibility(program, POPUP)).not.toBe(true);
  });
});
