import { reactive } from 'vue';
import type { StorageKvStore } from '../../shell/storage/storageKv';
import type { LightThemeId } from '../../shell/theme/themePalettes';
import { normalizeUiSettings, readUiSettings, saveUiSettings, type UiFontFamily, type UiSettings, type UiThemeMode } from '../../shell/theme/uiSettings';
import { SettingsEvents, type SettingsEventName } from '../services/settingsEvents';

export interface AppearanceDeps {
  storage: Pick<StorageKvStore, 'get' | 'set'>;
  apply: (settings: UiSettings) => void;
  announce: (name: SettingsEventName, payload: unknown) => Promise<unknown>;
}

export const FONT_OPTIONS: readonly { value: UiFontFamily; label: string }[] = [
  { value: 'Default', label: '跟随系统' },
  { value: 'PingFang', label: '苹方' },
  { value: 'AliFangYuan', label: '阿里妈妈方圆体' },
];

export const THEME_MODE_OPTIONS: readonly { value: UiThemeMode; label: string }[] = [
  { value: 'light', label: '浅色' },
  { value: 'dark', label: '深色' },
  { value: 'system', label: '跟随系统' },
];

export const LIGHT_THEME_OPTIONS: readonly { id: LightThemeId; label: string; description: string }[] = [
  { id: 'default', label: '默认白', description: '侧边栏和工作区都保持清爽白色' },
  { id: 'green', label: '森林绿', description: '保留桌面端绿色品牌感，工作区更柔和' },
  { id: 'yellow', label: '暖阳黄', description: '明亮暖黄风格，右侧背景对齐表情页' },
];

/** Font, side-bar labels and theme: stored, applied to this page and announced on every change. */
export function useAppearanceSettings(deps: AppearanceDeps) {
  const ui = reactive<UiSettings>(readUiSettings(deps.storage));

  function load(): void {
    Object.assign(ui, readUiSettings(deps.storage));
    saveUiSettings({ ...ui }, deps.storage);
    deps.apply({ ...ui });
  }

  function commit(change: Partial<UiSettings>): void {
    Object.assign(ui, normalizeUiSettings({ ...ui, ...change }));
    saveUiSettings({ ...ui }, deps.storage);
    const settings = readUiSettings(deps.storage);
    deps.apply(settings);
    void deps.announce(SettingsEvents.ui, settings);
  }

  return {
    ui,
    load,
    setFontFamily: (fontFamily: UiFontFamily) => {
      if (fontFamily !== ui.fontFamily) commit({ fontFamily });
    },
    setMenuTextEnabled: (menuTextEnabled: boolean) => commit({ menuTextEnabled }),
    setThemeMode: (themeMode: UiThemeMode) => commit({ themeMode }),
    setLightThemeId: (lightThemeId: LightThemeId) => commit({ lightThemeId }),
  };
}

export type AppearanceSettings = ReturnType<typeof useAppearanceSettings>;
