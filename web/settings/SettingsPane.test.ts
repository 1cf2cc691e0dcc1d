import { flushPromises, mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import type { PlatformKind } from '../shell/platform/platform';
import SettingsPane from './SettingsPane.vue';
import { SettingsEvents } from './services/settingsEvents';
import { SETTINGS_SERVICES } from './services/settingsServices';
import { fakeSettingsServices } from './services/settingsTestServices';

async function mountPane(platform: PlatformKind, props: Record<string, boolean> = {}) {
  const fake = fakeSettingsServices(platform);
  const wrapper = mount(SettingsPane, { props, global: { provide: { [SETTINGS_SERVICES as symbol]: fake.services } }, attachTo: document.body });
  await flushPromises();
  return { wrapper, ...fake };
}

const menu = (wrapper: Awaited<ReturnType<typeof mountPane>>['wrapper']) => wrapper.findAll('.pane-frame-menu-item').map((item) => item.text());

describe('SettingsPane', () => {
  it('the browser build lists four sections, no window controls, and hands close to its host', async () => {
    const { wrapper } = await mountPane('web', { webModal: true });
    expect(menu(wrapper)).toEqual(['通用设置', '消息通知', '快捷键', '个性主题NEW']);
    expect(wrapper.find('.desktop-window-controls').exists()).toBe(false);
    await wrapper.find('.pane-frame-close').trigger('click');
    expect(wrapper.emitted('close')).toHaveLength(1);
    wrapper.unmount();
  });

  it('its own Windows window has the window controls and closes itself', async () => {
    const { wrapper, services } = await mountPane('windows', { popupMode: true });
    expect(menu(wrapper)).toEqual(['通用设置', '消息通知', '快捷键', '存储管理', '个性主题NEW']);
    await wrapper.find('[aria-label="minimize"]').trigger('click');
    await wrapper.find('[aria-label="close"]').trigger('click');
    await flushPromises();
    expect(services.window.minimize).toHaveBeenCalledOnce();
    expect(services.window.close).toHaveBeenCalledOnce();
    expect(wrapper.emitted('close')).toBeUndefined();
    wrapper.unmount();
  });

  it('its own window moves by a press on the left bar, the header or the content, never on a control', async () => {
    const { wrapper, services } = await mountPane('windows', { popupMode: true });
    for (const region of ['.pane-frame-site', '.pane-frame-header h2', '.settings-row-title']) await wrapper.find(region).trigger('mousedown', { button: 0 });
    expect(services.window.startDragging).toHaveBeenCalledTimes(3);
    for (const control of ['.pane-frame-menu-item', '[aria-label="minimize"]', '.settings-dropdown-trigger']) await wrapper.find(control).trigger('mousedown', { button: 0 });
    await wrapper.find('.pane-frame-header h2').trigger('mousedown', { button: 2 });
    expect(services.window.startDragging).toHaveBeenCalledTimes(3);
    wrapper.unmount();

    const modal = await mountPane('web', { webModal: true });
    await modal.wrapper.find('.pane-frame-header h2').trigger('mousedown', { button: 0 });
    expect(modal.services.window.startDragging).not.toHaveBeenCalled();
    modal.wrapper.unmount();
  });

  it('a window that cannot close itself hands close to its host', async () => {
    const { wrapper, services } = await mountPane('windows', { popupMode: true });
    services.window.close = async () => Promise.reject('not allowed');
    await wrapper.find('[aria-label="close"]').trigger('click');
    await flushPromises();
    expect(wrapper.emitted('close')).toHaveLength(1);
    wrapper.unmount();
  });

  it('one dropdown is open at a time, and a press outside or Escape closes it', async () => {
    const { wrapper, announced } = await mountPane('windows', { popupMode: true });
    const triggers = wrapper.findAll('.settings-dropdown-trigger');
    await triggers[0]!.trigger('click');
    await triggers[2]!.trigger('click');
    expect(wrapper.findAll('.settings-dropdown-menu')).toHaveLength(1);
    document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    await flushPromises();
    expect(wrapper.findAll('.settings-dropdown-menu')).toHaveLength(0);
    // The host closes the modal on an Escape that reaches it; one that closed a dropdown does not.
    const escapesReachingHost: KeyboardEvent[] = [];
    const host = (event: KeyboardEvent) => escapesReachingHost.push(event);
    window.addEventListener('keydown', host);
    await triggers[1]!.trigger('click');
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await flushPromises();
    expect(wrapper.findAll('.settings-dropdown-menu')).toHaveLength(0);
    expect(escapesReachingHost).toHaveLength(0);
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(escapesReachingHost).toHaveLength(1);
    window.removeEventListener('keydown', host);
    await triggers[0]!.trigger('click');
    await wrapper.findAll('.settings-dropdown-item')[1]!.trigger('click');
    await flushPromises();
    expect(announced.map((entry) => entry.name)).toContain(SettingsEvents.privacy);
    expect(wrapper.find('.settings-dropdown-trigger').text()).toBe('允许任何人');
    wrapper.unmount();
  });

  it.each<[PlatformKind, string[]]>([
    ['windows', ['privacy-permissions', 'permission-reset', 'devices']],
    ['web', ['notification-permission', 'devices']],
  ])('the notification section on %s shows the groups of its platform', async (platform, groups) => {
    const { wrapper } = await mountPane(platform, { popupMode: platform !== 'web' });
    await wrapper.find('[data-section-key="notification"]').trigger('click');
    await flushPromises();
    expect(wrapper.findAll('[data-group]').map((group) => group.attributes('data-group'))).toEqual(groups);
    expect(wrapper.find('.pane-frame-header h2').text()).toBe('消息通知');
    wrapper.unmount();
  });
});
