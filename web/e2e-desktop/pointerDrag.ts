import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import type { DesktopProgram } from './desktopProgram';

interface Point {
  x: number;
  y: number;
}

const run = promisify(execFile);

// Never left waiting on the display: a missing window fails the test instead of hanging it.
async function xdotool(...args: string[]): Promise<string> {
  return (await run('xdotool', args, { encoding: 'utf8', timeout: 10_000 })).stdout;
}

async function windowAt(program: DesktopProgram, label: string): Promise<Point> {
  return program.invoke<Point>('main', 'plugin:window|outer_position', { label });
}

/** Where the pointer presses on the element: near its left edge, or on its overlay scroll bar at the right. */
export type Grip = 'title' | 'scroll-bar';

/**
 * Presses the real pointer on the element (12 pixels in from its left edge, or 7 pixels in from
 * its right edge for the scroll bar, halfway down) and moves it as a user drags, until the window
 * follows or the steps run out (a window that follows does so within the first few). Answers
 * whether the window moved.
 */
export async function dragMovesWindow(program: DesktopProgram, label: string, selector: string, grip: Grip = 'title'): Promise<boolean> {
  const origin = await program.invoke<Point>('main', 'plugin:window|inner_position', { label });
  const before = await windowAt(program, label);
  const spot = await program.value<Point>(
    label,
    `(() => { const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return { x: Math.round(${grip === 'title' ? 'box.left + 12' : 'box.right - 7'}), y: Math.round(box.top + box.height / 2) }; })()`,
  );
  await xdotool('mousemove', '--sync', String(origin.x + spot.x), String(origin.y + spot.y), 'mousedown', '1');
  try {
    // The page asks the shell to start the move on the press; the pointer goes on moving until
    // the window follows it.
    for (let step = 0; step < (grip === 'title' ? 40 : 12); step += 1) {
      await xdotool('mousemove_relative', '--sync', grip === 'title' ? '4' : '0', '3');
      const now = await windowAt(program, label);
      if (now.x !== before.x || now.y !== before.y) return true;
    }
    return false;
  } finally {
    await xdotool('mouseup', '1');
  }
}

/**
 * Clicks the real pointer on the element (pressed and released at once), waits until the shell
 * has dealt with the page's request to move, then moves the pointer on as a user would with the
 * button up. Answers whether the window stayed where it was.
 */
export async function clickLeavesWindowInPlace(program: DesktopProgram, label: string, selector: string): Promise<boolean> {
  // Heard once the page's own press handler, which asks for the move, has run.
  await program.run(label, `window.__pressesHandled = 0; window.addEventListener('mousedown', () => (window.__pressesHandled += 1)); return 'ok';`);
  const origin = await program.invoke<Point>('main', 'plugin:window|inner_position', { label });
  const before = await windowAt(program, label);
  const spot = await program.value<Point>(
    label,
    `(() => { const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return { x: Math.round(box.left + 12), y: Math.round(box.top + box.height / 2) }; })()`,
  );
  await xdotool('mousemove', '--sync', String(origin.x + spot.x), String(origin.y + spot.y), 'click', '1');
  await program.waitFor(label, 'window.__pressesHandled > 0');
  // The shell answers a page's requests in order: once a later one is answered, the move was dealt with.
  await program.invoke('main', 'plugin:window|inner_position', { label });
  for (let step = 0; step < 20; step += 1) {
    await xdotool('mousemove_relative', '--sync', '4', '3');
    const now = await windowAt(program, label);
    if (now.x !== before.x || now.y !== before.y) return false;
  }
  return true;
}
