import { describe, expect, it, vi } from 'vitest';
import { chatMessage, conversationItem, conversationPage, fakeIm, homeKit, homeKitsOnFakeTimers } from '../../test-support/homeKit';
import { allowsGroupCreation, birthdayLabel, genderLabel, profileCardFromUserInfo, sexCodeLabel } from '../sideNav/ownProfileCard';
import { readPrivacySettings } from '../../settings/privacy/privacySettings';
import { contactRefreshDelay, contactRefreshScopes } from './useHomeSettings';
import { lockDialogUser } from '../sideNav/sideNavRules';

let kit: ReturnType<typeof homeKit> | null = null;

homeKitsOnFakeTimers();

describe('announced settings', () => {
  it.each([
    [{ friendAllowType: 5 }, 'privacy_friend_allow_type', '1'],
    [{ friendAllowType: 2 }, 'privacy_friend_allow_type', '2'],
    [{ momentsVisibleDays: 14 }, 'privacy_moments_visible_days', '0'],
    [{ momentsVisibleDays: 30 }, 'privacy_moments_visible_days', '30'],
    [{ showSelfAvatarInChat: false }, 'privacy_show_self_avatar', '0'],
    [{ showCareShortcut: true }, 'privacy_show_care_shortcut', '1'],
    [{ showReadStatus: 'yes' }, 'privacy_show_read_status', null],
  ])('privacy %o stores %s = %s', (payload, key, stored) => {
    kit = homeKit();
    kit.settings.applyPrivacySettingsUpdate(payload);
    expect(kit.storage.get(key)).toBe(stored);
  });

  it.each([
    ['', 1],
    ['   ', 1],
    [' 0 ', 0],
    ['2', 2],
    ['5', 1],
    ['0x', 1],
  ])('a stored friend-adding rule %j reads as %s in the main and the settings window', (stored, rule) => {
    kit = homeKit({ storage: { privacy_friend_allow_type: stored } });
    kit.settings.readPrivacySettings();
    expect(kit.state.friendAllowType).toBe(rule);
    expect(readPrivacySettings(kit.storage).friendAllowType).toBe(rule);
  });

  it('keeps read and online status off in the trial edition', () => {
    kit = homeKit({ isImTrial: true });
    kit.settings.applyPrivacySettingsUpdate({ showReadStatus: true, showOnlineStatus: true });
    expect([kit.state.showReadStatus, kit.state.showOnlineStatus]).toEqual([false, false]);
    expect([kit.storage.get('privacy_show_read_status'), kit.storage.get('privacy_show_online_status')]).toEqual(['0', '0']);
  });

  it.each([
    [{ sendShortcut: ' Ctrl+Enter ' }, 'Enter', 'Ctrl+Enter'],
    [{ sendShortcut: 'Shift+Enter' }, 'Ctrl+Enter', 'Ctrl+Enter'],
    [null, 'Enter', 'Enter'],
  ])('shortcut %o with %s stored gives %s', (payload, stored, expected) => {
    kit = homeKit({ storage: { message_send_shortcut: stored } });
    kit.state.sendShortcut = 'Enter';
    kit.settings.applyShortcutUpdate(payload);
    expect(kit.state.sendShortcut).toBe(expected);
  });

  it('stores a font scale with two decimals and ignores unknown fonts', () => {
    kit = homeKit({ storage: { ui_font_family: 'PingFang' } });
    kit.settings.applyUiSettingsUpdate({ fontScale: 1.1, fontFamily: 'Comic', menuTextEnabled: false });
    expect([kit.storage.get('ui_font_scale'), kit.storage.get('ui_font_family'), kit.state.showMenuText]).toEqual(['1.10', 'PingFang', false]);
  });

  it('removes a device choice that the announcement leaves out, and always syncs the call devices', () => {
    kit = homeKit({ storage: { call_preferred_microphone_id: 'old-mic', call_preferred_camera_id: 'old-cam' } });
    kit.settings.handleCallDeviceSettingsUpdate({ microphoneId: ' mic ' });
    expect([kit.storage.get('call_preferred_microphone_id'), kit.storage.get('call_preferred_camera_id')]).toEqual(['mic', null]);
    kit.settings.handleCallDeviceSettingsUpdate({});
    expect(kit.storage.get('call_preferred_microphone_id')).toBeNull();
    expect(kit.neighbours.calls.syncPreferredDevices).toHaveBeenCalledTimes(2);
  });

  it('turns the incoming-call window off only for an explicit false', () => {
    kit = homeKit();
    for (const payload of [{ enabled: false }, {}, undefined]) kit.settings.handleIncomingCallWindowUpdate(payload);
    expect(kit.neighbours.attention.setIncomingCallWindowEnabled.mock.calls).toEqual([[false], [true], [true]]);
  });
});

