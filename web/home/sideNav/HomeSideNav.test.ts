import { mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import HomeSideNav from './HomeSideNav.vue';
import { countMark, lockDialogUser, profileCardCoverUrl, profileCardName, profileCardTags, sideNavInitial, sideNavPopupOptions } from './sideNavRules';

const platform = vi.hoisted(() => ({ kind: 'web' as 'web' | 'windows' | 'macos' }));
const popups = vi.hoisted(() => ({ open: vi.fn(async (_options: unknown) => undefined) }));
vi.mock('../../shell/platform/platform', async (original) => ({ ...(await original<object>()), detectPlatform: () => platform.kind }));
vi.mock('../../shell/windows/popupWindows', () => ({ openPopupWindow: popups.open }));

const PROFILE = {
  activeTab: 'chats',
  totalUnread: 0,
  momentsUnread: false,
  showMomentsTab: true,
  showMenuText: true,
  profileName: 'Alice',
  profileAvatar: '',
  profileUsername: 'alice',
  profilePrettyId: '',
  profileGender: '未知',
  profileLocation: '未知',
  profileBirthday: '未知',
  profileSignature: '',
  profileCover: '',
};

let wrapper: VueWrapper | null = null;
function sideNav(props: Partial<typeof PROFILE> & { contactsBadge?: number } = {}) {
  wrapper = mount(HomeSideNav, { props: { ...PROFILE, ...props }, attachTo: document.body });
  return wrapper;
}

afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  platform.kind = 'web';
  popups.open.mockClear();
});

describe('side bar rules', () => {
  it.each([
    [0, ''],
    [-3, ''],
    [Number.NaN, ''],
    [undefined, ''],
    [1, '1'],
    [99, '99'],
    [100, '99+'],
  ])('count %j is marked %j', (count, mark) => {
    expect(countMark(count)).toBe(mark);
  });

  it('an empty or blank name shows the initial VK; only an empty name shows the default card name', () => {
    expect([sideNavInitial(''), sideNavInitial('   '), sideNavInitial('alice')]).toEqual(['VK', 'VK', 'A']);
    expect([profileCardName(''), profileCardName('   ')]).toEqual(['Velm User', '   ']);
  });

  it('seeds the placeholder cover with a hash of the account, never the account itself', () => {
    const cover = profileCardCoverUrl('', 'alice', 'https://pics.test/');
    expect(cover).toMatch(/^https:\/\/pics\.test\/1200\/800\?seed=[0-9a-f]{24}$/);
    expect(cover).not.toContain('alice');
    expect(profileCardCoverUrl('', 'alice', 'https://pics.test')).toBe(cover);
    expect(profileCardCoverUrl('', '  ', 'https://pics.test')).toBe('https://pics.test/1200/800?seed=default');
    expect(profileCardCoverUrl(' https://own/cover.png ', 'alice', 'https://pics.test')).toBe('https://own/cover.png');
    expect(profileCardCoverUrl('', 'alice', '')).toBe('');
  });

  it('shows a tag only for a known location or birthday', () => {
    expect(profileCardTags('未知', '未知')).toEqual([]);
    expect(profileCardTags('杭州', '未知')).toEqual([{ kind: 'location', text: '杭州' }]);
    expect(profileCardTags('', '2000-01-02').map((tag) => tag.kind)).toEqual(['birthday']);
  });

  it('reads the lock dialog user from the cached user info, with defaults for a missing or broken entry', () => {
    expect(lockDialogUser(JSON.stringify({ name: '  ', nickname: 'Ally', avatar: 7, avatarUrl: 'https://a/x.png' }))).toEqual({ name: 'Ally', avatar: 'https://a/x.png', initial: 'A' });
    expect(lockDialogUser('{broken')).toEqual({ name: 'Velm User', avatar: '', initial: 'V' });
    expect(lockDialogUser(null).name).toBe('Velm User');
  });

  it('opens the profile windows undecorated on Windows, with the surface colour and without resizing', () => {
    expect(sideNavPopupOptions('profile-edit', 'windows', '#101010')).toMatchObject({ label: 'modal-profile-edit', url: '/?profileEditPopup=1', width: 860, height: 720, minWidth: 760, minHeight: 640, resizable: false, decorations: false, backgroundColor: '#101010' });
    expect(sideNavPopupOptions('settings', 'macos', '#fff')).toMatchObject({ label: 'modal-settings', resizable: true, decorations: true, titleBarStyle: 'Overlay', hiddenTitle: true });
    expect(sideNavPopupOptions('settings', 'windows', '#fff')).not.toHaveProperty('backgroundColor');
  });
});

