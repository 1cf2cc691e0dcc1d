import { afterEach, describe, expect, it } from 'vitest';
import { homeKit } from '../../test-support/homeKit';
import { useHomeTabs } from './useHomeTabs';

let kit: ReturnType<typeof homeKit> | null = null;
afterEach(() => {
  kit?.dispose();
  kit = null;
  document.body.innerHTML = '';
});

function tabsKit(platform: 'web' | 'windows' = 'web') {
  kit = homeKit({ platform });
  return { current: kit, tabs: useHomeTabs(kit.ctx) };
}

const escape = () => new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });

describe('tab switching', () => {
  it('refreshes the moments mark on every switch and asks for a contact reload on each switch to contacts', () => {
    const { current, tabs } = tabsKit();
    tabs.switchTab('contacts');
    tabs.switchTab('contacts');
    expect(current.state.activeTab).toBe('contacts');
    expect(current.contactRefreshes).toEqual([
      { scopes: ['applications', 'friends', 'blocks', 'groups'], delayMs: 80, reason: 'open-contacts' },
      { scopes: ['applications', 'friends', 'blocks', 'groups'], delayMs: 80, reason: 'open-contacts' },
    ]);
    expect(current.neighbours.moments.refresh).toHaveBeenCalledTimes(2);
  });

  it('with moments not offered: the moments tab does nothing and other switches clear the mark', () => {
    const { current, tabs } = tabsKit();
    current.state.showMomentsTab = false;
    tabs.switchTab('moments');
    expect(current.state.activeTab).toBe('chats');
    expect(current.neighbours.moments.clear).not.toHaveBeenCalled();
    tabs.switchTab('emoji');
    expect(current.neighbours.moments.clear).toHaveBeenCalledTimes(1);
    expect(current.neighbours.moments.refresh).not.toHaveBeenCalled();
  });

  it('opens a contact panel without a reload', () => {
    const { current, tabs } = tabsKit();
    tabs.openContactPanel('blacklist');
    expect(current.state).toMatchObject({ activeTab: 'contacts', activeContactPanel: 'blacklist' });
    expect(current.contactRefreshes).toEqual([]);
  });

  it('a mini-program card opens its tab through the tab switch; an event without an item is ignored', () => {
    const { current } = tabsKit();
    current.lifecycle.openMiniProgram({});
    expect(current.state.activeTab).toBe('chats');
    current.lifecycle.openMiniProgram({ item: { id: 'weather' } });
    const first = current.state.miniProgramOpenRequest;
    current.lifecycle.openMiniProgram({ item: { id: 'weather' } });
    expect(current.state.activeTab).toBe('mini-programs');
    expect(current.state.miniProgramOpenRequest).not.toBe(first);
    expect(current.neighbours.moments.refresh).toHaveBeenCalledTimes(2);
  });

  it('marks moments unread while offered and the summary counts something', () => {
    const { current, tabs } = tabsKit();
    current.neighbours.moments.summary.value = { ...current.neighbours.moments.summary.value, unreadNoticeCount: 2 };
    expect(tabs.momentsUnread.value).toBe(true);
    current.state.showMomentsTab = false;
    expect(tabs.momentsUnread.value).toBe(false);
  });
});

describe('in-page modals of the browser build', () => {
  it('settings opens over the current tab, and one Escape closes one modal, profile modals first', () => {
    const { current, tabs } = tabsKit();
    tabs.switchTab('settings');
    tabs.openWebAbout();
    tabs.openWebProfileEdit();
    tabs.openWebAvatarPicker();
    expect(current.state).toMatchObject({ activeTab: 'chats', webSettingsOpen: true, webAboutOpen: true, webProfileEditOpen: false, webAvatarPickerOpen: true });
    const first = escape();
    tabs.handleWebEscape(first);
    expect(first.defaultPrevented).toBe(true);
    expect(current.state).toMatchObject({ webAvatarPickerOpen: false, webSettingsOpen: true, webAboutOpen: true });
    tabs.handleWebEscape(escape());
    expect(current.state).toMatchObject({ webSettingsOpen: false, webAboutOpen: true });
  });

  it('leaves Escape to the image-crop dialog while it is open', () => {
    const { current, tabs } = tabsKit();
    tabs.openWebAbout();
    document.body.innerHTML = '<div class="crop-mask"></div>';
    tabs.handleWebEscape(escape());
    expect(current.state.webAboutOpen).toBe(true);
  });

  it('opens nothing in the page on the desktop', () => {
    const { current, tabs } = tabsKit('windows');
    tabs.switchTab('settings');
    tabs.openWebAbout();
    tabs.openWebProfileEdit();
    expect(current.state).toMatchObject({ webSettingsOpen: false, webAboutOpen: false, webProfileEditOpen: false });
  });
});
