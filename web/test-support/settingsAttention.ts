import type { NotificationPermissionState, NotificationPermissionStatus, SettingsAttention } from '../settings/services/settingsNeighbours';
import type { PlatformKind } from '../shell/platform/platform';
import type { StorageKvStore } from '../shell/storage/storageKv';
import { StorageKeys } from '../shell/storage/storageKeys';

function browserNotificationState(): NotificationPermissionState {
  if (typeof Notification === 'undefined') return 'unsupported';
  if (Notification.permission === 'granted') return 'enabled';
  if (Notification.permission === 'denied') return 'disabled';
  return 'not_determined';
}

/** The incoming-call switch and the notification permission, as the attention centre keeps them. */
export function createBasicSettingsAttention(platform: PlatformKind, storage: Pick<StorageKvStore, 'get' | 'set'>): SettingsAttention {
  const unsupported: NotificationPermissionStatus = { state: 'unsupported' };
  return {
    isIncomingCallWindowEnabled() {
      if (platform === 'web') return false;
      const stored = storage.get(StorageKeys.desktopIncomingCallWindowEnabled);
      return stored === null || stored === '1';
    },
    setIncomingCallWindowEnabled(enabled) {
      if (platform !== 'web') storage.set(StorageKeys.desktopIncomingCallWindowEnabled, enabled ? '1' : '0');
    },
    async getNotificationPermissionStatus() {
      return platform === 'web' ? { state: browserNotificationState() } : unsupported;
    },
    async requestNotificationPermissionFromUserGesture() {
      if (platform !== 'web' || typeof Notification === 'undefined') return unsupported;
      try {
        await Notification.requestPermission();
      } catch {
        // The state read below tells what the browser decided.
      }
      return { state: browserNotificationState() };
    },
    openNotificationSettings: async () => false,
  };
}
