// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { browserStorage } from '../../test-support/standIn';
import { StorageKeys } from '../storage/storageKeys';
import { readUiSettings, saveUiSettings, type UiSettings } from './uiSettings';

function stored(entries: Record<string, string>) {
  const storage = browserStorage();
  for (const [key, value] of Object.entries(entries)) storage.set(key, value);
  return storage;
}

const DEFAULTS: UiSettings = {
  blurEnabled: true,
  shadowEnabled: true,
  menuTextEnabled: true,
  fontFamily: 'Default',
  fontScale: 1,
  themeMode: 'system',
  lightThemeId: 'default',
};

describe('readUiSettings', () => {
  it('reads the defaults from an empty store', () => {
    expect(readUiSettings(stored({}))).toEqual(DEFAULTS);
  });

  it.each([
    { stored: '2', scale: 1.3 },
    { stored: '0.5', scale: 0.85 },
    { stored: 'abc', scale: 1 },
    { stored: '', scale: 1 },
    { stored: '1.1abc', scale: 1.1 },
    { stored: ' 1.05', scale: 1.05 },
  ])('reads the scale "$stored" as $scale', ({ stored: text, scale }) => {
    expect(readUiSettings(stored({ [StorageKeys.uiFontScale]: text })).fontScale).toBe(scale);
  });

  it.each([
    { stored: ' Dark ', mode: 'dark' },
    { stored: 'LIGHT', mode: 'light' },
    { stored: 'night', mode: 'system' },
  ])('reads the theme mode "$stored" as $mode', ({ stored: text, mode }) => {
    expect(readUiSettings(stored({ [StorageKeys.uiThemeMode]: text })).themeMode).toBe(mode);
  });

  it.each([
    { stored: 'PingFang', family: 'PingFang' },
    { stored: ' AliFangYuan ', family: 'AliFangYuan' },
    { stored: 'pingfang', family: 'Default' },
    { stored: 'Comic Sans', family: 'Default' },
  ])('reads the font family "$stored" as $family', ({ stored: text, family }) => {
    expect(readUiSettings(stored({ [StorageKeys.uiFontFamily]: text })).fontFamily).toBe(family);
  });

  it.each([
    { stored: ' Green', id: 'green' },
    { stored: 'YELLOW', id: 'yellow' },
    { stored: 'purple', id: 'default' },
  ])('reads the light scheme "$stored" as $id', ({ stored: text, id }) => {
    expect(readUiSettings(stored({ [StorageKeys.uiLightThemeId]: text })).lightThemeId).toBe(id);
  });

  it.each([
    { stored: '1', shown: true },
    { stored: '0', shown: false },
    { stored: 'true', shown: false },
    { stored: '', shown: false },
  ])('reads side-bar labels "$stored" as $shown', ({ stored: text, shown }) => {
    expect(readUiSettings(stored({ [StorageKeys.uiMenuTextEnabled]: text })).menuTextEnabled).toBe(shown);
  });

  it('keeps blur and shadow on whatever is stored', () => {
    const settings = readUiSettings(stored({ [StorageKeys.uiBlurEnabled]: '0', [StorageKeys.uiShadowEnabled]: '0' }));
    expect([settings.blurEnabled, settings.shadowEnabled]).toEqual([true, true]);
  });
});

describe('saveUiSettings', () => {
  it('writes the seven keys normalised, in order', () => {
    const writes: [string, string][] = [];
    saveUiSettings(
      { blurEnabled: false, shadowEnabled: false, menuTextEnabled: false, fontFamily: 'PingFang', fontScale: 1.234, themeMode: 'dark', lightThemeId: 'green' },
      { get: () => null, set: (key, value) => void writes.push([key, value]) },
    );
    expect(writes).toEqual([
      ['ui_blur_enabled', '1'],
      ['ui_shadow_enabled', '1'],
      ['ui_menu_text_enabled', '0'],
      ['ui_font_family', 'PingFang'],
      ['ui_font_scale', '1.23'],
      ['ui_theme_mode', 'dark'],
      ['ui_light_theme_id', 'green'],
    ]);
  });

  it.each([
    { scale: 1, text: '1.00' },
    { scale: 0.85, text: '0.85' },
    { scale: 9, text: '1.30' },
    { scale: Number.NaN, text: '1.00' },
  ])('writes the scale $scale as "$text" and reads it back', ({ scale, text }) => {
    const storage = stored({});
    saveUiSettings({ ...DEFAULTS, fontScale: scale }, storage);
    expect(storage.get(StorageKeys.uiFontScale)).toBe(text);
    expect(readUiSettings(storage).fontScale).toBe(Number.parseFloat(text));
  });
});
