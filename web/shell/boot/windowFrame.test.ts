import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { applyPopupWindowFrame, applyViewWindowFrame } from './windowFrame';
import type { WindowFrameOps } from './windowOps';

function recordingOps(calls: string[], resizable = false): WindowFrameOps {
  const record =
    (name: string) =>
    async (...args: unknown[]) =>
      void calls.push(args.length > 0 ? `${name}(${args.join(',')})` : name);
  return {
    setResizable: record('setResizable'),
    setMinSize: record('setMinSize'),
    setSize: record('setSize'),
    center: record('center'),
    setDecorations: record('setDecorations'),
    setShadow: record('setShadow'),
    setTitleBarStyle: record('setTitleBarStyle'),
    applyRoundedCorners: record('applyRoundedCorners'),
    isResizable: async () => resizable,
  };
}

describe('the boot frame of a window in the desktop shell on Windows', () => {
  beforeEach(() => {
    (window as unknown as { __VELM_SHELL__: unknown }).__VELM_SHELL__ = { platformFamily: 'windows', windowLabel: 'x', invoke: async () => null };
  });
  afterEach(() => {
    delete (window as unknown as { __VELM_SHELL__?: unknown }).__VELM_SHELL__;
    window.history.replaceState(null, '', '/');
  });

  it.each([
    ['?settingsPopup=1', ['setResizable(true)', 'setMinSize(840,600)', 'setSize(840,840)', 'center', 'setDecorations(false)', 'setShadow(true)', 'applyRoundedCorners']],
    ['?profileEditPopup=1', ['setResizable(false)', 'setMinSize(820,700)', 'setSize(920,780)', 'center', 'setDecorations(false)', 'setShadow(true)', 'applyRoundedCorners']],
    // Sized and placed near the tray by the main window before it shows: never re-centred or shrunk.
    ['?notifyPopup=1', ['setResizable(false)', 'setMinSize(308,132)', 'setDecorations(false)', 'applyRoundedCorners']],
    ['', ['setResizable(false)', 'setMinSize(320,530)', 'setSize(320,530)', 'setDecorations(false)', 'setShadow(true)', 'applyRoundedCorners']],
  ])('query %j frames the window with %j', async (search, expected) => {
    window.history.replaceState(null, '', `/${search}`);
    const calls: string[] = [];
    await applyPopupWindowFrame(recordingOps(calls));
    expect(calls).toEqual(expected);
  });

  it.each([
    ['restored by the native side for an automatic sign-in', true, ['setDecorations(false)', 'setShadow(true)', 'applyRoundedCorners']],
    ['left at its configured sign-in size', false, ['setResizable(false)', 'setMinSize(320,530)', 'setSize(320,530)', 'setDecorations(false)', 'setShadow(true)', 'applyRoundedCorners']],
  ])('at boot the main window %s keeps that size', async (_case, resizable, expected) => {
    const calls: string[] = [];
    await applyPopupWindowFrame(recordingOps(calls, resizable), { atBoot: true });
    expect(calls).toEqual(expected);
  });

  it('a later return to the sign-in view frames a resizable main window for it again', async () => {
    const calls: string[] = [];
    await applyPopupWindowFrame(recordingOps(calls, true));
    expect(calls.slice(0, 3)).toEqual(['setResizable(false)', 'setMinSize(320,530)', 'setSize(320,530)']);
  });
});

describe('the home frame of the main window in the desktop shell on Linux', () => {
  beforeEach(() => {
    (window as unknown as { __VELM_SHELL__: unknown }).__VELM_SHELL__ = { platformFamily: 'linux', windowLabel: 'main', invoke: async () => null };
  });
  afterEach(() => {
    delete (window as unknown as { __VELM_SHELL__?: unknown }).__VELM_SHELL__;
  });

  it('asks for the size in one go, in order, without waiting for answers, and centres once they came', async () => {
    const calls: string[] = [];
    const held: (() => void)[] = [];
    const recorded = recordingOps(calls);
    const holding =
      (name: keyof typeof recorded) =>
      (...args: unknown[]) => {
        void (recorded[name] as (...args: unknown[]) => Promise<unknown>)(...args);
        return new Promise<void>((done) => held.push(done));
      };
    const ops = { ...recorded, setDecorations: holding('setDecorations'), setResizable: holding('setResizable'), setMinSize: holding('setMinSize'), setSize: holding('setSize') };
    const framed = applyViewWindowFrame('home', ops);
    await Promise.resolve();
    // The size before the minimum, which would otherwise grow the window through 980×680 first.
    expect(calls).toEqual(['setDecorations(false)', 'setResizable(true)', 'setSize(1280,820)', 'setMinSize(980,680)']);
    for (const answer of held) answer();
    await framed;
    expect(calls.at(-1)).toBe('center');
  });
});
