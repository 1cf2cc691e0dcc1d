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
