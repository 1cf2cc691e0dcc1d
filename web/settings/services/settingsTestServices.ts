import { vi } from 'vitest';
import { createCallDeviceStore } from '../../calls/media/callDevices';
import type { PlatformKind } from '../../shell/platform/platform';
import { browserStorage } from '../../test-support/memoryStorage';
import { createRecordingDevices } from '../notifications/recordingDevices';
import type { SettingsEventName } from './settingsEvents';
import { createBasicSettingsAttention } from '../../test-support/settingsAttention';
import type { SettingsSound } from './settingsNeighbours';
import type { SettingsPaneServices } from './settingsServices';

/** A silent tone service that keeps its choices in memory. */
function fakeSettingsSound(): SettingsSound {
  const state = { soundEnabled: true, soundKey: 'sound_8', callSoundKey: 'sound_8' };
  const nameOf = (key: string) => `提示音 ${key.replace('sound_', '')}`;
  return {
    init: async () => undefined,
    isEnabled: () => state.soundEnabled,
    currentSoundKey: () => state.soundKey,
    currentSoundName: () => nameOf(state.soundKey),
    currentCallSoundKey: () => state.callSoundKey,
    currentCallSoundName: () => nameOf(state.callSoundKey),
    soundOptions: () => [1, 2, 8].map((n) => ({ key: `sound_${n}`, name: `提示音 ${n}`, callName: `来电铃声 ${n}` })),
    setEnabled: async (enabled) => void (state.soundEnabled = enabled),
    setSoundKey: async (key) => void (state.soundKey = key),
    setCallSoundKey: async (key) => void (state.callSoundKey = key),
    playPreviewForKey: () => undefined,
    playCallPreviewForKey: () => undefined,
    stop: () => undefined,
    onLoginCompleted: async () => undefined,
    currentSettingsSnapshot: () => ({ ...state }),
  };
}

/** The settings pane's outside world in memory, for view tests. */
export function fakeSettingsServices(platform: PlatformKind) {
  const storage = browserStorage();
  const announced: { name: SettingsEventName; payload: unknown }[] = [];
  const services: SettingsPaneServices = {
    platform,
    desktop: platform !== 'web',
    storage,
    neighbours: {
      sound: fakeSettingsSound(),
      attention: createBasicSettingsAttention(platform, storage),
      callEngine: null,
      emojiCache: {
        getEmojiCacheStats: async () => ({ rootDir: '/cache/emoji', totalBytes: 1536, assetCount: 12, packCount: 2, supported: platform !== 'web' }),
        clearEmojiCache: async () => ({ rootDir: '/cache/emoji', totalBytes: 0, assetCount: 0, packCount: 0, supported: true }),
        clearMemoryCache: () => undefined,
        clearPersistentCache: () => undefined,
      },
    },
    permissions: {
      getPermissionStatus: async (kind) => ({ kind, state: kind === 'camera' ? 'disabled' : 'enabled', platform, source: kind === 'camera' ? 'system' : 'combined' }),
      ensurePermission: async () => ({ granted: true, message: '' }),
      openPrivacySettings: async () => true,
      resetWindowsPermissionCache: async () => true,
    },
    deviceStores: { ...createCallDeviceStore(storage), ...createRecordingDevices({ storage, now: () => 1, mediaDevices: () => undefined }) },
    privacyApi: { getMomentsVisibleDays: async () => 0, updateFriendAllowType: async () => undefined, updateMomentsVisibleDays: async () => undefined },
    friendAllow: { read: async () => null, change: async () => undefined, onProfileChanged: () => undefined },
    imConfig: { init: async () => true, isTrial: () => false },
    applyUi: () => undefined,
    announce: async (name, payload) => void announced.push({ name, payload }),
    emitToAll: async () => platform !== 'web',
    listenShell: async () => () => undefined,
    window: { close: vi.fn(async () => null), minimize: vi.fn(async () => null), toggleMaximize: vi.fn(async () => null), startDragging: vi.fn(async () => null) },
    restart: vi.fn(async () => null),
    toast: { error: vi.fn(), info: vi.fn(), success: vi.fn() },
  };
  return { services, storage, announced };
}
