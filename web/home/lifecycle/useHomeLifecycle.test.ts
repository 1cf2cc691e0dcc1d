import { nextTick } from 'vue';
import { describe, expect, it, vi } from 'vitest';
import { encodeTypingStatus } from '../../chat-service';
import { chatMessage, conversationItem, conversationPage, fakeIm, homeKit, okPage, homeKitsOnFakeTimers } from '../../test-support/homeKit';
import { ChatCloud } from '../../../stand-ins/cloud/cloud';
import { ManualClock } from '../../../stand-ins/cloud/clock';
import { TEST_APP_ID } from '../../../stand-ins/sdk/test-fixtures';
import { serviceOverStandIn } from '../../test-support/chatService';
import { replaceConversationItems } from '../state/conversationRows';

let kit: ReturnType<typeof homeKit> | null = null;

homeKitsOnFakeTimers();

async function mounted(options: Parameters<typeof homeKit>[0] = {}) {
  kit = homeKit(options);
  const mount = kit.lifecycle.mount();
  await vi.runAllTimersAsync();
  await mount;
  return kit;
}

const SHELL_EVENTS = [
  'vk:privacy-settings-updated',
  'vk:contact-refresh-requested',
  'vk:window-behavior-updated',
  'vk:tray-hover-state',
  'vk:open-notify-conversation',
  'velm://resized',
  'velm://close-requested',
];

