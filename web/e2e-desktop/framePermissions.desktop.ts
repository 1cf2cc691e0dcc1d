// @vitest-environment node
import { expect, it } from 'vitest';
import { ASKS_FOR_CAMERA_PAGE_PATH } from '../../stand-ins/server/routes/mini-program-routes';
import { useSignInWorld, waitForSignInView } from './signInSupport';

const world = useSignInWorld();

/** The app's own page asks for the camera and microphone, as a call does. */
const OWN_ASK = `navigator.mediaDevices.getUserMedia({ audio: true, video: true }).then(
  (stream) => { stream.getTracks().forEach((track) => track.stop()); return 'granted'; },
  (error) => 'refused: ' + error.name)`;

it('a frame that the page lets ask for the camera gets nothing of what the user allowed the app, which still gets it', async () => {
  world.home.allowMediaCapture();
  const program = world.home.start({ mockCaptureDevices: true });
  await waitForSignInView(program);
  expect(await program.value<string>('main', OWN_ASK)).toBe('granted');

  // A frame of another site, which the page lets use the camera and microphone.
  const address = new URL(ASKS_FOR_CAMERA_PAGE_PATH, world.server.url).href;
  await program.run(
    'main',
    `window.__frameAnswer = null;
     addEventListener('message', (event) => { window.__frameAnswer = String(event.data); });
     const frame = document.createElement('iframe');
     frame.allow = 'camera *; microphone *';
     frame.src = ${JSON.stringify(address)};
     document.body.append(frame);
     return 'ok';`,
  );
  await program.waitFor('main', 'window.__frameAnswer !== null');
  expect(await program.value<string>('main', 'window.__frameAnswer')).toBe('refused: NotAllowedError');
  expect(await program.value<string>('main', OWN_ASK)).toBe('granted');
});
