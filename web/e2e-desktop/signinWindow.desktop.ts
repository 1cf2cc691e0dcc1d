// @vitest-environment node
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { describe, expect, it } from 'vitest';
import { delay, type DesktopProgram } from './desktopProgram';
import { useSignInWorld, waitForSignInView } from './signInSupport';

const world = useSignInWorld();

interface Geometry {
  x: number;
  y: number;
}

const run = promisify(execFile);

// Never left waiting on the display: a missing window fails the test instead of hanging it.
async function xdotool(...args: string[]): Promise<string> {
  return (await run('xdotool', args, { encoding: 'utf8', timeout: 10_000 })).stdout;
}

/** The top-left corner of the program's one visible window on the display. */
async function windowAt(id: string): Promise<Geometry> {
  const fields = Object.fromEntries(
    (await xdotool('getwindowgeometry', '--shell', id))
      .trim()
      .split('\n')
      .map((line) => line.split('=')),
  ) as Record<string, string>;
  return { x: Number(fields['X']), y: Number(fields['Y']) };
}

async function signInWindowId(program: DesktopProgram): Promise<string> {
  const until = Date.now() + 20_000;
  for (;;) {
    const found = await xdotool('search', '--onlyvisible', '--pid', String(program.pid)).catch(() => '');
    const id = found.trim().split('\n')[0];
    if (id) return id;
    if (Date.now() > until) throw new Error('the sign-in window never showed on the display');
    await delay(100);
  }
}

describe('the frameless sign-in window', () => {
  it('moves when the panel is dragged', async () => {
    const program = world.home.start();
    await waitForSignInView(program);
    const id = await signInWindowId(program);
    const before = await windowAt(id);
    const spot = await program.value<Geometry>('main', `(() => { const box = document.querySelector('.methods-heading').getBoundingClientRect(); return { x: Math.round(box.left + 12), y: Math.round(box.top + box.height / 2) }; })()`);
    await xdotool('mousemove', '--sync', String(before.x + spot.x), String(before.y + spot.y), 'mousedown', '1');
    try {
      // The page asks the shell to start the move on the press; the pointer goes on moving
      // until the window follows it.
      let moved = false;
      for (let step = 0; step < 60 && !moved; step += 1) {
        await xdotool('mousemove_relative', '--sync', '4', '3');
        const now = await windowAt(id);
        moved = now.x !== before.x || now.y !== before.y;
      }
      expect(moved).toBe(true);
    } finally {
      await xdotool('mouseup', '1');
    }
  });

  it('copies the page’s warnings and errors to the program’s log, and nothing else of its console', async () => {
    const program = world.home.start();
    await waitForSignInView(program);
    await program.run('main', `console.info('velm-page-info'); console.log('velm-page-log'); console.warn('velm-page-warn'); console.error('velm-page-error'); return 'ok';`);
    const until = Date.now() + 10_000;
    while (!world.home.errors.some((line) => line.includes('velm-page-error')) && Date.now() < until) await delay(100);
    const lines = world.home.errors.filter((line) => line.includes('velm-page-'));
    expect(lines.some((line) => line.includes('velm-page-warn'))).toBe(true);
    expect(lines.some((line) => line.includes('velm-page-error'))).toBe(true);
    expect(lines.filter((line) => /velm-page-(info|log)/.test(line))).toEqual([]);
  });
});
