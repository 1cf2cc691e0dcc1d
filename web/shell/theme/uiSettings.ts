import { StorageKv, type StorageKvStore } from '../storage/storageKv';
import { StorageKeys } from '../storage/storageKeys';
import type { UiFontFamily } from './fontStacks';
import type { LightThemeId } from './themePalettes';

export { UI_FONT_STACKS, type UiFontFamily } from './fontStacks';

export type UiThemeMode = 'system' | 'light' | 'dark';

export interface UiSettings {
  blurEnabled: boolean;
  shadowEnabled: boolean;
  menuTextEnabled: boolean;
  fontFamily: UiFontFamily;
  fontScale: number;
  themeMode: UiThemeMode;
  lightThemeId: LightThemeId;
}

export const UI_FONT_SCALE_MIN = 0.85;
export const UI_FONT_SCALE_MAX = 1.3;

type UiStorage = Pick<StorageKvStore, 'get' | 'set'>;

function textOf(value: unknown): string {
  return value === undefined || value === null ? '' : String(value).trim();
}

export function normalizeFontFamily(value: unknown): UiFontFamily {
  const text = textOf(value);
  return text === 'PingFang' || text === 'AliFangYuan' ? text : 'Default';
}

export function normalizeThemeMode(value: unknown): UiThemeMode {
  const text = textOf(value).toLowerCase();
  return text === 'light' || text === 'dark' ? text : 'system';
}

export function normalizeLightThemeId(value: unknown): LightThemeId {
  const text = textOf(value).toLowerCase();
  return text === 'green' || text === 'yellow' ? text : 'default';
}

export function normalizeFontScale(value: unknown): number {
  const parsed = Number.parseFloat(value === undefined || value === null ? '1' : String(value));
  if (!Number.isFinite(parsed)) return 1;
  return Math.min(UI_FONT_SCALE_MAX, Math.max(UI_FONT_SCALE_MIN, parsed));
}

export function formatFontScale(scale: number): string {
  return normalizeFontScale(scale).toFixed(2);
}

/** Blur and shadow are always on, whatever a caller or the store says. */
export function normalizeUiSettings(settings: Partial<UiSettings>): UiSettings {
  return {
    blurEnabled: true,
    shadowEnabled: true,
    menuTextEnabled: settings.menuTextEnabled !== false,
    fontFamily: normalizeFontFamily(settings.fontFamily),
    fontScale: normalizeFontScale(settings.fontScale),
    themeMode: normalizeThemeMode(settings.themeMode),
    lightThemeId: normalizeLightThemeId(settings.lightThemeId),
  };
}

export function readUiSettings(storage: UiStorage = StorageKv): UiSettings {
  const menuText = storage.get(StorageKeys.uiMenuTextEnabled);
  return {
    blurEnabled: true,
    shadowEnabled: true,
    menuTextEnabled: menuText === null || menuText === '1',
    fontFamily: normalizeFontFamily(storage.get(StorageKeys.uiFontFamily)),
    fontScale: normalizeFontScale(storage.get(StorageKeys.uiFontScale)),
    themeMode: normalizeThemeMode(storage.get(StorageKeys.uiThemeMode)),
    lightThemeId: normalizeLightThemeId(storage.get(StorageKeys.uiLightThemeId)),
  };
}

export function saveUiSettings(settings: UiSettings, storage: UiStorage = StorageKv): void {
  const normalized = normalizeUiSettings(settings);
  storage.set(StorageKeys.uiBlurEnabled, '1');
  storage.set(StorageKeys.uiShadowEnabled, '1');
  storage.set(StorageKeys.uiMenuTextEnabled, normalized.menuTextEnabled ? '1' : '0');
  storage.set(StorageKeys.uiFontFamily, normalized.fontFamily);
  storage.set(StorageKeys.uiFontScale, formatFontScale(normalized.fontScale));
  storage.set(StorageKeys.uiThemeMode, normalized.themeMode);
  storage.set(StorageKeys.uiLightThemeId, normalized.lightThemeId);
}