describe('profile card', () => {
  it.each([
    ['Gender_Type_Female', '女'],
    ['male', '男'],
    ['2', '女'],
    ['3x', '未知'],
    ['', '未知'],
  ])('gender %s is %s', (value, label) => expect(genderLabel(value)).toBe(label));

  it.each([
    ['0', '男'],
    ['1', '女'],
    ['2', '未知'],
    ['female', '女'],
  ])('sex code %s is %s', (value, label) => expect(sexCodeLabel(value)).toBe(label));

  it.each([
    ['19900102', '1990-01-02'],
    ['1990-01-02T08:00:00Z', '1990-01-02'],
    ['1990-01-02 08:00', '1990-01-02'],
    [' 春天 ', '春天'],
    ['', '未知'],
    // The chat profile keeps "no birthday" as 0.
    [0, '未知'],
    [' 0 ', '未知'],
  ])('birthday %s is shown as %s', (value, label) => expect(birthdayLabel(value)).toBe(label));

  it('reads the business user info by its first usable key', () => {
    const card = profileCardFromUserInfo({ name: ' ', nickname: 'Alice', username: 10001, gender: 'none', sex: '1', birthday: '19900102', avatar_url: 'https://a/x.png' });
    expect(card).toEqual({ profileName: 'Alice', profileUsername: '10001', profileGender: '女', profileBirthday: '1990-01-02', profileAvatar: 'https://a/x.png' });
  });

  it.each([
    [{ allowCreateGroup: '0' }, true],
    [{ allowCreateGroup: 0 }, true],
    [{ allowCreateGroup: '1' }, false],
    [{ allow_create_group: ' 0 ' }, true],
    [{}, false],
    [null, false],
  ])('group creation for %o: %s', (info, allowed) => expect(allowsGroupCreation(info)).toBe(allowed));

  it('stores the user info of an announcement for what reads it later, and shows the stored one when an announcement carries none', async () => {
    kit = homeKit({ storage: { user_info_cache: JSON.stringify({ nickname: 'Stored', allowCreateGroup: '0' }) } });
    kit.settings.applyUserProfileUpdate(undefined);
    expect([kit.state.profileName, kit.state.canCreateGroup]).toEqual(['Stored', true]);
    kit.settings.applyUserProfileUpdate({ nickname: 'Fresh', avatar: 'https://a/fresh.png', allowCreateGroup: '1' });
    expect([kit.state.profileName, kit.state.canCreateGroup]).toEqual(['Fresh', false]);
    expect(lockDialogUser(kit.ctx.storage.get('user_info_cache'))).toMatchObject({ name: 'Fresh', avatar: 'https://a/fresh.png' });
    kit.settings.applyUserProfileUpdate(undefined);
    expect([kit.state.profileName, kit.state.canCreateGroup]).toEqual(['Fresh', false]);
  });

  it('shows the saved record whole after an own save: a signature, location and cover emptied there go from the card', async () => {
    kit = homeKit({ storage: { user_info_cache: JSON.stringify({ nickname: 'Alice', bio: '旧签名', city: '杭州', profileCardCover: 'https://a/cover.png' }) } });
    kit.settings.resetProfileCard();
    expect([kit.state.profileSignature, kit.state.profileLocation, kit.state.profileCover]).toEqual(['旧签名', '杭州', 'https://a/cover.png']);
    kit.settings.applyUserProfileUpdate({ nickname: 'Alice', bio: '', city: '', province: '', profileCardCover: '' });
    expect([kit.state.profileName, kit.state.profileSignature, kit.state.profileLocation, kit.state.profileCover]).toEqual(['Alice', '', '未知', '']);
  });

  it('takes present chat profile values only', async () => {
    kit = homeKit({ im: fakeIm({ getMyProfile: vi.fn(async () => ({ userId: 'a', nick: 'Chat', avatar: '', gender: 2, signature: '', birthday: '', location: 'Hangzhou' })) }) });
    kit.state.profileAvatar = 'https://a/keep.png';
    await kit.settings.loadProfileFromChat();
    expect([kit.state.profileName, kit.state.profileAvatar, kit.state.profileGender, kit.state.profileLocation, kit.state.profileBirthday]).toEqual([
      'Chat',
      'https://a/keep.png',
      '女',
      'Hangzhou',
      '未知',
    ]);
  });

  it('puts the own new name on loaded own messages and the member patches', () => {
    kit = homeKit({ storage: { im_user_id: 'alice' } });
    kit.cache.setMessageCache('C2Cbob', { messages: [chatMessage('m1', { from: 'alice', nick: 'old' }), chatMessage('m2', { nick: 'Bob' })], nextCursor: '', finished: true, initialized: true, sdkSynced: true });
    const untouched = kit.cache.getMessageCache('C2Cbob').messages[1];
    kit.state.profileName = 'Alice 2';
    kit.settings.propagateSelfProfile();
    const [own, other] = kit.cache.getMessageCache('C2Cbob').messages;
    expect(own?.nick).toBe('Alice 2');
    expect(other).toBe(untouched);
    expect(kit.state.memberProfilePatches['alice']).toEqual({ nick: 'Alice 2', avatar: '' });
  });
});

