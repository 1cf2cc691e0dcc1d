// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { NO_MEDIA_TRANSPORT_MESSAGE } from '../../stand-ins/sdk/call-engine/engine';
import type { DesktopProgram } from './desktopProgram';
import { ProgramHome, SHOTS } from './desktopWorld';
import { signedInPair, useSignInWorld } from './signInSupport';

const world = useSignInWorld();
const OVERLAY = '[data-testid="call-overlay"]';
const FLOATING_BAR = '[data-testid="call-floating-bar"]';

/** A program of its own home, with WebKit's built-in devices and the capture prompts answered. */
function startCaller(home: ProgramHome): DesktopProgram {
  home.allowMediaCapture();
  return home.start({ mockCaptureDevices: true });
}

function signedInCallers(): Promise<[DesktopProgram, DesktopProgram]> {
  return signedInPair(world, startCaller);
}

function overlayShows(program: DesktopProgram, text: string): Promise<void> {
  return program.waitFor('main', `document.querySelector(${JSON.stringify(OVERLAY)})?.innerText.includes(${JSON.stringify(text)})`);
}

async function clickButton(program: DesktopProgram, scope: string, label: string): Promise<void> {
  const find = `[...document.querySelectorAll(${JSON.stringify(`${scope} button`)})].find((button) => button.textContent.trim() === ${JSON.stringify(label)} && !button.disabled)`;
  await program.waitFor('main', find);
  await program.run('main', `${find}.click(); return 'ok';`);
}

function toastsSeen(program: DesktopProgram): Promise<string[]> {
  return program.value<string[]>('main', 'window.__seenToasts');
}

describe('calls between two desktop programs', () => {
  it('a one-to-one audio call rings, is answered, runs its timer and ends on both sides; a video call shows both cameras', async () => {
    const [alice, bob] = await signedInCallers();
    // Whether this web view can carry the call's sound: Debian's WebKitGTK is built without WebRTC.
    const carriesMedia = await alice.value<boolean>('main', `typeof RTCPeerConnection === 'function'`);

    await alice.click('main', '.conversation-row[data-conversation-id="C2C10002"]');
    await alice.click('main', '.chat-session-icon[aria-label="语音通话"]');
    await overlayShows(alice, '等待对方接听...');
    await overlayShows(bob, '邀请你加入通话');
    await bob.shot('main', SHOTS, 'call-incoming');

    await clickButton(bob, OVERLAY, '接听');
    await overlayShows(bob, '语音已接通');
    await overlayShows(alice, '语音已接通');
    // The microphone opened for real: a device of the web view, not a stand-in's.
    await bob.waitFor('main', `document.querySelector(${JSON.stringify(OVERLAY)})?.innerText.includes('关闭麦克风')`);
    await alice.shot('main', SHOTS, 'call-connected');

    await clickButton(alice, OVERLAY, '浮窗');
    await alice.waitFor('main', `/^00:0[1-9] · /.test(document.querySelector('${FLOATING_BAR} .call-float-status')?.textContent ?? '')`);
    await alice.shot('main', SHOTS, 'call-floating-bar');

    await clickButton(alice, FLOATING_BAR, '挂断');
    await alice.waitFor('main', `!document.querySelector(${JSON.stringify(FLOATING_BAR)}) && !document.querySelector(${JSON.stringify(OVERLAY)})`);
    await bob.waitFor('main', `!document.querySelector(${JSON.stringify(OVERLAY)})`);
    await bob.waitFor('main', `window.__seenToasts.includes('对方已离开')`);

    // Without WebRTC the call still runs and ends; each side is told why it stays silent.
    for (const program of [alice, bob]) expect((await toastsSeen(program)).includes(NO_MEDIA_TRANSPORT_MESSAGE)).toBe(!carriesMedia);

    // A video call: each side's camera shows in its own picture, also after the overlay moves
    // the camera to its elements again as the call connects; the callee ends it.
    await alice.click('main', '.chat-session-icon[aria-label="视频通话"]');
    await overlayShows(bob, '邀请你加入通话');
    await clickButton(bob, OVERLAY, '接听');
    const localPicture = `document.querySelector('#vk-call-local-view video')?.videoWidth > 0`;
    for (const program of [alice, bob]) {
      await overlayShows(program, '关闭摄像头');
      await program.waitFor('main', localPicture);
    }
    await alice.shot('main', SHOTS, 'video-call-connected');
    await clickButton(bob, OVERLAY, '挂断');
    for (const program of [alice, bob]) await program.waitFor('main', `!document.querySelector(${JSON.stringify(OVERLAY)})`);
  });

  it('a callee without a microphone is told so on 接听, and its 拒绝 reaches the caller', async () => {
    // Bob's program runs on the machine's own devices: under Xvfb there are none.
    const [alice, bob] = await signedInPair(world, (home) => {
      home.allowMediaCapture();
      return home === world.home ? home.start({ mockCaptureDevices: true }) : home.start();
    });

    await alice.click('main', '.conversation-row[data-conversation-id="C2C10002"]');
    await alice.click('main', '.chat-session-icon[aria-label="语音通话"]');
    await overlayShows(alice, '等待对方接听...');
    await overlayShows(bob, '邀请你加入通话');

    await clickButton(bob, OVERLAY, '接听');
    await bob.waitFor('main', `window.__seenToasts.some((text) => text.includes('未检测到可用麦克风设备'))`);
    await overlayShows(bob, '邀请你加入通话');

    await clickButton(bob, OVERLAY, '拒绝');
    await bob.waitFor('main', `!document.querySelector(${JSON.stringify(OVERLAY)})`);
    // A lost refusal leaves the caller ringing until the invitation times out as 对方无应答.
    await alice.waitFor('main', `!document.querySelector(${JSON.stringify(OVERLAY)})`, 45_000);
    const told = await toastsSeen(alice);
    expect(told).toContain('对方已拒绝');
    expect(told).not.toContain('对方无应答');
  });
});
