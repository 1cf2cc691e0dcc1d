// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { PopupWindowShell } from './popupWindowShell';
import { createPopupWindows, type PopupWindowOptions } from './popupWindows';

type Call = [string, ...unknown[]];

/** A shell that records every operation; `failing` names operations that reject. */
function fakeShell(options: { desktop?: boolean; open?: string[]; nativeRaise?: boolean | 'fail'; failing?: string[] } = {}) {
  const calls: Call[] = [];
  const windows = new Set(options.open ?? ['main']);
  const failing = new Set(options.failing ?? []);
  const record = (name: string, ...args: unknown[]) => {
    calls.push([name, ...args]);
    if (failing.has(name)) return Promise.reject(`${name} failed`);
    return Promise.resolve();
  };
  const shell: PopupWindowShell = {
    isDesktopShell: () => options.desktop ?? true,
    windowLabels: async () => [...windows],
    createWindow: async (label, created) => {
      await record('createWindow', label, created);
      windows.add(label);
    },
    setResizable: (label, value) => record('setResizable', label, value),
    setSize: (label, width, height) => record('setSize', label, width, height),
    setMinSize: (label, width, height) => record('setMinSize', label, width, height),
    setDecorations: (label, value) => record('setDecorations', label, value),
    show: (label) => record('show', label),
    unminimize: (label) => record('unminimize', label),
    setAlwaysOnTop: (label, value) => record('setAlwaysOnTop', label, value),
    setFocus: (label) => record('setFocus', label),
    requestCriticalAttention: (label) => record('requestCriticalAttention', label),
    showApp: () => record('showApp'),
    bringWindowToFront: async (label) => {
      calls.push(['bringWindowToFront', label]);
      if (options.nativeRaise === 'fail') throw 'not available';
      return options.nativeRaise ?? false;
    },
    closeCurrentWindow: () => record('closeCurrentWindow'),
    destroyWindow: (label) => record('destroyWindow', label),
    sleep: (ms) => record('sleep', ms),
  };
  return { shell, calls, windows, names: () => calls.map((call) => call[0]) };
}

const SETTINGS: PopupWindowOptions = { label: 'modal-settings', url: '/?settingsPopup=1', title: '设置', width: 860, height: 640 };

const SHELL_RAISE = ['showApp', 'unminimize', 'show', 'setAlwaysOnTop', 'sleep', 'setFocus', 'requestCriticalAttention', 'sleep', 'setAlwaysOnTop'];

describe('openPopupWindow', () => {
  it('creates a missing window centred, visible and focused with the defaults, then raises it', async () => {
    const { shell, calls } = fakeShell({ nativeRaise: true });
    await createPopupWindows(shell).openPopupWindow({ ...SETTINGS, decorations: false, titleBarStyle: 'Overlay', hiddenTitle: true });
    expect(calls).toEqual([
      [
        'createWindow',
        'modal-settings',
        {
          url: '/?settingsPopup=1',
          title: '设置',
          width: 860,
          height: 640,
          minWidth: 860,
          minHeight: 640,
          resizable: true,
          minimizable: true,
          maximizable: true,
          closable: true,
          decorations: false,
          transparent: false,
          center: true,
          visible: true,
          focus: true,
          titleBarStyle: 'overlay',
          hiddenTitle: true,
        },
      ],
      ['setMinSize', 'modal-settings', 860, 640],
      ['bringWindowToFront', 'modal-settings'],
    ]);
  });

  it.each([
    { style: 'Visible', passed: 'visible' },
    { style: 'Transparent', passed: 'transparent' },
    { style: 'overlay', passed: undefined },
    { style: 'Hidden', passed: undefined },
  ])('passes the title-bar style $style as $passed', async ({ style, passed }) => {
    const { shell, calls } = fakeShell({ nativeRaise: true });
    await createPopupWindows(shell).openPopupWindow({ ...SETTINGS, titleBarStyle: style });
    expect((calls[0]![2] as Record<string, unknown>)['titleBarStyle']).toBe(passed);
  });

  it('asked twice for one label leaves one window, sized to the second request and in front', async () => {
    const { shell, calls, windows } = fakeShell({ nativeRaise: true });
    const popups = createPopupWindows(shell);
    await popups.openPopupWindow(SETTINGS);
    calls.length = 0;
    await popups.openPopupWindow({ ...SETTINGS, width: 900, height: 700, minWidth: 800, resizable: false });
    expect([...windows]).toEqual(['main', 'modal-settings']);
    expect(calls).toEqual([
      ['setResizable', 'modal-settings', false],
      ['setSize', 'modal-settings', 900, 700],
      ['setMinSize', 'modal-settings', 800, 700],
      ['bringWindowToFront', 'modal-settings'],
    ]);
  });

  it.each([
    { name: 'absent keeps the frame', decorations: undefined, expected: [] },
    { name: 'false removes it', decorations: false, expected: [['setDecorations', 'modal-about', false]] },
  ])('on an open popup, decorations $name', async ({ decorations, expected }) => {
    const { shell, calls } = fakeShell({ open: ['main', 'modal-about'], nativeRaise: true });
    await createPopupWindows(shell).openPopupWindow({ label: 'modal-about', url: '/?aboutPopup=1', width: 420, height: 560, decorations });
    expect(calls.filter((call) => call[0] === 'setDecorations')).toEqual(expected);
  });

  it('a failed resize skips the other settings but still raises the window', async () => {
    const { shell, names } = fakeShell({ open: ['modal-settings'], failing: ['setResizable'], nativeRaise: true });
    await createPopupWindows(shell).openPopupWindow({ ...SETTINGS, decorations: false });
    expect(names()).toEqual(['setResizable', 'bringWindowToFront']);
  });

  it('a window that cannot be created is not raised and reports nothing', async () => {
    const { shell, names } = fakeShell({ failing: ['createWindow'] });
    await expect(createPopupWindows(shell).openPopupWindow(SETTINGS)).resolves.toBeUndefined();
    expect(names()).toEqual(['createWindow']);
  });

  it('does nothing in the browser build', async () => {
    const { shell, calls } = fakeShell({ desktop: false });
    const popups = createPopupWindows(shell);
    await popups.openPopupWindow(SETTINGS);
    await popups.closeCurrentWindow();
    expect(calls).toEqual([]);
  });
});

