// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { until } from './desktopProgram';
import { dragMovesWindow } from './pointerDrag';
import { useSignInWorld, waitForSignInView } from './signInSupport';

const world = useSignInWorld();

describe('the frameless sign-in window', () => {
  it('moves when the panel is dragged', async () => {
    const program = world.home.start();
    await waitForSignInView(program);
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
