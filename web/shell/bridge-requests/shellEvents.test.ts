import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell } from '../fakeShell';
import { desktopShellEvents } from './shellEvents';

let uninstall: (() => void) | null = null;
afterEach(() => {
  uninstall?.();
  uninstall = null;
});

describe('desktop shell events over the page bridge', () => {
  it('hands listeners the payload with the sending window label, and stops at unlisten', async () => {
    const installed = installFakeShell({ windowLabel: 'modal-profile-edit' });
    uninstall = installed.uninstall;
    const heard: unknown[] = [];
    const unlisten = await desktopShellEvents.listen('vk:im-profile-update', (message) => heard.push(message));
    await desktopShellEvents.emit('vk:im-profile-update', { nick: 'Alice' });
    installed.hub.emit('vk:im-profile-update', 'from native');
    await unlisten();
    await desktopShellEvents.emit('vk:im-profile-update', { nick: 'late' });
    expect(heard).toEqual([
      { payload: { nick: 'Alice' }, source: 'modal-profile-edit' },
      { payload: 'from native', source: '' },
    ]);
  });
});
