import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiPaths } from '../api/apiPaths';
import type { RegisterConfig } from '../auth/authApi';
import type { ChildWindowShell } from './childWindowShell';
import { createChildWindows, PRIVACY_WINDOW_LABEL, REGISTER_WINDOW_LABEL, WINDOWS_LAYER_ID } from './childWindows';

/** A shell whose window creation answers only when the test lets it, as a slow start would. */
function slowShell() {
  const windows = new Set<string>(['main']);
  const pendingCreates: (() => void)[] = [];
  const shell: ChildWindowShell = {
    windowLabels: async () => [...windows],
    createWindow: vi.fn(
      (label: string) =>
        new Promise<void>((resolve, reject) => {
          if (windows.has(label)) return reject(new Error(`a window labelled ${label} already exists`));
          pendingCreates.push(() => {
            windows.add(label);
            resolve();
          });
        }),
    ),
    setResizable: async () => undefined,
    setSize: async () => undefined,
    setMinSize: async () => undefined,
    show: vi.fn(async () => undefined),
    unminimize: async () => undefined,
    setFocus: async () => undefined,
    currentLabel: () => 'main',
    isVisible: async () => true,
    close: async () => undefined,
    listen: async () => () => undefined,
    openInNewWindow: vi.fn(),
  };
  const finishCreates = () => pendingCreates.splice(0).forEach((finish) => finish());
  return { shell, finishCreates };
}

function childWindowsOn(shell: ChildWindowShell) {
  return createChildWindows({
    shell,
    services: { platform: () => 'windows', storage: { get: () => null, set: () => undefined, remove: () => undefined } as never, invoke: vi.fn() as never },
  });
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('child windows asked for twice before the first exists', () => {
  afterEach(() => document.body.replaceChildren());

  it.each([
    ['register', (windows: ReturnType<typeof childWindowsOn>) => windows.openRegisterWindow({} as RegisterConfig, false), REGISTER_WINDOW_LABEL],
    ['privacy policy', (windows: ReturnType<typeof childWindowsOn>) => windows.openAgreementWindow(ApiPaths.h5PrivacyPolicy), PRIVACY_WINDOW_LABEL],
  ])('the %s window is made once and the sign-in window stays blocked while it is up', async (_name, open, label) => {
    const { shell, finishCreates } = slowShell();
    const windows = childWindowsOn(shell);

    const first = open(windows);
    const second = open(windows);
    await flush();
    finishCreates();
    await Promise.all([first, second]);

    expect(shell.createWindow).toHaveBeenCalledTimes(1);
    expect(vi.mocked(shell.createWindow).mock.calls[0]![0]).toBe(label);
    expect(document.getElementById(WINDOWS_LAYER_ID)).not.toBeNull();
    expect(shell.openInNewWindow).not.toHaveBeenCalled();
    // The second ask brought the window that the first made to the front.
    expect(shell.show).toHaveBeenCalledWith(label);
    windows.dispose();
  });
});
