// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { control } from '../../stand-ins/server/test-support';
import { SHOTS } from './desktopWorld';
import { pressRealKey, tabTo, typeRealText } from './realKeys';
import { HOME, PASSWORD_FIELD, USER_FIELD, useSignInWorld, waitForHomeLoaded, waitForSignInView } from './signInSupport';

// The program used with the real keyboard alone, no pointer: the sign-in form, then a
// conversation opened and a message sent.
const world = useSignInWorld();
const BOB_ROW = '.conversation-row[data-conversation-id="C2C10002"]';
const EDITOR = '.chat-composer .composer-input';

describe('the desktop program with the keyboard alone', () => {
  it('signs in with Tab, typing and Enter, then opens a conversation and sends in it', async () => {
    await control(world.server, 'captcha', { enabled: false });
    const program = world.home.start();
    await waitForSignInView(program);

    await tabTo(program, 'main', USER_FIELD);
    await typeRealText(program, 'main', 'alice');
    await pressRealKey(program, 'main', 'Tab');
    await program.waitFor('main', `document.activeElement?.matches(${JSON.stringify(PASSWORD_FIELD)})`);
    await typeRealText(program, 'main', 'Alice#2025');
    // The keys reach the page after xdotool returns; the password stays as typed, no button took it.
    await program.waitFor('main', `document.querySelector(${JSON.stringify(PASSWORD_FIELD)}).value === 'Alice#2025'`);
    expect(await program.value<string>('main', `document.querySelector(${JSON.stringify(USER_FIELD)}).value`)).toBe('alice');
    await pressRealKey(program, 'main', 'Return');
    // Unless agreed to before, the agreement is asked for, with the focus on its acceptance.
    const accepting = `document.activeElement?.textContent?.trim() === '同意并继续'`;
    await program.waitFor('main', `document.querySelector(${JSON.stringify(HOME)}) || ${accepting}`, 30_000);
    if (await program.value<boolean>('main', accepting)) await pressRealKey(program, 'main', 'Return');
    await program.waitForSelector('main', HOME, 30_000);
    await waitForHomeLoaded(program);

    await tabTo(program, 'main', BOB_ROW);
    await pressRealKey(program, 'main', 'Return');
    await program.waitForSelector('main', `.home-center-slot[data-conversation-id="C2C10002"] ${EDITOR}`);
    await tabTo(program, 'main', EDITOR);
    await typeRealText(program, 'main', 'sent with the keys alone');
    await pressRealKey(program, 'main', 'Return');
    await program.waitFor('main', `[...document.querySelectorAll('.message-row')].some((row) => row.textContent.includes('sent with the keys alone') && !row.querySelector('.message-failed-mark'))`);
    await program.waitFor('main', `document.querySelector(${JSON.stringify(EDITOR)}).textContent === ''`);
    await program.shot('main', SHOTS, 'keyboard-alone-sent');
  });
});