describe('mount', () => {
  it('registers the shell listeners, the profile bridge and close handling even when loading steps throw', async () => {
    const failing = vi.fn(async () => {
      throw new Error('chat service gone');
    });
    const current = await mounted({
      platform: 'windows',
      im: fakeIm({ getConversationList: failing, getFriendList: failing, getGroupList: failing, getBlacklistUserIds: failing }),
    });
    for (const event of SHELL_EVENTS) expect(current.shell.listening(event), event).toBe(true);
    expect(current.shell.bridge()).not.toBeNull();
    expect(current.logged.filter((line) => line.includes('mount step'))).toHaveLength(4);
    expect(current.chat.im.getFriendApplications).toHaveBeenCalled();
  });

  it('listens to the shell while a device permission prompt stays unanswered, and reads the recording devices after the call devices', async () => {
    const reads: string[] = [];
    let answerPrompt: () => void = () => undefined;
    kit = homeKit({
      platform: 'windows',
      im: fakeIm({ getConversation: vi.fn(async () => conversationItem('C2Cbob')), getMessageList: vi.fn(async () => okPage([])) }),
      areaHooks: {
        reloadCallDeviceCatalog: () =>
          new Promise<void>((resolve) => {
            answerPrompt = () => {
              reads.push('call');
              resolve();
            };
          }),
        reloadRecordingDeviceCatalog: async () => void reads.push('recording'),
      },
    });
    void kit.lifecycle.mount();
    await vi.runAllTimersAsync();
    for (const event of SHELL_EVENTS) expect(kit.shell.listening(event), event).toBe(true);
    kit.shell.deliver('vk:open-notify-conversation', { conversationId: 'C2Cbob', targetType: 'conversation' });
    await vi.runAllTimersAsync();
    expect(kit.state.currentConversationId).toBe('C2Cbob');
    expect(reads).toEqual([]);
    answerPrompt();
    await vi.runAllTimersAsync();
    expect(reads).toEqual(['call', 'recording']);
  });

  it.each([
    ['a new account', []],
    ['an account whose only conversation was deleted', ['deleted']],
  ])('lets %s past the entering overlay although its sync was announced while signing in', async (_label, history) => {
    const cloud = new ChatCloud({ appId: TEST_APP_ID, clock: new ManualClock(Date.now()) });
    for (const userID of ['dave', 'erin']) cloud.ensureAccount({ userID, nick: userID });
    const { service } = serviceOverStandIn({ cloud });
    if (history.length > 0) {
      const draft = { ID: 'm1', conversationType: 'C2C', to: 'dave', type: 'TIMTextElem', payload: { text: 'hi' }, cloudCustomData: '', needReadReceipt: false, atUserList: [], clientTime: 1, random: 1, clientSequence: 1 } as const;
      cloud.send('erin', { ...draft, atUserList: [] }, null);
      cloud.deleteConversation('dave', 'C2Cerin');
    }
    const signingIn = service.login('dave', cloud.issueUserSig('dave'));
    await vi.runAllTimersAsync();
    expect(await signingIn).toBe(true);
    expect(service.conversationListSynced).toBe(true);
    await mounted({ im: { im: service, callbacks: {}, listeners: {} } as unknown as ReturnType<typeof fakeIm> });
    expect(kit!.state.conversationRows).toEqual([]);
    expect(kit!.state.conversationBootstrapActive).toBe(false);
  });

  it('shows the first conversations and hears the chat while the shell has not yet answered for the window\'s focus', async () => {
    let answerFocus: () => void = () => undefined;
    kit = homeKit({ platform: 'windows', im: fakeIm({ getConversationList: vi.fn(async () => conversationPage([conversationItem('C2Cbob')])) }) });
    const { attention } = kit.neighbours;
    attention.initMainWindowTracking.mockImplementation(() => new Promise<undefined>((resolve) => (answerFocus = () => resolve(undefined))));
    void kit.lifecycle.mount();
    await vi.runAllTimersAsync();
    expect(kit.state.conversationRows.map((row) => row.id)).toEqual(['C2Cbob']);
    expect(kit.chat.callbacks['conversationsChanged']).toEqual(expect.any(Function));
    expect(attention.refreshForegroundFromDom).not.toHaveBeenCalled();
    answerFocus();
    await vi.runAllTimersAsync();
    expect(attention.refreshForegroundFromDom).toHaveBeenCalledOnce();
  });

  it('keeps the overlay over an empty list until a sync is announced', async () => {
    const current = await mounted();
    expect(current.state.conversationBootstrapActive).toBe(true);
    current.chat.callbacks['syncCompleted']!(undefined as never);
    expect(current.state.conversationBootstrapActive).toBe(false);
  });

  it('in the browser build touches no shell and shows chats when moments are off', async () => {
    kit = homeKit({ overrides: { runtime: { isImTrial: false, momentsEnabled: false, isOfficialAccount: () => false } } });
    kit.state.activeTab = 'moments';
    const mount = kit.lifecycle.mount();
    await vi.runAllTimersAsync();
    await mount;
    expect(kit.state.activeTab).toBe('chats');
    expect(kit.shell.shell.listen).not.toHaveBeenCalled();
    expect(kit.shell.shell.invoke).not.toHaveBeenCalled();
  });

  it('restores the stored window size and saves resizes in logical pixels', async () => {
    const current = await mounted({ platform: 'windows', storage: { ui_main_window_size_: '{"width":1300,"height":900}' } });
    expect(current.shell.invokes).toContainEqual(['plugin:window|set_size', { width: 1300, height: 900 }]);
    current.shell.deliver('velm://resized', { width: 2600, height: 1700 });
    await vi.advanceTimersByTimeAsync(200);
    expect(current.storage.get('ui_main_window_size_')).toBe('{"width":1300,"height":850}');
  });

  it('serves profile changes only while signed in, passing a known gender only', async () => {
    const chat = fakeIm();
    const current = await mounted({ platform: 'windows', im: chat });
    const serve = current.shell.bridge()!;
    await serve({ nick: 'A', gender: 3 });
    expect(chat.im.updateMyProfile).toHaveBeenLastCalledWith(expect.not.objectContaining({ gender: expect.anything() }));
    chat.im.isLoggedIn = false;
    await expect(serve({ nick: 'A' })).rejects.toThrow('IM未登录，请先在主窗口完成登录');
  });

  it('applies the window behaviour announced by the settings window', async () => {
    const current = await mounted({ platform: 'windows' });
    current.shell.deliver('vk:window-behavior-updated', { closeAction: 'exit', noPrompt: 1, escCloseEnabled: false });
    expect([current.storage.get('window_close_action'), current.storage.get('window_close_no_prompt'), current.storage.get('esc_close_enabled')]).toEqual(['exit', '1', '0']);
  });
});

