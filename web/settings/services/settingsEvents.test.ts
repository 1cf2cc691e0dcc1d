// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { shellEventHub } from '../../test-support/shellEventHub';
import { acceptsShellEventFrom, createSettingsAnnouncer, listenSettingsEvent, SettingsEvents } from './settingsEvents';

describe('settings announcements', () => {
  it('reach this page as a DOM event and every window as a shell event, accepted only from the settings window', async () => {
    const hub = shellEventHub();
    const mainPage = new EventTarget();
    const seen = vi.fn();
    const stop = await listenSettingsEvent({ target: () => mainPage, events: hub.windowBus('main') }, SettingsEvents.privacy, seen);
    const settingsPage = new EventTarget();
    const fromSettings = createSettingsAnnouncer({ target: () => settingsPage, events: hub.windowBus('modal-settings') });
    const heardHere = vi.fn();
    settingsPage.addEventListener(SettingsEvents.privacy, (event) => heardHere((event as CustomEvent).detail));

    expect(await fromSettings.announceSettingsChange(SettingsEvents.privacy, { showReadStatus: false })).toBe(true);
    await createSettingsAnnouncer({ target: () => new EventTarget(), events: hub.windowBus('modal-about') }).announceSettingsChange(SettingsEvents.privacy, { forged: true });
    mainPage.dispatchEvent(new CustomEvent(SettingsEvents.privacy, { detail: { own: true } }));
    expect(heardHere).toHaveBeenCalledWith({ showReadStatus: false });
    expect(seen.mock.calls).toEqual([[{ showReadStatus: false }], [{ own: true }]]);

    stop();
    await new Promise((resolve) => setImmediate(resolve));
    expect(hub.listenerCount(SettingsEvents.privacy)).toBe(0);
  });

  it('a failing shell emit is ignored; the DOM event still went out', async () => {
    const page = new EventTarget();
    const heard = vi.fn();
    page.addEventListener(SettingsEvents.ui, heard);
    const announcer = createSettingsAnnouncer({ target: () => page, events: { isDesktopShell: () => true, emit: async () => Promise.reject('no event module') } });
    expect(await announcer.announceSettingsChange(SettingsEvents.ui, {})).toBe(false);
    expect(heard).toHaveBeenCalledOnce();
  });
});

describe('settings senders the main window accepts', () => {
  it.each([
    [SettingsEvents.privacy, 'modal-settings', true],
    [SettingsEvents.privacy, 'modal-about', false],
    [SettingsEvents.windowBehavior, 'modal-profile-edit', false],
    [SettingsEvents.callDeviceCatalogRefresh, '', false],
    [SettingsEvents.callDeviceCatalog, 'main', true],
    ['vk:user-profile-updated', 'modal-avatar-picker', true],
    ['vk:user-profile-updated', 'modal-profile-edit', true],
    ['vk:user-profile-updated', 'modal-settings', false],
    ['vk:user-profile-updated', 'message-attention-popup', false],
  ])('%s from "%s": %s', (event, source, accepted) => {
    expect(acceptsShellEventFrom(event, source)).toBe(accepted);
  });
});