describe('contact refresh requests', () => {
  it.each([
    [{ scopes: ['friends', 'nope'] }, ['friends']],
    [{ scopes: ['nope'] }, ['applications', 'friends', 'blocks', 'groups', 'care', 'conversations', 'online-status', 'total-unread']],
    [{}, ['applications', 'friends', 'blocks', 'groups', 'care', 'conversations', 'online-status', 'total-unread']],
  ])('scopes of %o', (request, scopes) => expect([...contactRefreshScopes(request)]).toEqual(scopes));

  it.each([
    [{ delayMs: 10 }, 40],
    [{ delayMs: 250.9 }, 250],
    [{ delayMs: 'soon' }, 120],
  ])('delay of %o is %s ms', (request, delay) => expect(contactRefreshDelay(request)).toBe(delay));

  it('waits 40 ms for applications but at least 120 ms for friends, blacklist and groups', async () => {
    const chat = fakeIm();
    kit = homeKit({ im: chat });
    kit.settings.handleContactRefreshRequest({ scopes: ['applications', 'friends', 'blocks', 'groups'], delayMs: 10 });
    await vi.advanceTimersByTimeAsync(40);
    expect(chat.im.getFriendApplications).toHaveBeenCalledTimes(1);
    expect(chat.im.getFriendList).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(80);
    expect(chat.im.getFriendList).toHaveBeenCalledTimes(1);
    expect(chat.im.getBlacklistUserIds).toHaveBeenCalledTimes(1);
    expect(chat.im.getGroupList).toHaveBeenCalledTimes(1);
  });

  it('reloads the total unread count only when friends are not also named', async () => {
    const chat = fakeIm({ getConversationList: vi.fn(async () => conversationPage([conversationItem('C2Cbob')])) });
    kit = homeKit({ im: chat });
    kit.settings.handleContactRefreshRequest({ scopes: ['friends', 'total-unread'] });
    await vi.advanceTimersByTimeAsync(500);
    expect(chat.im.getTotalUnreadCount).not.toHaveBeenCalled();
    kit.settings.handleContactRefreshRequest({ scopes: ['total-unread'] });
    await vi.advanceTimersByTimeAsync(120);
    expect(chat.im.getTotalUnreadCount).toHaveBeenCalledTimes(1);
  });
});

describe('the user info asked for at mount', () => {
  it('answering after the session ended is not stored for the next account, nor shown', async () => {
    let answer: (info: Record<string, unknown>) => void = () => undefined;
    kit = homeKit({ overrides: { getUserInfo: () => new Promise((resolve) => (answer = resolve)) } });
    const refreshing = kit.settings.refreshUserInfo();
    kit.resetSessionState();
    kit.storage.remove('user_info_cache');
    answer({ nickname: 'Alice', phonenumber: '13800000001', allowCreateGroup: '0' });
    await refreshing;
    expect(kit.storage.get('user_info_cache')).toBeNull();
    expect(kit.state.canCreateGroup).toBe(false);
  });
});