describe('announcements of the settings window', () => {
  type Kit = ReturnType<typeof homeKit>;
  const roads: [string, string, Record<string, unknown>, (current: Kit) => void][] = [
    ['the theme', 'vk:ui-settings-updated', { themeMode: 'dark', fontFamily: 'PingFang', menuTextEnabled: false }, (current) => {
      expect(document.documentElement.dataset['uiThemeResolved']).toBe('dark');
      expect(document.documentElement.dataset['uiFontFamily']).toBe('PingFang');
      expect(current.state.showMenuText).toBe(false);
    }],
    ['a tone', 'vk:notification-sound-settings-updated', { messageSoundKey: 'sound_3' }, (current) => {
      expect(current.neighbours.sound.applyExternalSettingsUpdate).toHaveBeenCalledWith({ messageSoundKey: 'sound_3' });
      expect(current.neighbours.sound.syncCurrentSettingsToServer).toHaveBeenCalled();
    }],
    ['the incoming-call window', 'vk:desktop-incoming-call-window-updated', { enabled: false }, (current) => {
      expect(current.neighbours.attention.setIncomingCallWindowEnabled).toHaveBeenLastCalledWith(false);
    }],
    ['the call devices', 'vk:call-device-settings-updated', { microphoneId: ' usb ', cameraId: '' }, (current) => {
      expect(current.storage.get('call_preferred_microphone_id')).toBe('usb');
      expect(current.neighbours.calls.syncPreferredDevices).toHaveBeenCalled();
    }],
  ];

  it.each(roads)('the main window applies %s, heard as a shell event', async (_setting, event, payload, check) => {
    const current = await mounted({ platform: 'windows' });
    current.shell.deliver(event, payload);
    await vi.runAllTimersAsync();
    check(current);
  });

  it.each(roads)('the browser build applies %s, heard as a page event', async (_setting, event, payload, check) => {
    const current = await mounted();
    window.dispatchEvent(new CustomEvent(event, { detail: payload }));
    await vi.runAllTimersAsync();
    check(current);
  });
});

describe('unmount', () => {
  it('removes every callback and listener that mount registered', async () => {
    const chat = fakeIm();
    const current = await mounted({ platform: 'windows', im: chat });
    current.lifecycle.unmount();
    for (const [name, callback] of Object.entries(chat.callbacks)) expect(callback, name).toBeNull();
    expect(chat.listeners['self']!.size + chat.listeners['groups']!.size).toBe(0);
    for (const event of SHELL_EVENTS) expect(current.shell.listening(event), event).toBe(false);
    expect(current.shell.bridge()).toBeNull();
    expect(current.neighbours.attention.dispose).toHaveBeenCalled();
  });
});

describe('received messages', () => {
  async function withOpen(conversationId: string) {
    const chat = fakeIm({ getConversationList: vi.fn(async () => conversationPage([conversationItem('C2Cbob'), conversationItem('C2Ccarol'), conversationItem('GROUPg')])) });
    const current = await mounted({ im: chat });
    await current.cache.openConversation(conversationId);
    await vi.runAllTimersAsync();
    chat.im.markConversationAsRead.mockClear();
    return current;
  }

  it('shows a typing start of the open peer for 6 s without caching it', async () => {
    const current = await withOpen('C2Cbob');
    const typing = chatMessage('t1', { type: 'TIMCustomElem', customData: encodeTypingStatus({ isTyping: true }) });
    current.chat.callbacks['messageReceived']!([typing] as never);
    expect(current.state.isPeerTyping).toBe(true);
    expect(current.cache.getMessageCache('C2Cbob').messages).toEqual([]);
    await vi.advanceTimersByTimeAsync(6000);
    expect(current.state.isPeerTyping).toBe(false);
  });

  it('caches, shows and marks read a message of the open conversation', async () => {
    const current = await withOpen('C2Cbob');
    current.chat.callbacks['messageReceived']!([chatMessage('m1')] as never);
    expect(current.state.currentMessages.map((message) => message.messageID)).toEqual(['m1']);
    expect(current.chat.im.markConversationAsRead).toHaveBeenCalledWith('C2Cbob');
    expect(current.chat.im.scheduleSendReadReceipts).toHaveBeenLastCalledWith(expect.anything(), 120);
  });

  it('leaves a message of the open conversation unread and signed while the window is away, and reads it once back in front', async () => {
    const current = await withOpen('C2Cbob');
    current.neighbours.attention.canUseSystemAttention = true;
    current.chat.callbacks['messageReceived']!([chatMessage('m1', { from: 'bob', isSelf: false })] as never);
    expect(current.state.currentMessages.map((message) => message.messageID)).toEqual(['m1']);
    expect(current.chat.im.markConversationAsRead).not.toHaveBeenCalled();
    expect(current.neighbours.attention.notify).toHaveBeenCalledWith([expect.objectContaining({ conversationId: 'C2Cbob' })]);

    current.state.conversationRows = current.state.conversationRows.map((row) => (row.id === 'C2Cbob' ? { ...row, unread: 1 } : row));
    current.neighbours.attention.canUseSystemAttention = false;
    current.lifecycle.refreshOnForeground();
    expect(current.chat.im.markConversationAsRead).toHaveBeenCalledWith('C2Cbob');
  });

  it('reads the open conversation when the attention centre says the window is back, with no page focus event after it', async () => {
    const current = await withOpen('C2Cbob');
    current.neighbours.attention.canUseSystemAttention = true;
    current.chat.callbacks['messageReceived']!([chatMessage('m1', { from: 'bob', isSelf: false })] as never);
    current.state.conversationRows = current.state.conversationRows.map((row) => (row.id === 'C2Cbob' ? { ...row, unread: 1 } : row));
    // The page's focus came while the window was still on its way back from the tray.
    current.lifecycle.refreshOnForeground();
    expect(current.chat.im.markConversationAsRead).not.toHaveBeenCalled();
    expect(current.chat.im.redialLostLink).not.toHaveBeenCalled();

    current.neighbours.attention.comeToFront();
    expect(current.chat.im.markConversationAsRead).toHaveBeenCalledWith('C2Cbob');
    expect(current.chat.im.scheduleSendReadReceipts).toHaveBeenCalled();
    // A link lost while the window was away is dialled at once, not after the grown back-off.
    expect(current.chat.im.redialLostLink).toHaveBeenCalledTimes(1);
  });

  it('caches but does not mark read while another tab is shown, and skips conversations never loaded', async () => {
    const current = await withOpen('C2Cbob');
    current.state.activeTab = 'contacts';
    current.chat.callbacks['messageReceived']!([chatMessage('m1'), chatMessage('x1', { conversationID: 'C2Cnever' })] as never);
    expect(current.cache.getMessageCache('C2Cbob').messages).toHaveLength(1);
    expect(current.chat.im.markConversationAsRead).not.toHaveBeenCalled();
    expect(current.state.conversationCaches.has('C2Cnever')).toBe(false);
  });

  it('marks cached messages read by the peer once and for good', async () => {
    const current = await withOpen('C2Cbob');
    current.chat.callbacks['messageReceived']!([chatMessage('own', { isSelf: true, needReadReceipt: true })] as never);
    current.chat.callbacks['messageUpdated']!([chatMessage('own', { isSelf: true, isPeerRead: true })] as never);
    current.chat.callbacks['messageUpdated']!([chatMessage('own', { isSelf: true, isPeerRead: false })] as never);
    expect(current.state.currentMessages[0]).toMatchObject({ isPeerRead: true, needReadReceipt: false });
  });
});

