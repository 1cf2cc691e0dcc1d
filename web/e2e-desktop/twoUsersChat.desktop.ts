// @vitest-environment node
import { expect, it } from 'vitest';
import type { DesktopProgram } from './desktopProgram';
import { SHOTS } from './desktopWorld';
import { signedInPair, useSignInWorld } from './signInSupport';

// Two desktop programs side by side, each with a home of its own, as two users run them.
const world = useSignInWorld();
const ALICE_ROW = '.conversation-row[data-conversation-id="C2C10001"]';
const BOB_ROW = '.conversation-row[data-conversation-id="C2C10002"]';
const GROUP_ROW = '.conversation-row[data-conversation-id="GROUPvelm-demo"]';
const COMPOSER = '.chat-composer [contenteditable]';

/** Writes into the composer as typing does, then sends with Enter, a minute after the last message. */
async function send(program: DesktopProgram, text: string): Promise<void> {
  world.server.clock.advance(60_000);
  await program.waitForSelector('main', COMPOSER);
  await program.run('main', `document.querySelector(${JSON.stringify(COMPOSER)}).focus(); document.execCommand('insertText', false, ${JSON.stringify(text)}); return 'ok';`);
  await program.pressEnter('main', COMPOSER);
}

/** The row is first in the list, shows the unread count and carries the text in its preview. */
function rowShows(row: string, unread: string, text: string): string {
  return `document.querySelector('.conversation-row')?.matches(${JSON.stringify(row)})
    && document.querySelector(${JSON.stringify(`${row} .conversation-unread`)})?.textContent === ${JSON.stringify(unread)}
    && document.querySelector(${JSON.stringify(`${row} .conversation-preview`)})?.textContent.includes(${JSON.stringify(text)})`;
}

async function trayShows(program: DesktopProgram, tooltip: string): Promise<void> {
  await expect.poll(async () => (await program.tray())['main-tray']).toBe(tooltip);
}

it('alice and bob chat in two programs: each message reaches the other list with its unread count', async () => {
  const [alice, bob] = await signedInPair(world);

  await alice.click('main', BOB_ROW);
  await send(alice, '你好 Bob，两个窗口见');
  await bob.waitFor('main', rowShows(ALICE_ROW, '2', '你好 Bob，两个窗口见'));
  await trayShows(bob, 'Velm (2 条未读)');
  await bob.shot('main', SHOTS, 'two-users-bob-list');

  await bob.click('main', ALICE_ROW);
  await bob.waitFor('main', `[...document.querySelectorAll('.message-row')].some((row) => row.textContent.includes('两个窗口见'))`);
  await trayShows(bob, 'Velm');
  await bob.click('main', '.chat-composer-tool[aria-label="表情"]');
  await bob.click('main', '.emoji-panel-default');
  await send(bob, '收到');
  await alice.waitFor('main', `document.querySelector(${JSON.stringify(`${BOB_ROW} .conversation-preview .preview-emoji`)})`);
  await alice.waitFor('main', `[...document.querySelectorAll('.message-row')].some((row) => row.textContent.includes('收到') && row.querySelector('img'))`);
  await alice.shot('main', SHOTS, 'two-users-alice-chat');

  // There is no microphone under Xvfb: the voice button says so instead of asking to try again.
  await alice.click('main', '.chat-composer-tool[aria-label="语音"]');
  await alice.waitFor('main', `window.__seenToasts.includes('未检测到可用麦克风设备')`);

  // Forwarding bob's answer to the demo group: the window behind the dialog is blurred while it
  // is open, and sharp again once it closes; bob finds the message in the group.
  await openMenu(alice, '收到');
  await alice.click('main', '.message-context-item[data-action="forward"]');
  await alice.waitFor('main', `getComputedStyle(document.querySelector('.vk-dialog-backdrop')).filter === 'blur(8px)'`);
  await alice.run('main', `[...document.querySelectorAll('.chat-dialog-card *')].find((node) => node.children.length === 0 && node.textContent.trim() === 'Velm 演示群').click(); return 'ok';`);
  world.server.clock.advance(60_000);
  await alice.clickText('main', '转发消息', 'button');
  await alice.waitFor('main', `window.__seenToasts.includes('已转发消息') && !document.querySelector('.chat-dialog-mask')`);
  await alice.waitFor('main', `getComputedStyle(document.querySelector('.vk-dialog-backdrop')).filter === 'none'`);
  await bob.waitFor('main', rowShows(GROUP_ROW, '1', '收到'));
});

/** Opens the context menu of the newest message row holding the text, as a right-click on its bubble does. */
async function openMenu(program: DesktopProgram, text: string): Promise<void> {
  const bubble = `[...document.querySelectorAll('.message-row')].reverse().find((row) => row.textContent.includes(${JSON.stringify(text)}))?.querySelector('.message-bubble')`;
  await program.waitFor('main', bubble);
  await program.run('main', `const bubble = ${bubble}; const box = bubble.getBoundingClientRect(); bubble.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 8, clientY: box.top + 8 })); return 'ok';`);
  await program.waitForSelector('main', '.message-context-menu');
}
