// @vitest-environment node
import { expect, it } from 'vitest';
import { INTO_CLIENT_PAGE_PATH } from '../../stand-ins/server/routes/mini-program-routes';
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

it('a framed page that sends itself to the client\'s own page stays blank, out of reach of the shell', async () => {
  const program = await signedInProgram(world, 'alice', 'Alice#2025');
  await program.clickText('main', '小程序', 'button');
  await program.clickText('main', '便签', '.mini-card strong');
  const frame = "document.querySelector('.mini-detail iframe.mini-frame')";
  await program.waitFor('main', `${frame}?.src.endsWith(${JSON.stringify(NOTES_PAGE)})`);
  const hostile = new URL(INTO_CLIENT_PAGE_PATH, (await program.value<string>('main', `${frame}.src`)) ?? '').href;
  // The pane's frame gets the hostile page, as a mini program entry of the backend would give it.
  await program.run(
    'main',
    `window.__heard = [];
     addEventListener('message', (event) => window.__heard.push(String(event.data)));
     ${frame}.src = ${JSON.stringify(hostile)};
     return 'ok';`,
  );
  await program.waitFor('main', `window.__heard.includes('leaving for the client')`);
  // Our own page asks for the same address in a frame of its own: once that one has finished,
  // so has the hostile page's earlier navigation.
  await program.run(
    'main',
    `await new Promise((loaded) => {
       const probe = document.createElement('iframe');
       probe.onload = loaded;
       probe.src = 'velm://localhost/index.html';
       document.body.append(probe);
     });
     return 'ok';`,
  );
  const reach = await program.value<string[]>(
    'main',
    `[...document.querySelectorAll('iframe')].map((each) => {
       try {
         return each.contentDocument?.querySelector('#app') ? 'the client' : typeof each.contentWindow.__VELM_SHELL__;
       } catch {
         return 'out of reach';
       }
     })`,
  );
  expect(reach).toEqual(['out of reach', 'undefined']);
  expect((await program.windows()).find((window) => window.label === 'main')?.url).toMatch(/^velm:\/\/localhost\//);
  await program.shot('main', SHOTS, 'mini-program-into-client');
});