describe('watchers and the attention pop-up', () => {
  it('opens the group sidebar for a group and closes it for a one-to-one conversation', async () => {
    const current = await mounted();
    current.state.currentConversationId = 'GROUPg';
    await nextTick();
    expect(current.state.groupSidebarOpen).toBe(true);
    current.state.currentConversationId = 'C2Cbob';
    await nextTick();
    expect(current.state.groupSidebarOpen).toBe(false);
  });

  it('opens a pop-up conversation that is not yet a row by fetching it', async () => {
    const chat = fakeIm({ getConversation: vi.fn(async () => conversationItem('C2Cnew')), getMessageList: vi.fn(async () => okPage([])) });
    const current = await mounted({ platform: 'windows', im: chat });
    current.state.activeTab = 'contacts';
    current.shell.deliver('vk:open-notify-conversation', { conversationId: ' C2Cnew ', targetType: 'conversation' });
    await vi.runAllTimersAsync();
    expect(current.state.activeTab).toBe('chats');
    expect(current.state.currentConversationId).toBe('C2Cnew');
    expect(current.state.conversationRows.map((row) => row.id)).toContain('C2Cnew');
    expect(current.neighbours.attention.dismissMessageAttention).toHaveBeenCalledWith('C2Cnew');
  });

  it('leaves the composer, selection and dialogs of the conversation that was open', async () => {
    const current = await mounted();
    current.state.conversationRows = replaceConversationItems([], [conversationItem('C2Cbob')]);
    current.state.currentConversationId = 'C2Cbob';
    await nextTick();
    Object.assign(current.state, { draft: 'half', multiSelectMode: true, selectedMessageIds: ['m'], forwardDialogOpen: true, confirmDialogOpen: true });
    current.state.currentConversationId = 'C2Ccarol';
    await nextTick();
    expect([current.state.draft, current.state.multiSelectMode, current.state.selectedMessageIds, current.state.forwardDialogOpen, current.state.confirmDialogOpen]).toEqual(['', false, [], false, false]);
  });

  it('undoes turning online status on in the trial edition', async () => {
    const current = await mounted({ isImTrial: true });
    current.state.showOnlineStatus = true;
    await nextTick();
    expect(current.state.showOnlineStatus).toBe(false);
    expect(current.storage.get('privacy_show_online_status')).toBe('0');
  });
});
