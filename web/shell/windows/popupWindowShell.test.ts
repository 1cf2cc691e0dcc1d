import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell } from '../fakeShell';
import { desktopPopupWindowShell as shell } from './popupWindowShell';

let uninstall: (() => void) | null = null;
afterEach(() => {
  uninstall?.();
  uninstall = null;
});

describe('desktop popup window shell over the page bridge', () => {
  it('creates, frames and raises popup windows with the shell commands and argument shapes', async () => {
    const installed = installFakeShell({ windowLabel: 'main' });
    uninstall = installed.uninstall;
    const { hub } = installed;
    for (const cmd of ['set_size', 'set_min_size', 'set_resizable', 'request_user_attention', 'close', 'destroy']) hub.handle(`plugin:window|${cmd}`, () => null);
    hub.handle('bring_window_to_front', () => true);

    await shell.createWindow('modal-about', { url: 'index.html?aboutPopup=1', width: 420 });
    expect(await shell.windowLabels()).toEqual(['main', 'modal-about']);
    await shell.setSize('modal-about', 420, 560);
    await shell.setMinSize('modal-about', 400, 500);
    await shell.setResizable('modal-about', false);
    await shell.requestCriticalAttention('modal-about');
    expect(await shell.bringWindowToFront('modal-about')).toBe(true);
    await shell.closeCurrentWindow();
    await shell.destroyWindow('modal-about');

    expect(hub.calls.map(({ cmd, args }) => [cmd, args])).toEqual([
      ['plugin:webview|create_webview_window', { label: 'modal-about', options: { url: 'index.html?aboutPopup=1', width: 420 } }],
      ['plugin:window|get_all_windows', {}],
      ['plugin:window|set_size', { width: 420, height: 560, label: 'modal-about' }],
      ['plugin:window|set_min_size', { width: 400, height: 500, label: 'modal-about' }],
      ['plugin:window|set_resizable', { value: false, label: 'modal-about' }],
      ['plugin:window|request_user_attention', { critical: true, label: 'modal-about' }],
      ['bring_window_to_front', { label: 'modal-about' }],
      ['plugin:window|close', {}],
      ['plugin:window|destroy', { label: 'modal-about' }],
    ]);
  });

  it('rejects a second window of one label with the shell text, and without a shell with the bridge text', async () => {
    const installed = installFakeShell();
    uninstall = installed.uninstall;
    await shell.createWindow('modal-settings', {});
    await expect(shell.createWindow('modal-settings', {})).rejects.toBe('a window with label `modal-settings` already exists');
    installed.uninstall();
    await expect(shell.show('main')).rejects.toBe('desktop shell not available');
  });
});
