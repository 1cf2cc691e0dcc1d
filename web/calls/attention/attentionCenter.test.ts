import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage, browserStorage } from '../../test-support/memoryStorage';
import { StorageKeys } from '../../shell/storage/storageKeys';
import type { PlatformKind } from '../../shell/platform/platform';
import { AttentionCenterCore, TRAY_BLINK_INTERVAL_MS, TRAY_HOVER_HIDE_MS, type BrowserNotifier } from './attentionCenter';
import type { AttentionItem } from './attentionItems';
import type { IncomingCallAttention } from './attentionItems';
import { NOTIFY_POPUP_STATE_KEY, readNotifyPopupState, type NotifyPopupState } from './notifyPopupState';
import type { NotifyPopupWindow } from './notifyPopupWindow';

function item(conversationId: string, fields: Partial<AttentionItem> = {}): AttentionItem {
  return { conversationId, title: conversationId, body: 'hi', avatar: '', unread: 1, timestamp: 1, kind: 'message', targetType: 'conversation', targetValue: conversationId, ...fields };
}

const CALL: IncomingCallAttention = { attentionId: 'call::1', title: 'Bob', subtitle: '语音通话邀请', avatar: '', callType: 'audio', conversationType: 'c2c', peerUserId: 'bob' };

function center(options: { platform?: PlatformKind; foreground?: boolean; storage?: Record<string, string>; notifier?: BrowserNotifier } = {}) {
  const invokes: [string, Record<string, unknown> | undefined][] = [];
  const window = { shown: true, pageForeground: options.foreground ?? false };
  let focusHandler: ((focused: boolean) => void) | null = null;
  const popup = {
    ensure: vi.fn(async () => true),
    sync: vi.fn(async () => undefined),
    emitState: vi.fn(async (_state: NotifyPopupState) => undefined),
    show: vi.fn(async () => undefined),
    hide: vi.fn(async () => undefined),
  } satisfies NotifyPopupWindow;
  const storage = browserStorage();
  for (const [key, value] of Object.entries(options.storage ?? {})) storage.set(key, value);
  const local = new MemoryStorage();
  const sound = { playForDesktopNotification: vi.fn(async () => undefined) };
  const attention = new AttentionCenterCore({
    platform: options.platform ?? 'windows',
    desktopShell: (options.platform ?? 'windows') !== 'web',
    invoke: async (command, args) => {
      invokes.push([command, args]);
      return command === 'bring_window_to_front';
    },
    focus: {
      isFocused: async () => options.foreground ?? false,
      isShown: async () => window.shown,
      onFocusChanged: async (handler) => {
        focusHandler = handler;
        return () => void (focusHandler = null);
      },
    },
    popup,
    sound,
    storage,
    localStorage: () => local,
    pageForeground: () => window.pageForeground,
    browserNotifier: options.notifier ?? null,
    now: () => 500,
  });
  const commands = (name: string) => invokes.filter(([command]) => command === name).map(([, args]) => args);
  return { attention, popup, sound, local, invokes, commands, window, focus: (focused: boolean) => focusHandler?.(focused) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the attention centre on Windows', () => {
  it('does nothing for an empty list or while the main window is in front', async () => {
    const front = center({ foreground: true });
    await front.attention.initMainWindowTracking();
    front.attention.notify([item('C2Cbob')]);
    const background = center();
    background.attention.notify([]);
    for (const { popup, sound } of [front, background]) {
      expect(sound.playForDesktopNotification).not.toHaveBeenCalled();
      expect(popup.show).not.toHaveBeenCalled();
    }
  });

  it('sounds the tone, stores and shows the entries with a request for attention, and blinks the tray', async () => {
    const { attention, popup, sound, local, commands } = center();
    attention.notify([item('C2Cbob', { unread: 2.7 })]);
    await vi.advanceTimersByTimeAsync(0);
    expect(sound.playForDesktopNotification).toHaveBeenCalledTimes(1);
    expect(popup.show).toHaveBeenCalledWith(expect.objectContaining({ requestAttention: true, anchor: null }), expect.any(Function));
    expect(readNotifyPopupState(local)).toMatchObject({ totalCount: 2, items: [{ conversationId: 'C2Cbob', unread: 2 }] });
    await vi.advanceTimersByTimeAsync(TRAY_BLINK_INTERVAL_MS * 2);
    expect(commands('set_main_tray_icon_visible').slice(-2)).toEqual([{ visible: false }, { visible: true }]);
  });

  it('shows "calling" entries without a message tone', async () => {
    const { attention, popup, sound } = center();
    attention.notify([item('C2Cbob', { kind: 'calling' })]);
    await vi.advanceTimersByTimeAsync(0);
    expect(sound.playForDesktopNotification).not.toHaveBeenCalled();
    expect(popup.show).toHaveBeenCalledTimes(1);
  });

  it('keeps the four newest entries and merges a known conversation in place with its larger count', () => {
    const { attention } = center();
    attention.notify(['A', 'B', 'C', 'D', 'E'].map((id, index) => item(id, { timestamp: 10 + index })));
    expect(attention.pendingItems.map((entry) => entry.conversationId)).toEqual(['E', 'D', 'C', 'B']);
    attention.notify([item('C', { unread: 2, timestamp: 30, title: 'new' })]);
    attention.notify([item('C', { unread: 1, timestamp: 40 })]);
    const merged = attention.pendingItems[0]!;
    expect([merged.conversationId, merged.unread, merged.timestamp]).toEqual(['C', 2, 40]);
    expect(attention.pendingItems).toHaveLength(4);
  });

  it('follows the unread counts: a conversation read elsewhere goes, and the last one gone hides and stops blinking', async () => {
    const { attention, popup, local, commands } = center();
    attention.notify([item('C2Cbob', { timestamp: 2 }), item('friend-application::x::1', { kind: 'friend-application', timestamp: 1 })]);
    attention.reconcileWindowsAttention({ conversationUnreadById: { C2Cbob: 3 }, conversationFaceById: {}, friendApplicationUnreadCount: 0, groupApplicationUnreadCount: 0 });
    expect(attention.pendingItems.map((entry) => [entry.conversationId, entry.unread])).toEqual([['C2Cbob', 3]]);
    expect(popup.emitState).toHaveBeenCalledTimes(1);
    attention.reconcileWindowsAttention({ conversationUnreadById: { C2Cbob: 3 }, conversationFaceById: {}, friendApplicationUnreadCount: 0, groupApplicationUnreadCount: 0 });
    expect(popup.emitState).toHaveBeenCalledTimes(1);
    attention.reconcileWindowsAttention({ conversationUnreadById: {}, conversationFaceById: {}, friendApplicationUnreadCount: 0, groupApplicationUnreadCount: 0 });
    expect(popup.hide).toHaveBeenCalled();
    expect(local.getItem(NOTIFY_POPUP_STATE_KEY)).toBeNull();
    await vi.advanceTimersByTimeAsync(TRAY_BLINK_INTERVAL_MS * 3);
    expect(commands('set_main_tray_icon_visible').at(-1)).toEqual({ visible: true });
  });

  it("renames an entry titled by the id once the conversation's row knows the name, in the pop-up and its stored state", () => {
    const { attention, popup, local } = center();
    attention.notify([item('C2C10004', { title: '10004', avatar: '' }), item('C2Ccarol', { title: 'Carol', avatar: 'carol.png', timestamp: 0 })]);
    const snapshot = { conversationUnreadById: { C2C10004: 1, C2Ccarol: 2 }, friendApplicationUnreadCount: 0, groupApplicationUnreadCount: 0 };
    attention.reconcileWindowsAttention({ ...snapshot, conversationFaceById: { C2C10004: { title: 'Bob', avatar: 'bob.png' }, C2Ccarol: { title: 'Carol', avatar: '' } } });
    const faces = (items: readonly AttentionItem[]) => items.map((entry) => [entry.conversationId, entry.title, entry.avatar]);
    const expected = [
      ['C2C10004', 'Bob', 'bob.png'],
      ['C2Ccarol', 'Carol', 'carol.png'],
    ];
    expect(faces(attention.pendingItems)).toEqual(expected);
    expect(faces(popup.emitState.mock.lastCall?.[0].items ?? [])).toEqual(expected);
    expect(faces(readNotifyPopupState(local).items)).toEqual(expected);
  });

  it('hides the pop-up when the main window gains focus, keeps the entries, and shows them again without a tone on leaving', async () => {
    const { attention, popup, sound, focus } = center();
    await attention.initMainWindowTracking();
    attention.notify([item('C2Cbob')]);
    focus(true);
    expect(attention.canUseSystemAttention).toBe(false);
    expect(popup.hide).toHaveBeenCalled();
    expect(attention.pendingItems).toHaveLength(1);
    focus(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(popup.show).toHaveBeenCalledTimes(2);
    expect(sound.playForDesktopNotification).toHaveBeenCalledTimes(1);
  });

  it('counts a window closed to the tray as away while its page still claims the keyboard, until it is on screen again', async () => {
    const { attention, popup, window, focus } = center({ foreground: true });
    await attention.initMainWindowTracking();
    attention.markMainWindowHidden();
    window.shown = false;
    focus(true);
    attention.refreshForegroundFromDom();
    await vi.advanceTimersByTimeAsync(0);
    expect(attention.canUseSystemAttention).toBe(true);
    attention.notify([item('C2Cbob')]);
    expect(popup.show).toHaveBeenCalledTimes(1);

    window.shown = true;
    attention.refreshForegroundFromDom();
    await vi.advanceTimersByTimeAsync(0);
    expect(attention.canUseSystemAttention).toBe(false);
    expect(popup.hide).toHaveBeenCalled();
  });

  it('tells its listeners once when a window hidden to the tray is back on screen, after the page’s own focus came first', async () => {
    const { attention, window, focus } = center({ foreground: true });
    await attention.initMainWindowTracking();
    const cameToFront = vi.fn();
    const stop = attention.onCameToFront(cameToFront);
    attention.markMainWindowHidden();
    window.shown = false;
    attention.refreshForegroundFromDom();
    await vi.advanceTimersByTimeAsync(0);
    expect(cameToFront).not.toHaveBeenCalled();

    // The tray icon restores it: the page's focus event can come before the window is mapped.
    attention.refreshForegroundFromDom();
    window.shown = true;
    focus(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(attention.canUseSystemAttention).toBe(false);
    expect(cameToFront).toHaveBeenCalledTimes(1);
    focus(true);
    attention.refreshForegroundFromDom();
    expect(cameToFront).toHaveBeenCalledTimes(1);

    stop();
    focus(false);
    focus(true);
    expect(cameToFront).toHaveBeenCalledTimes(1);
  });

  it.each([
    { name: 'the recalled message shown', later: [], recalled: 'm1', body: '对方撤回了一条消息' },
    { name: 'another message of the conversation', later: [], recalled: 'm0', body: 'secret words' },
    { name: 'a message whose words a later one replaced', later: [item('C2Cbob', { body: 'later words', timestamp: 2 })], recalled: 'm1', body: 'later words' },
  ])('a recall of $name leaves the pop-up showing $body', async ({ later, recalled, body }) => {
    const { attention, popup, local } = center();
    attention.notify([item('C2Cbob', { body: 'secret words', messageId: 'm1' }), item('C2Ccarol', { body: 'carol words', messageId: 'm1' })]);
    attention.notify(later);
    attention.replaceMessageWords('C2Cbob', recalled, '对方撤回了一条消息');
    await vi.advanceTimersByTimeAsync(0);
    expect(attention.pendingItems.find((entry) => entry.conversationId === 'C2Cbob')?.body).toBe(body);
    expect(attention.pendingItems.find((entry) => entry.conversationId === 'C2Ccarol')?.body).toBe('carol words');
    expect(local.getItem(NOTIFY_POPUP_STATE_KEY)).toContain(body);
    if (body !== 'secret words') expect(JSON.stringify(popup.emitState.mock.calls.at(-1) ?? [])).not.toContain('secret words');
  });

  it('dismissing an unknown id changes nothing but still sends the state; dismissing all hides', async () => {
    const { attention, popup } = center();
    attention.notify([item('C2Cbob')]);
    attention.dismissMessageAttention('C2Cnobody');
    await vi.advanceTimersByTimeAsync(0);
    expect(attention.pendingItems).toHaveLength(1);
    expect(popup.emitState).toHaveBeenCalledTimes(1);
    expect(popup.hide).not.toHaveBeenCalled();
    attention.dismissMessageAttention();
    await vi.advanceTimersByTimeAsync(0);
    expect(popup.hide).toHaveBeenCalledTimes(1);
  });

  it('keeps the pop-up while the pointer comes back within the hover delay, shows nothing on hover with nothing pending', async () => {
    const empty = center();
    empty.attention.handleTrayHover({ phase: 'enter', rect: { position: { Physical: { x: 1800, y: 1045 } }, size: { Physical: { width: 24, height: 24 } } } });
    expect(empty.popup.show).not.toHaveBeenCalled();

    const { attention, popup } = center();
    attention.notify([item('C2Cbob')]);
    attention.handleTrayHover({ phase: 'enter', rect: { position: { Physical: { x: 1800, y: 1045 } }, size: { Physical: { width: 24, height: 24 } } } });
    expect(popup.show).toHaveBeenLastCalledWith(expect.objectContaining({ requestAttention: false, anchor: { x: 1800, y: 1045, width: 24, height: 24 } }), expect.any(Function));
    attention.handleTrayHover({ phase: 'leave', rect: { position: { x: 'a' }, size: {} } });
    await vi.advanceTimersByTimeAsync(TRAY_HOVER_HIDE_MS - 60);
    attention.setPopupHovered(true);
    await vi.advanceTimersByTimeAsync(TRAY_HOVER_HIDE_MS);
    expect(popup.hide).not.toHaveBeenCalled();
    attention.setPopupHovered(false);
    await vi.advanceTimersByTimeAsync(TRAY_HOVER_HIDE_MS);
    expect(popup.hide).toHaveBeenCalledTimes(1);
    attention.handleTrayHover({ phase: 'move' });
    expect(popup.show).toHaveBeenLastCalledWith(expect.objectContaining({ anchor: { x: 1800, y: 1045, width: 24, height: 24 } }), expect.any(Function));
  });

  it.each([
    [3.7, 3],
    ['many', 0],
    [-2, 0],
  ])('puts %j on the tray as %j', (count, sent) => {
    const { attention, commands } = center();
    attention.syncTopBarUnread(count);
    expect(commands('set_main_tray_unread_count')).toEqual([{ count: sent }]);
  });

  it('raises the main window for a call only in the background, again on leaving the foreground, and not with the setting off', async () => {
    const { attention, commands, focus } = center({ foreground: true });
    await attention.initMainWindowTracking();
    attention.syncIncomingCallAttention(CALL);
    await vi.advanceTimersByTimeAsync(0);
    expect(commands('bring_window_to_front')).toEqual([]);
    focus(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(commands('bring_window_to_front')).toEqual([{ label: 'main' }]);

    const off = center({ foreground: true, storage: { [StorageKeys.desktopIncomingCallWindowEnabled]: '0' } });
    await off.attention.initMainWindowTracking();
    off.attention.syncIncomingCallAttention(CALL);
    off.focus(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(off.commands('bring_window_to_front')).toEqual([]);
  });

  it('clears everything at sign-out: entries, the ringing call and the stored copy', async () => {
    const { attention, popup, local, commands, focus } = center();
    await attention.initMainWindowTracking();
    attention.notify([item('C2Cbob')]);
    attention.syncIncomingCallAttention(CALL);
    attention.clearWindowsAttention();
    await vi.advanceTimersByTimeAsync(0);
    expect(attention.pendingItems).toEqual([]);
    expect(local.getItem(NOTIFY_POPUP_STATE_KEY)).toBeNull();
    expect(popup.hide).toHaveBeenCalled();
    focus(true);
    focus(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(commands('bring_window_to_front')).toHaveLength(1);
  });
});

describe('the attention centre under the lock screen', () => {
  it('sounds the tone for a message but keeps no entry and shows no pop-up, by notify, focus or tray', async () => {
    const { attention, popup, sound, local, focus } = center();
    await attention.initMainWindowTracking();
    attention.notify([item('C2Cbob', { title: 'Bob', body: 'before the lock' })]);
    await vi.advanceTimersByTimeAsync(0);
    popup.show.mockClear();
    attention.setLocked(true);
    expect(popup.hide).toHaveBeenCalled();
    attention.notify([item('C2Ccarol', { title: 'Carol', body: 'the secret plan' })]);
    focus(true);
    focus(false);
    attention.handleTrayHover({ phase: 'enter' });
    await vi.advanceTimersByTimeAsync(0);
    expect(sound.playForDesktopNotification).toHaveBeenCalledTimes(2);
    expect(popup.show).not.toHaveBeenCalled();
    expect(attention.pendingItems.map((entry) => entry.conversationId)).toEqual(['C2Cbob']);
    expect(local.getItem(NOTIFY_POPUP_STATE_KEY)).not.toContain('the secret plan');

    attention.setLocked(false);
    attention.handleTrayHover({ phase: 'enter' });
    await vi.advanceTimersByTimeAsync(0);
    expect(popup.show).toHaveBeenCalledOnce();
  });

  it('leaves the main window where it is for a call ringing while locked, and raises it for one after unlocking', async () => {
    const { attention, commands } = center();
    await attention.initMainWindowTracking();
    attention.setLocked(true);
    attention.syncIncomingCallAttention(CALL);
    await vi.advanceTimersByTimeAsync(0);
    expect(commands('bring_window_to_front')).toEqual([]);
    attention.setLocked(false);
    attention.syncIncomingCallAttention(CALL);
    await vi.advanceTimersByTimeAsync(0);
    expect(commands('bring_window_to_front')).toEqual([{ label: 'main' }]);
  });

  it.each(['macos', 'web'] as const)('shows no system notification on %s', async (platform) => {
    const shown: string[] = [];
    const notifier: BrowserNotifier = { permission: () => 'granted', requestPermission: async () => 'granted', show: (title) => void shown.push(title) };
    const { attention, invokes } = center({ platform, notifier });
    attention.setLocked(true);
    attention.notify([item('C2Cbob', { title: 'Bob' })]);
    attention.syncIncomingCallAttention(CALL);
    await vi.advanceTimersByTimeAsync(0);
    expect(shown).toEqual([]);
    expect(invokes.filter(([command]) => command.includes('notification'))).toEqual([]);
  });
});

describe('the attention centre elsewhere', () => {
  it('shows one browser notification summing the entries, when permitted', () => {
    const shown: [string, { body: string; icon: string; tag: string }][] = [];
    const notifier: BrowserNotifier = { permission: () => 'granted', requestPermission: async () => 'granted', show: (title, options) => void shown.push([title, options]) };
    const { attention, popup, invokes } = center({ platform: 'web', notifier });
    attention.notify([item('C2Cbob', { unread: 2 }), item('C2Ccarol', { avatar: 'https://a/c.png' })]);
    attention.notify([item('friend-application::x::1', { kind: 'friend-application', title: '', body: '' })]);
    expect(shown).toEqual([
      ['Velm', { body: '你有 3 条新消息', icon: '/icons/128x128.png', tag: 'vekta-k-summary' }],
      ['Velm', { body: '你收到一条新提醒', icon: '/icons/128x128.png', tag: 'vekta-k-friend-application::x::1' }],
    ]);
    expect(popup.show).not.toHaveBeenCalled();
    expect(invokes).toEqual([]);
  });

  it('answers the Windows permission record as unsupported and the browser one from the page', async () => {
    expect(await center().attention.getNotificationPermissionStatus()).toEqual({ platform: 'windows', supported: false, enabled: false, state: 'unsupported', canRequest: false, canOpenSettings: false });
    const notifier: BrowserNotifier = { permission: () => 'default', requestPermission: async () => 'denied', show: () => undefined };
    expect((await center({ platform: 'web', notifier }).attention.getNotificationPermissionStatus()).state).toBe('not_determined');
  });

  it('keeps the incoming-call setting off in the browser build and on by default on the desktop', () => {
    const web = center({ platform: 'web' }).attention;
    web.setIncomingCallWindowEnabled(true);
    expect(web.isIncomingCallWindowEnabled()).toBe(false);
    expect(center().attention.isIncomingCallWindowEnabled()).toBe(true);
  });
});

describe('the attention centre’s platform ways', () => {
  it.each([
    { platform: 'windows' as const, popups: 1, shown: [], native: [], dock: [] },
    { platform: 'macos' as const, popups: 0, shown: [], native: ['get_macos_notification_settings_summary', 'request_macos_notification_permission', 'get_macos_notification_settings_summary', 'show_macos_dev_notification'], dock: [{ count: 2 }] },
    { platform: 'web' as const, popups: 0, shown: ['Bob'], native: [], dock: [] },
  ])('$platform alerts for entries in its own way and only macOS keeps a dock badge', async ({ platform, popups, shown, native, dock }) => {
    const titles: string[] = [];
    const notifier: BrowserNotifier = { permission: () => 'granted', requestPermission: async () => 'granted', show: (title) => void titles.push(title) };
    const { attention, popup, invokes, commands } = center({ platform, notifier });
    attention.notify([item('C2Cbob', { title: 'Bob' })]);
    attention.syncDockBadge(2.5);
    await vi.advanceTimersByTimeAsync(0);
    expect(popup.show).toHaveBeenCalledTimes(popups);
    expect(titles).toEqual(shown);
    expect(invokes.map(([command]) => command).filter((command) => command.includes('notification'))).toEqual(native);
    expect(commands('set_macos_dock_badge')).toEqual(dock);
  });
});
