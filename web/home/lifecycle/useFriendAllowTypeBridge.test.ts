// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { createFriendAllowBridge } from '../../settings/privacy/friendAllowBridge';
import { shellEventHub } from '../../test-support/shellEventHub';
import { friendAllowTypeHandler, type FriendAllowChat } from './useFriendAllowTypeBridge';

function chat(signedIn: boolean, stored: number | null = 0): FriendAllowChat & { setFriendAllowType: ReturnType<typeof vi.fn> } {
  return { isLoggedIn: signedIn, getFriendAllowTypeFromIm: async () => stored, setFriendAllowType: vi.fn(async () => undefined), addOnSelfProfileUpdatedListener: () => undefined, removeOnSelfProfileUpdatedListener: () => undefined };
}

describe('the main window’s side of the friend-adding rule', () => {
  it('the settings window changes the rule of the signed-in chat profile', async () => {
    const hub = shellEventHub();
    const im = chat(true, 2);
    await createFriendAllowBridge({ events: hub.windowBus('main'), now: Date.now, random: Math.random }).serveMainWindowFriendAllowType(friendAllowTypeHandler(im));
    const settings = createFriendAllowBridge({ events: hub.windowBus('modal-settings'), now: Date.now, random: Math.random });
    expect(await settings.readFriendAllowTypeFromMainWindow()).toBe(2);
    await settings.changeFriendAllowTypeThroughMainWindow(0);
    expect(im.setFriendAllowType).toHaveBeenCalledWith(0);
  });

  it('a main window that is not signed in to chat refuses with its text', async () => {
    const im = chat(false);
    const handler = friendAllowTypeHandler(im);
    await expect(handler.change(1)).rejects.toThrow('IM未登录，请先在主窗口完成登录');
    await expect(handler.read()).rejects.toThrow('IM未登录，请先在主窗口完成登录');
    expect(im.setFriendAllowType).not.toHaveBeenCalled();
  });
});
