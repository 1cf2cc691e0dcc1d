import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { until, type DesktopProgram } from './desktopProgram';

const run = promisify(execFile);

/**
 * Presses and releases a key on the real keyboard (XTEST) with the window in front and holding
 * the keyboard, as a user does: the page gets it as the shell's web view hands real input on,
 * listeners and page updates interleaved as they are then.
 */
export async function pressRealKey(program: DesktopProgram, label: string, key: string): Promise<void> {
  await program.invoke(label, 'plugin:window|set_focus');
  await until(() => program.value<boolean>(label, 'document.hasFocus()'), `the ${label} window taking the keyboard`);
  await run('xdotool', ['key', '--clearmodifiers', key], { timeout: 10_000 });
}

/** Types the text on the real keyboard, one key after another, into whatever has the focus. */
export async function typeRealText(program: DesktopProgram, label: string, text: string): Promise<void> {
  await program.invoke(label, 'plugin:window|set_focus');
  await until(() => program.value<boolean>(label, 'document.hasFocus()'), `the ${label} window taking the keyboard`);
  await run('xdotool', ['type', '--clearmodifiers', '--delay', '30', text], { timeout: 30_000 });
}

/**
 * Types the text at 25 keys a second into whatever has the focus, then clicks the real pointer in
 * the middle of the element right behind the last key, in one run of the input tool: the page
 * gets the keys and the click as quickly after each other as a quick user gives them.
 */
export async function typeRealTextThenClick(program: DesktopProgram, label: string, text: string, selector: string): Promise<void> {
  await program.invoke(label, 'plugin:window|set_focus');
  await until(() => program.value<boolean>(label, 'document.hasFocus()'), `the ${label} window taking the keyboard`);
  const origin = await program.invoke<{ x: number; y: number }>(label, 'plugin:window|inner_position', { label });
  const spot = await program.value<{ x: number; y: number }>(
    label,
    `(() => { const box = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) }; })()`,
  );
  await run('xdotool', ['type', '--clearmodifiers', '--delay', '40', '--terminator', '--', text, '--', 'mousemove', String(origin.x + spot.x), String(origin.y + spot.y), 'click', '1'], { timeout: 30_000 });
}

/** Presses Tab, as a user walks the page, until the focus is on an element matching `selector`. */
export async function tabTo(program: DesktopProgram, label: string, selector: string, maxPresses = 60): Promise<void> {
  const reached = `Boolean(document.activeElement?.matches(${JSON.stringify(selector)}))`;
  for (let press = 0; press < maxPresses; press += 1) {
    if (await program.value<boolean>(label, reached)) return;
    await program.value<boolean>(label, '(window.__focusBeforeTab = document.activeElement, true)');
    await pressRealKey(program, label, 'Tab');
    await until(() => program.value<boolean>(label, 'document.activeElement !== window.__focusBeforeTab'), 'the focus moving on Tab');
  }
  throw new Error(`Tab never reached ${selector}`);
}
