// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { until } from './desktopProgram';
import { clickLeavesWindowInPlace, dragMovesWindow } from './pointerDrag';
import { typeRealText } from './realKeys';
import { USER_FIELD, useSignInWorld, waitForSignInView } from './signInSupport';
import { startWindowManager, type WindowManager } from './windowManager';

const world = useSignInWorld();
let windowManager: WindowManager | null = null;

beforeAll(async () => {
  windowManager = await startWindowManager();
});
afterAll(async () => {
  await windowManager?.stop();
});

describe('the frameless sign-in window', () => {
  it('moves when the panel is dragged', async () => {
    const program = world.home.start();
    await waitForSignInView(program);
    expect(await dragMovesWindow(program, 'main', '.methods-heading')).toBe(true);
  });

  it('takes the keys typed straight after it opens into its first field', async () => {
    const program = world.home.start();
    await waitForSignInView(program);
    await program.waitFor('main', `document.activeElement?.matches(${JSON.stringify(USER_FIELD)})`);
    await typeRealText(program, 'main', 'alice');
    await program.waitFor('main', `document.querySelector(${JSON.stringify(USER_FIELD)}).value === 'alice'`);
  });

  it('starts no move that outlives a quick click, though the page asks for the move only after the release', async () => {
    const program = world.home.start();
    await waitForSignInView(program);
    // A busy page (or an inactive window's first click) handles the press after the button is up.
    await program.run('main', `document.addEventListener('mousedown', () => { const end = performance.now() + 400; while (performance.now() < end); }, true); return 'ok';`);
    expect(await clickLeavesWindowInPlace(program, 'main', '.methods-heading')).toBe(true);
    // A press that is held still moves it.
    expect(await dragMovesWindow(program, 'main', '.methods-heading')).toBe(true);
  });

  it('copies the page’s warnings and errors to the program’s log, and nothing else of its console', async () => {
    const program = world.home.start();
    await waitForSignInView(program);
    await program.run('main', `console.info('velm-page-info'); console.log('velm-page-log'); console.warn('velm-page-warn'); console.error('velm-page-error'); return 'ok';`);
    // The page's lines reach the log in the order they were written.
    await until(() => world.home.errors.some((line) => line.includes('velm-page-error')), 'the page’s error reaching the log');
    const lines = world.home.errors.filter((line) => line.includes('velm-page-'));
    expect(lines.some((line) => line.includes('velm-page-warn'))).toBe(true);
    expect(lines.some((line) => line.includes('velm-page-error'))).toBe(true);
    expect(lines.filter((line) => /velm-page-(info|log)/.test(line))).toEqual([]);
  });
});
