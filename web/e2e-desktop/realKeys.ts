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
