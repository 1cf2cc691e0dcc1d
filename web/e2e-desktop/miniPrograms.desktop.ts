// @vitest-environment node
import { expect, it } from 'vitest';
import { until } from './desktopProgram';
import { SHOTS } from './desktopWorld';
import { signedInProgram, useSignInWorld } from './signInSupport';

const world = useSignInWorld();
const NOTES_PAGE = '/mini-programs/notes';

it('the demo\'s web mini program "便签" shows its page in the pane\'s frame', async () => {
  const program = await signedInProgram(world, 'alice', 'Alice#2025');
  await program.clickText('main', '小程序', 'button');
  await program.clickText('main', '便签', '.mini-card strong');
  await program.waitFor('main', `document.querySelector('.mini-detail iframe.mini-frame')?.src.endsWith(${JSON.stringify(NOTES_PAGE)})`);
  // The page's origin is the stand-in's, not ours, so the frame is read from outside: the
  // stand-in served the page, and the main window is still on our own page.
  await until(() => world.server.logLines.some((line) => line.includes(`GET ${NOTES_PAGE} -> 200`)), 'the frame asking for the mini program page');
  expect((await program.windows()).find((window) => window.label === 'main')?.url).toMatch(/^velm:\/\/localhost\//);
  await program.shot('main', SHOTS, 'mini-program-notes');
});
