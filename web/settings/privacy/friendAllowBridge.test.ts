// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { shellEventHub } from '../../test-support/shellEventHub';
import { createFriendAllowBridge, FRIEND_ALLOW_TYPE_REQUEST_EVENT, FRIEND_ALLOW_TYPE_RESPONSE_EVENT, OWN_CHAT_PROFILE_CHANGED_EVENT, type FriendAllowTypeHandler } from './friendAllowBridge';
import type { ShellEventBus } from '../../shell/bridge-requests/shellEvents';

const bridgeOn = (bus: ShellEventBus) => createFriendAllowBridge({ events: bus, now: () => 1765790000123, random: Math.random });
const flush = () => new Promise((resolve) => setImmediate(resolve));

function mainWindowChat(initial: 0 | 1 | 2 = 1, failWith: string | null = null) {
  let current: 0 | 1 | 2 | null = initial;
  const handler: FriendAllowTypeHandler = {
    read: async () => current,
    change: vi.fn(async (type) => {
      if (failWith !== null) throw new Error(failWith);
      current = type;
    }),
  };
  return { handler, current: () => current };
}

afterEach(() => vi.useRealTimers());

describe('the friend-adding rule through the main window', () => {
  it('the settings window reads and changes the main window’s chat profile', async () => {
    const hub = shellEventHub();
    const chat = mainWindowChat(1);
    await bridgeOn(hub.windowBus('main')).serveMainWindowFriendAllowType(chat.handler);
    const settings = bridgeOn(hub.windowBus('modal-settings'));
    expect(await settings.readFriendAllowTypeFromMainWindow()).toBe(1);
    await settings.changeFriendAllowTypeThroughMainWindow(2);
    expect(chat.current()).toBe(2);
    expect(await settings.readFriendAllowTypeFromMainWindow()).toBe(2);
    expect(hub.listenerCount(FRIEND_ALLOW_TYPE_RESPONSE_EVENT)).toBe(0);
  });

  it('the settings window hears of the main window’s own profile changes, and from the main window only', async () => {
    const hub = shellEventHub();
    const chat = mainWindowChat(1);
    let profileChanged = () => undefined as void;
    const stopWatching = vi.fn();
    chat.handler.watchProfile = (listener) => {
      profileChanged = listener;
      return stopWatching;
    };
    const stopServing = await bridgeOn(hub.windowBus('main')).serveMainWindowFriendAllowType(chat.handler);
    const heard: string[] = [];
    await bridgeOn(hub.windowBus('modal-settings')).listenMainWindowProfileChanges(() => heard.push('changed'));
    profileChanged();
    await vi.waitFor(() => expect(heard).toEqual(['changed']));
    await hub.windowBus('modal-about').emit(OWN_CHAT_PROFILE_CHANGED_EVENT, {});
    await flush();
    expect(heard).toEqual(['changed']);
    stopServing();
    expect(stopWatching).toHaveBeenCalledTimes(1);
  });

  it('a refused change carries the main window’s text; a read failure reads as nothing', async () => {
    const hub = shellEventHub();
    const chat = mainWindowChat(1, 'IM未登录，请先在主窗口完成登录');
    chat.handler.read = async () => Promise.reject(new Error('IM未登录'));
    await bridgeOn(hub.windowBus('main')).serveMainWindowFriendAllowType(chat.handler);
    const settings = bridgeOn(hub.windowBus('modal-settings'));
    await expect(settings.changeFriendAllowTypeThroughMainWindow(0)).rejects.toThrow(new Error('IM未登录，请先在主窗口完成登录'));
    expect(await settings.readFriendAllowTypeFromMainWindow()).toBeNull();
  });

  it.each(['modal-about', 'modal-profile-edit', 'main', ''])('requests from %s are neither served nor answered', async (source) => {
    const hub = shellEventHub();
    const chat = mainWindowChat();
    await bridgeOn(hub.windowBus('main')).serveMainWindowFriendAllowType(chat.handler);
    await hub.windowBus(source).emit(FRIEND_ALLOW_TYPE_REQUEST_EVENT, { requestId: 'req-1', op: 'change', allowType: 0 });
    await flush();
    expect(chat.handler.change).not.toHaveBeenCalled();
    expect(hub.log.filter((entry) => entry.event === FRIEND_ALLOW_TYPE_RESPONSE_EVENT)).toEqual([]);
  });

  it.each([{ allowType: 5 }, { allowType: '0' }, { op: 'drop' }])('refuses the request %o without changing anything', async (request) => {
    const hub = shellEventHub();
    const chat = mainWindowChat();
    await bridgeOn(hub.windowBus('main')).serveMainWindowFriendAllowType(chat.handler);
    await hub.windowBus('modal-settings').emit(FRIEND_ALLOW_TYPE_REQUEST_EVENT, { requestId: 'req-2', op: 'change', ...request });
    await flush();
    expect(chat.handler.change).not.toHaveBeenCalled();
    expect(hub.log.at(-1)?.payload).toMatchObject({ requestId: 'req-2', ok: false });
  });

  it('an answer from a window other than the main one is not taken', async () => {
    vi.useFakeTimers();
    const hub = shellEventHub();
    const impostor = hub.windowBus('modal-about');
    await impostor.listen(FRIEND_ALLOW_TYPE_REQUEST_EVENT, ({ payload }) => {
      void impostor.emit(FRIEND_ALLOW_TYPE_RESPONSE_EVENT, { requestId: (payload as { requestId: string }).requestId, ok: true, allowType: 0 });
    });
    const pending = bridgeOn(hub.windowBus('modal-settings')).changeFriendAllowTypeThroughMainWindow(0).catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(12000);
    expect(await pending).toBe('主窗口 IM 更新超时');
    expect(hub.listenerCount(FRIEND_ALLOW_TYPE_RESPONSE_EVENT)).toBe(0);
  });

  it('outside the desktop shell a change fails and a read answers nothing', async () => {
    const web = bridgeOn(shellEventHub().windowBus('page', false));
    await expect(web.changeFriendAllowTypeThroughMainWindow(1)).rejects.toThrow('仅桌面端支持主窗口 IM 代理');
    expect(await web.readFriendAllowTypeFromMainWindow()).toBeNull();
  });
});
