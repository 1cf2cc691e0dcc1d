// @vitest-environment node
import { execFile } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { delay, until, type DesktopProgram, type DialogButton } from './desktopProgram';
import { ProgramHome } from './desktopWorld';
import { startWindowManager, type WindowManager } from './windowManager';

// The file choosers the main window's page asks for, modal over the main window, answered with
// the real pointer and keyboard as a user answers them. None may leave a GTK warning or critical
// in the program's log.
const run = promisify(execFile);
const GTK_COMPLAINT = /Gtk-CRITICAL|Gtk-WARNING|GLib-GObject-CRITICAL/;

async function xdotool(...args: string[]): Promise<void> {
  await run('xdotool', args, { timeout: 10_000 });
}

/** What xdotool prints, or nothing when it finds no window. */
async function xdotoolOutput(...args: string[]): Promise<string> {
  const found = await run('xdotool', args, { timeout: 10_000 }).catch(() => ({ stdout: '' }));
  return found.stdout.trim();
}

interface Road {
  name: string;
  op: 'open' | 'save';
  /** The answer the page gets, given the program's home folder. */
  answer(homeFolder: string): string | null;
  /** What the user does once the chooser has settled on the screen. */
  act(buttons: DialogButton[], file: string): Promise<void>;
}

async function clickButton(buttons: DialogButton[], label: string): Promise<void> {
  const button = buttons.find((candidate) => candidate.label === label);
  if (!button) throw new Error(`no button ${label} among ${JSON.stringify(buttons)}`);
  await xdotool('mousemove', String(button.x), String(button.y));
  // The button lights up under the pointer before the press, as under a user's hand.
  await delay(200);
  await xdotool('click', '1');
}

/**
 * Ctrl+L and the path typed straight after it, in one go, as a user who knows where the file is
 * types them: the keys reach the program before it draws its next frame.
 */
async function typeLocation(file: string): Promise<void> {
  await xdotool('key', '--clearmodifiers', '--delay', '0', 'ctrl+l', 'type', '--delay', '0', file);
  await delay(300);
}

const ROADS: Road[] = [
  { name: 'a save chooser escaped', op: 'save', answer: () => null, act: () => xdotool('key', 'Escape') },
  { name: 'a save chooser cancelled with the pointer', op: 'save', answer: () => null, act: (buttons) => clickButton(buttons, '取消') },
  { name: 'a save chooser saved with the pointer', op: 'save', answer: (folder) => join(folder, 'picked.png'), act: (buttons) => clickButton(buttons, '保存') },
  { name: 'a save chooser saved with Enter', op: 'save', answer: (folder) => join(folder, 'picked.png'), act: () => xdotool('key', 'Return') },
  {
    name: 'an image picked by its typed path and Enter',
    op: 'open',
    answer: (folder) => join(folder, 'image.png'),
    act: async (_buttons, file) => {
      await typeLocation(file);
      await xdotool('key', 'Return');
    },
  },
  {
    name: 'an image picked by its typed path and the pointer',
    op: 'open',
    answer: (folder) => join(folder, 'image.png'),
    act: async (buttons, file) => {
      await typeLocation(file);
      await clickButton(buttons, '打开');
    },
  },
];

let windowManager: WindowManager | undefined;
const home = new ProgramHome();
let program: DesktopProgram;
let folder = '';

beforeAll(async () => {
  windowManager = await startWindowManager();
  program = home.start();
  await program.waitFor('main', 'window.__VELM_SHELL__', 30_000);
  folder = join(home.dir, 'home');
  writeFileSync(join(folder, 'image.png'), Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64'));
  // The main window as large as the chooser, so the chooser opens over its web view.
  await program.invoke('main', 'plugin:window|set_size', { width: 1200, height: 900 });
}, 60_000);

afterAll(async () => {
  await home.dispose();
  await windowManager?.stop();
});

describe('file choosers over the main window', () => {
  it.each(ROADS)('$name answers once and leaves no GTK complaint', async (road) => {
    const title = `chooser-${ROADS.indexOf(road)}`;
    const logged = home.errors.length;
    const answer = program.invoke<string | null>('main', `plugin:dialog|${road.op}`, road.op === 'save' ? { title, defaultPath: 'picked.png' } : { title, defaultPath: folder });
    // Settled: mapped, placed by the window manager and given the keyboard; its buttons are read
    // where they then are.
    await until(async () => (await xdotoolOutput('getactivewindow', 'getwindowname')) === title, 'the chooser taking the keyboard');
    let buttons: DialogButton[] = [];
    await until(async () => {
      buttons = (await program.dialogButtons()).filter((button) => button.dialog === title);
      return buttons.length > 0;
    }, 'the chooser showing its buttons');
    await road.act(buttons, join(folder, 'image.png'));
    expect(await answer).toBe(road.answer(folder));
    // The chooser is destroyed a second after it is answered; its end must be quiet too.
    await until(async () => (await xdotoolOutput('search', '--name', `^${title}$`)) === '', 'the chooser being destroyed');
    expect(home.errors.slice(logged).filter((line) => GTK_COMPLAINT.test(line))).toEqual([]);
  });
});
