import { afterEach, describe, expect, it, vi } from 'vitest';
import { AREA_HOOK_NAMES, uninstalledAreaHooks } from './homeHooks';
import { homeKit } from '../../test-support/homeKit';

let kit: ReturnType<typeof homeKit> | null = null;
afterEach(() => {
  // Unmounting reaches the areas too: they are installed quietly for it.
  kit?.installAreaHooks(uninstalledAreaHooks(false));
  kit?.dispose();
  kit = null;
  vi.restoreAllMocks();
});

function uninstalled() {
  kit = homeKit({ withoutAreaHooks: true });
  return kit;
}

describe('area hooks', () => {
  it.each(AREA_HOOK_NAMES)('%s, called before any area installed it, reports and throws', (name) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const home = uninstalled();
    const call = home.hooks[name] as (...args: unknown[]) => unknown;
    expect(() => call()).toThrow(`"${name}"`);
    expect(errors).toHaveBeenCalledWith(expect.stringContaining(`"${name}"`));
  });

  it('a missed install breaks the first conversation page where the online status is renewed', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const home = uninstalled();
    home.state.showOnlineStatus = true;
    await expect(home.lists.loadFirstConversationPage()).rejects.toThrow('"renewOnlineStatus"');
  });

  it('runs the installed handler once the view hands it over', () => {
    const home = uninstalled();
    const openUserProfile = vi.fn();
    home.installAreaHooks({ ...uninstalledAreaHooks(false), openUserProfile });
    const request = { userId: 'bob', anchorEl: null, preferredPlacement: 'right' };
    home.hooks.openUserProfile(request);
    expect(openUserProfile).toHaveBeenCalledWith(request);
  });

  it('a release build answers an uninstalled hook as quietly as before', async () => {
    const quiet = uninstalledAreaHooks(false);
    expect(() => quiet.stopVoiceRecording()).not.toThrow();
    expect(await quiet.applyPendingMediaPermissionReset()).toBe(false);
    await expect(quiet.renewOnlineStatus()).resolves.toBeUndefined();
  });
});