describe('the side bar', () => {
  it('marks counts, hides the moments button when it is not offered, and jumps to unread on a double click in chats', async () => {
    const nav = sideNav({ totalUnread: 120, contactsBadge: 3, showMomentsTab: false, momentsUnread: true });
    expect(nav.find('[data-tab="chats"] .side-nav-mark').text()).toBe('99+');
    expect(nav.find('[data-tab="contacts"] .side-nav-mark').text()).toBe('3');
    expect(nav.find('[data-tab="moments"]').exists()).toBe(false);
    expect(nav.find('.side-nav-dot').exists()).toBe(false);
    await nav.find('[data-tab="chats"]').trigger('dblclick');
    await nav.find('[data-tab="favorites"]').trigger('click');
    expect(nav.emitted('jump-unread')).toHaveLength(1);
    expect(nav.emitted('switch-tab')).toEqual([['favorites']]);
  });

  it('in the browser build offers no update check and sends settings, about and profile requests as events', async () => {
    const nav = sideNav();
    await nav.find('[data-tab="more"]').trigger('click');
    expect(nav.find('.side-nav-menu').text()).not.toContain('检查更新');
    await nav.findAll('.side-nav-menu button').find((button) => button.text() === '设置')!.trigger('click');
    expect(nav.find('.side-nav-menu').exists()).toBe(false);
    expect(nav.emitted('switch-tab')).toEqual([['settings']]);
    await nav.find('.side-nav-avatar').trigger('click');
    await nav.find('.profile-card-button.primary').trigger('click');
    expect(nav.emitted('open-profile-edit')).toHaveLength(1);
    expect(popups.open).not.toHaveBeenCalled();
  });

  it('on the desktop opens the popup windows itself', async () => {
    platform.kind = 'windows';
    const nav = sideNav();
    await nav.find('[data-tab="more"]').trigger('click');
    expect(nav.find('.side-nav-menu').text()).toContain('检查更新');
    await nav.findAll('.side-nav-menu button').find((button) => button.text() === '关于')!.trigger('click');
    await nav.find('.side-nav-avatar').trigger('click');
    await nav.findAll('.profile-card-button')[1]!.trigger('click');
    expect(popups.open.mock.calls.map(([options]) => (options as { label: string }).label)).toEqual(['modal-about', 'modal-avatar-picker']);
    expect(nav.emitted('open-about')).toBeUndefined();
  });

  it('closes the card and the menu on clicks outside each, not on clicks inside', async () => {
    const nav = sideNav();
    const click = (selector: string) => (nav.find(selector).element as HTMLElement).click();
    click('[data-tab="more"]');
    await nav.vm.$nextTick();
    click('.side-nav-avatar');
    await nav.vm.$nextTick();
    expect([nav.find('.side-nav-menu').exists(), nav.find('.profile-card').exists()]).toEqual([false, true]);
    click('.profile-card-signature');
    await nav.vm.$nextTick();
    expect(nav.find('.profile-card').exists()).toBe(true);
    click('[data-tab="more"]');
    await nav.vm.$nextTick();
    expect([nav.find('.side-nav-menu').exists(), nav.find('.profile-card').exists()]).toEqual([true, false]);
  });

  it('refuses a blank lock password, sends the trimmed request and marks the Escape it used', async () => {
    const nav = sideNav();
    const openLock = async () => {
      await nav.find('[data-tab="more"]').trigger('click');
      await nav.findAll('.side-nav-menu button').find((button) => button.text() === '锁定屏幕')!.trigger('click');
    };
    await openLock();
    await nav.find('input[type="password"]').setValue('   ');
    await nav.find('.lock-modal-actions .home-dialog-button.primary').trigger('click');
    expect(nav.find('.lock-modal-error').text()).toBe('请输入锁屏密码');
    expect(nav.emitted('lock-screen')).toBeUndefined();
    const escape = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });
    window.dispatchEvent(escape);
    await nav.vm.$nextTick();
    expect(escape.defaultPrevented).toBe(true);
    expect(nav.find('.lock-modal-mask').exists()).toBe(false);
    await openLock();
    expect((nav.find('input[type="password"]').element as HTMLInputElement).value).toBe('');
    await nav.find('input[type="password"]').setValue(' secret ');
    await nav.find('input[type="text"]').setValue('   ');
    await nav.find('input[type="text"]').trigger('keydown', { key: 'Enter' });
    expect(nav.emitted('lock-screen')).toEqual([[{ password: 'secret', hint: '' }]]);
    expect(nav.find('.lock-modal-mask').exists()).toBe(false);
  });

  it('keeps the lock dialog open and says so when the page cannot hash a lock password', async () => {
    vi.stubGlobal('crypto', { getRandomValues: (bytes: Uint8Array) => bytes });
    try {
      const nav = sideNav();
      await nav.find('[data-tab="more"]').trigger('click');
      await nav.findAll('.side-nav-menu button').find((button) => button.text() === '锁定屏幕')!.trigger('click');
      await nav.find('input[type="password"]').setValue('secret');
      await nav.find('.lock-modal-actions .home-dialog-button.primary').trigger('click');
      expect(nav.emitted('lock-screen')).toBeUndefined();
      expect(nav.find('.lock-modal-mask').exists()).toBe(true);
      expect(nav.find('.lock-modal-error').text()).toBe('当前页面无法加密锁屏密码，未能锁屏');
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
