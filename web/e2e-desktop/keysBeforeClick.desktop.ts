// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { control } from '../../stand-ins/server/test-support';
import type { DesktopProgram } from './desktopProgram';
import { typeRealTextThenClick } from './realKeys';
import { signedInProgram, useSignInWorld, waitForSignInView, type SignInWorld } from './signInSupport';

const world = useSignInWorld();
// Each key keeps the page busy for longer than the gap to the next one, as on a loaded machine:
// the keys queue up in the shell while the click right behind them is ready to go.
const SLOW_KEYS = `document.addEventListener('keydown', () => { const end = performance.now() + 90; while (performance.now() < end); }, true); return 'ok';`;

interface Road {
  /** Starts the program and puts the focus in the field the keys go to. */
  open(world: SignInWorld): Promise<DesktopProgram>;
  text: string;
  button: string;
  /** Holds once the click has done its work with the whole text. */
  outcome(program: DesktopProgram, text: string): Promise<void>;
}

const PHONE_FIELD = '.code-box input[placeholder="手机号"]';
const codeToPhone: Road = {
  async open(world) {
    const program = world.home.start();
    await waitForSignInView(program);
    await program.click('main', 'button[aria-label="手机验证码登录"]');
    await program.waitForSelector('main', PHONE_FIELD);
    await program.run('main', `document.querySelector(${JSON.stringify(PHONE_FIELD)}).focus(); return 'ok';`);
    return program;
  },
  text: '13800000002',
  button: '.code-send',
  async outcome(program, text) {
    await program.waitFor('main', `/^\\d+s$/.test(document.querySelector('.code-send').textContent.trim())`);
    expect(await control(world.server, 'codes/last')).toMatchObject({ channel: 'sms', target: text });
    expect(await program.value<string>('main', `document.querySelector(${JSON.stringify(PHONE_FIELD)}).value`)).toBe(text);
  },
};

const EDITOR = '.home-center-slot[data-conversation-id="C2C10002"] .chat-composer .composer-input';
const composerSend: Road = {
  async open(world) {
    const program = await signedInProgram(world, 'alice', 'Alice#2025');
    await program.click('main', '.conversation-row[data-conversation-id="C2C10002"]');
    await program.waitForSelector('main', EDITOR);
    await program.run('main', `document.querySelector(${JSON.stringify(EDITOR)}).focus(); return 'ok';`);
    return program;
  },
  text: 'typed right before the click',
  button: '.chat-composer-send',
  async outcome(program, text) {
    await program.waitFor('main', `[...document.querySelectorAll('.message-row')].some((row) => row.textContent.includes(${JSON.stringify(text)}) && !row.querySelector('.message-failed-mark'))`);
    await program.waitFor('main', `document.querySelector(${JSON.stringify(EDITOR)}).textContent === ''`);
  },
};

describe('real keys and a click right behind them in the desktop program', () => {
  it.each([
    { name: '发送验证码 sends the code to the whole number', road: codeToPhone },
    { name: '发送 sends the whole text', road: composerSend },
  ])('$name typed on a busy page', async ({ road }) => {
    const program = await road.open(world);
    await program.run('main', SLOW_KEYS);
    await typeRealTextThenClick(program, 'main', road.text, road.button);
    await road.outcome(program, road.text);
  });
});
