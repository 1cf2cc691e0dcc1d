import type { InjectionKey } from 'vue';
import {
  readCallDeviceCatalog,
  readCallDevicePreferences,
  saveCallDeviceCatalog,
  saveCallDevicePreferences,
} from '../../calls/media/callDevices';
import { invoke, listen, processOps, windowOps } from '../../shell/bridge';
import { ImRuntimeConfig } from '../../shell/config/imRuntimeConfig';
import { detectPlatform, isDesktopShell, type PlatformKind } from '../../shell/platform/platform';
import { StorageKv, type StorageKvStore } from '../../shell/storage/storageKv';
import { applyUiSettings } from '../../shell/theme/applyUiSettings';
import type { UiSettings } from '../../shell/theme/uiSettings';
import { toast, type ToastQueue } from '../../shell/widgets/toast';
import { createFriendAllowTypeAccess, type FriendAllowTypeAccess } from '../privacy/friendAllowAccess';
import { ensurePermission, getPermissionStatus, openPrivacySettings, resetWindowsPermissionCache, type PermissionHelpers } from '../notifications/permissions';
import { PrivacyApi, type PrivacyApiService } from '../privacy/privacyApi';
import {
  enumerateRecordingDevices,
  readRecordingDeviceCatalog,
  readRecordingDevicePreferences,
  saveRecordingDeviceCatalog,
  saveRecordingDevicePreferences,
} from '../notifications/recordingDevices';
import { announceSettingsChange, emitSettingsToAll, type SettingsEventName } from './settingsEvents';
import { createPageSettingsNeighbours, type SettingsNeighbours } from './settingsNeighbours';
import type { DeviceStores } from '../notifications/useDeviceSettings';

/** Everything the settings pane reaches outside itself, in one record that tests replace. */
export interface SettingsPaneServices {
  platform: PlatformKind;
  desktop: boolean;
  storage: Pick<StorageKvStore, 'get' | 'set' | 'remove' | 'setDurably'>;
  neighbours: SettingsNeighbours;
  permissions: Pick<PermissionHelpers, 'getPermissionStatus' | 'ensurePermission' | 'openPrivacySettings' | 'resetWindowsPermissionCache'>;
  deviceStores: DeviceStores;
  privacyApi: Pick<PrivacyApiService, 'getMomentsVisibleDays' | 'updateFriendAllowType' | 'updateMomentsVisibleDays'>;
  friendAllow: FriendAllowTypeAccess;
  imConfig: { init(): Promise<unknown>; isTrial(): boolean };
  applyUi: (settings: UiSettings) => void;
  announce: (name: SettingsEventName, payload: unknown) => Promise<unknown>;
  emitToAll: (name: SettingsEventName, payload: unknown) => Promise<boolean>;
  /** A shell event to this window; resolves to the function that stops listening. */
  listenShell: (event: string, handler: (payload: unknown) => void) => Promise<() => void>;
  window: { close(): Promise<unknown>; minimize(): Promise<unknown>; toggleMaximize(): Promise<unknown>; startDragging(): Promise<unknown> };
  restart: () => Promise<unknown>;
  toast: Pick<ToastQueue, 'error' | 'info' | 'success'>;
}

export const SETTINGS_SERVICES: InjectionKey<SettingsPaneServices> = Symbol('settings-services');

export function createPageSettingsServices(): SettingsPaneServices {
  return {
    platform: detectPlatform(),
    desktop: isDesktopShell(),
    storage: StorageKv,
    neighbours: createPageSettingsNeighbours(),
    permissions: { getPermissionStatus, ensurePermission, openPrivacySettings, resetWindowsPermissionCache },
    deviceStores: {
      readCallDeviceCatalog,
      saveCallDeviceCatalog,
      readCallDevicePreferences,
      saveCallDevicePreferences,
      readRecordingDeviceCatalog,
      saveRecordingDeviceCatalog,
      readRecordingDevicePreferences,
      saveRecordingDevicePreferences,
      enumerateRecordingDevices,
    },
    privacyApi: PrivacyApi,
    friendAllow: createFriendAllowTypeAccess(),
    imConfig: { init: () => ImRuntimeConfig.init(), isTrial: () => ImRuntimeConfig.isImTrial },
    applyUi: applyUiSettings,
    announce: announceSettingsChange,
    emitToAll: emitSettingsToAll,
    async listenShell(event, handler) {
      const unlisten = await listen(event, (message) => handler(message.payload));
      return () => void unlisten().catch(() => undefined);
    },
    window: {
      close: () => windowOps.close(),
      minimize: () => windowOps.minimize(),
      toggleMaximize: () => invoke('plugin:window|toggle_maximize'),
      startDragging: () => windowOps.startDragging(),
    },
    restart: () => processOps.restart(),
    toast,
  };
}
