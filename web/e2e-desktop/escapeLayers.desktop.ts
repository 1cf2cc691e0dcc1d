// @vitest-environment node
import { describe, it } from 'vitest';
import { until, type DesktopProgram } from './desktopProgram';
import { SHOTS } from './desktopWorld';
import { pressRealKey } from './realKeys';
import { signedInProgram, useSignInWorld } from './signInSupport';

// One press of the real Escape key closes one layer: the friend card first, only then the window
// (here its close prompt), and the prompt on the press after that.
const world = useSignInWorld();
const CARD = '.friend-profile.floating';
const PROMPT = '.close-prompt-mask';

async function mainVisible(program: DesktopProgram): Promise<boolean> {
  return (await program.windows()).find((window) => window.label === 'main')?.visible === true;
}

const shown = (selector: string) => `Boolean(document.querySelector(${JSON.stringify(selector)}))`;

describe('Escape in the main window', () => {
  it('closes an open friend card alone, then asks how to close the window, then closes the prompt', async () => {
    const program = await signedInProgram(world, 'alice', 'Alice#2025');
    await program.click('main', '.side-nav-button[data-tab="contacts"]');
    await program.clickText('main', 'Bob', '.contacts-row, .contacts-row *');
    await program.waitForSelector('main', `${CARD} [data-action="primary"]`);
    await program.shot('main', SHOTS, 'escape-friend-card');

    await pressRealKey(program, 'main', 'Escape');
    await program.waitFor('main', `!${shown(CARD)}`);
    // The same press went no further: neither the close prompt nor the tray took the window.
    await program.run('main', 'await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))); return "ok";');
    await program.waitFor('main', `!${shown(PROMPT)}`);
    await until(() => mainVisible(program), 'the main window staying on screen');

    await pressRealKey(program, 'main', 'Escape');
    await program.waitForSelector('main', PROMPT);
    await pressRealKey(program, 'main', 'Escape');
    await program.waitFor('main', `!${shown(PROMPT)}`);
    await until(() => mainVisible(program), 'the main window staying on screen');
  });
});
