// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { StorageKeys } from '../../shell/storage/storageKeys';
import { browserStorage } from '../../test-support/memoryStorage';
import { SettingsEvents } from '../services/settingsEvents';
import { readWindowBehavior, sendShortcutOptions, usesCommandKey, useShortcutSettings } from './useShortcutSettings';

describe('shortcut and window behaviour settings', () => {
  it.each([
    [{}, { closeAction: 'minimize', noPrompt: false, escCloseEnabled: true }],
    [{ [StorageKeys.windowCloseAction]: 'EXIT', [StorageKeys.escCloseEnabled]: '0' }, { closeAction: 'minimize', escCloseEnabled: false }],
    [{ [StorageKeys.windowCloseAction]: ' exit ', [StorageKeys.windowCloseNoPrompt]: '1' }, { closeAction: 'exit', noPrompt: true }],
  ])('reads %o', (stored, expected) => {
    const storage = browserStorage();
    for (const [key, value] of Object.entries(stored)) storage.set(key, value);
    expect(readWindowBehavior(storage)).toMatchObject(expected);
  });

  it('a send shortcut change is stored, handed to the host and announced; the same one only closes', () => {
    const storage = browserStorage();
    const announce = vi.fn(async () => undefined);
    const onShortcutChange = vi.fn();
    const shortcuts = useShortcutSettings({ storage, windows: true, announce, emitToAll: vi.fn(), onShortcutChange });
    shortcuts.chooseSendShortcut('Ctrl+Enter');
    shortcuts.chooseSendShortcut('Ctrl+Enter');
    expect(storage.get(StorageKeys.messageSendShortcut)).toBe('Ctrl+Enter');
    expect(onShortcutChange).toHaveBeenCalledOnce();
    expect(announce).toHaveBeenCalledWith(SettingsEvents.shortcut, { sendShortcut: 'Ctrl+Enter' });
  });

  it('window behaviour goes to the other windows as a shell event only, and only on Windows', () => {
    const announce = vi.fn(async () => undefined);
    const emitToAll = vi.fn(async () => true);
    const storage = browserStorage();
    useShortcutSettings({ storage, windows: true, announce, emitToAll, onShortcutChange: vi.fn() }).changeWindowBehavior({ closeAction: 'exit' });
    expect(emitToAll).toHaveBeenCalledWith(SettingsEvents.windowBehavior, { closeAction: 'exit', noPrompt: false, escCloseEnabled: true });
    expect(storage.get(StorageKeys.escCloseEnabled)).toBe('1');
    expect(announce).not.toHaveBeenCalled();
    const elsewhere = vi.fn(async () => true);
    useShortcutSettings({ storage: browserStorage(), windows: false, announce, emitToAll: elsewhere, onShortcutChange: vi.fn() }).changeWindowBehavior({ closeAction: 'exit' });
    expect(elsewhere).not.toHaveBeenCalled();
  });

  it.each([
    { platform: 'macos', nav: undefined, label: '⌘ + Enter' },
    { platform: 'web', nav: { platform: 'MacIntel' }, label: '⌘ + Enter' },
    { platform: 'web', nav: { platform: '', userAgent: 'Mozilla/5.0 (iPad; CPU OS 17_0)' }, label: '⌘ + Enter' },
    { platform: 'windows', nav: { platform: 'MacIntel' }, label: 'Ctrl + Enter' },
  ])('Ctrl+Enter reads $label on $platform', ({ platform, nav, label }) => {
    expect(sendShortcutOptions(usesCommandKey(platform, nav))[1]?.label).toBe(label);
  });
});