describe('raiseWindow', () => {
  it('stops after a native raise that answers true', async () => {
    const { shell, names } = fakeShell({ nativeRaise: true });
    await createPopupWindows(shell).raiseWindow({ label: 'main' });
    expect(names()).toEqual(['bringWindowToFront']);
  });

  it.each([
    { name: 'answers false', nativeRaise: false },
    { name: 'fails', nativeRaise: 'fail' },
  ] as const)('when the native raise $name, holds the window on top 34 ms before the focus and 140 ms after the attention request', async ({ nativeRaise }) => {
    const { shell, calls } = fakeShell({ nativeRaise });
    await createPopupWindows(shell).raiseWindow({ label: 'main' });
    expect(calls).toEqual([
      ['bringWindowToFront', 'main'],
      ['showApp'],
      ['unminimize', 'main'],
      ['show', 'main'],
      ['setAlwaysOnTop', 'main', true],
      ['sleep', 34],
      ['setFocus', 'main'],
      ['requestCriticalAttention', 'main'],
      ['sleep', 140],
      ['setAlwaysOnTop', 'main', false],
    ]);
  });

  it('goes on past every failing step and never fails', async () => {
    const { shell, names } = fakeShell({ failing: ['showApp', 'unminimize', 'show', 'setFocus', 'requestCriticalAttention'] });
    await expect(createPopupWindows(shell).raiseWindow({ label: 'main' })).resolves.toBeUndefined();
    expect(names()).toEqual(['bringWindowToFront', ...SHELL_RAISE]);
  });
});

describe('closeCurrentWindow', () => {
  it('closes the calling window and swallows a failure', async () => {
    const { shell, names } = fakeShell({ failing: ['closeCurrentWindow'] });
    await expect(createPopupWindows(shell).closeCurrentWindow()).resolves.toBeUndefined();
    expect(names()).toEqual(['closeCurrentWindow']);
  });
});

describe('closeWindows', () => {
  it('closes the open ones of the windows named, leaving the others, and goes on past a failure', async () => {
    const { shell, calls } = fakeShell({ open: ['main', 'modal-settings', 'modal-about', 'modal-avatar-picker'], failing: ['destroyWindow'] });
    await expect(createPopupWindows(shell).closeWindows(['modal-settings', 'modal-profile-edit', 'modal-avatar-picker'])).resolves.toBeUndefined();
    expect(calls).toEqual([
      ['destroyWindow', 'modal-settings'],
      ['destroyWindow', 'modal-avatar-picker'],
    ]);
  });

  it('tries every window named when the open ones cannot be listed', async () => {
    const { shell, names } = fakeShell();
    shell.windowLabels = () => Promise.reject(new Error('no list'));
    await createPopupWindows(shell).closeWindows(['modal-settings', 'modal-profile-edit']);
    expect(names()).toEqual(['destroyWindow', 'destroyWindow']);
  });

  it('does nothing outside the desktop shell', async () => {
    const { shell, names } = fakeShell({ desktop: false, open: ['modal-settings'] });
    await createPopupWindows(shell).closeWindows(['modal-settings']);
    expect(names()).toEqual([]);
  });
});
