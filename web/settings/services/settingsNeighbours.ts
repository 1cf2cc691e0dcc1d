import { pageAttentionCenter } from '../../calls/attention/attentionCenter';
import { SoundService, type SoundServiceCore } from '../../calls/sounds/soundService';
import type { CallDeviceCatalog } from '../../calls/media/callDevices';
import { EmojiApi } from '../../chat/stickers/emojiApi';
import { EmojiAssetCache } from '../../chat/stickers/emojiAssetCache';
import type { EmojiCacheOps } from '../storage/useEmojiCacheSettings';


/**
 * What the settings window asks of the services that other parts of the program own: the tones,
 * the attention centre, the call engine and the sticker cache. The pane takes them as one record
 * so that tests hand in fakes, and so that each owner's service replaces the stand-in here.
 */

export interface SoundOption {
  key: string;
  name?: string;
  callName?: string;
}

export interface SoundSettingsSnapshot {
  soundEnabled: boolean;
  soundKey: string;
  callSoundKey: string;
}

export interface SettingsSound {
  init(): Promise<void>;
  isEnabled(): boolean;
  currentSoundKey(): string;
  currentSoundName(): string;
  currentCallSoundKey(): string;
  currentCallSoundName(): string;
  soundOptions(): SoundOption[];
  setEnabled(enabled: boolean, options: { syncRemote: boolean }): Promise<void>;
  setSoundKey(key: string, options: { syncRemote: boolean }): Promise<void>;
  setCallSoundKey(key: string, options: { syncRemote: boolean }): Promise<void>;
  playPreviewForKey(key: string): void;
  playCallPreviewForKey(key: string): void;
  stop(): void;
  onLoginCompleted(): Promise<void>;
  currentSettingsSnapshot(): SoundSettingsSnapshot;
}

export type NotificationPermissionState = 'enabled' | 'disabled' | 'not_determined' | 'unsupported';

export interface NotificationPermissionStatus {
  state: NotificationPermissionState | string;
}

export interface SettingsAttention {
  isIncomingCallWindowEnabled(): boolean;
  setIncomingCallWindowEnabled(enabled: boolean): void;
  getNotificationPermissionStatus(): Promise<NotificationPermissionStatus | null>;
  requestNotificationPermissionFromUserGesture(): Promise<NotificationPermissionStatus>;
  openNotificationSettings(): Promise<boolean>;
}

export interface SettingsCallEngine {
  listAvailableDeviceCatalog(): Promise<CallDeviceCatalog>;
}

export interface SettingsNeighbours {
  sound: SettingsSound;
  attention: SettingsAttention;
  /** The browser build's call engine; null where none is part of the page. */
  callEngine: SettingsCallEngine | null;
  emojiCache: EmojiCacheOps;
}

/** The tone service as the settings pane reads it. */
export function settingsSoundOf(sound: SoundServiceCore): SettingsSound {
  return {
    init: () => sound.init(),
    isEnabled: () => sound.isEnabled,
    currentSoundKey: () => sound.currentSoundKey,
    currentSoundName: () => sound.currentSoundName,
    currentCallSoundKey: () => sound.currentCallSoundKey,
    currentCallSoundName: () => sound.currentCallSoundName,
    soundOptions: () => sound.soundOptions.map((option) => ({ key: option.soundKey, name: option.name, callName: option.callName })),
    setEnabled: (enabled, options) => sound.setEnabled(enabled, options),
    setSoundKey: (key, options) => sound.setSoundKey(key, options),
    setCallSoundKey: (key, options) => sound.setCallSoundKey(key, options),
    playPreviewForKey: (key) => void sound.playPreviewForKey(key),
    playCallPreviewForKey: (key) => void sound.playCallPreviewForKey(key),
    stop: () => sound.stop(),
    onLoginCompleted: () => sound.onLoginCompleted(),
    currentSettingsSnapshot: () => sound.currentSettingsSnapshot,
  };
}

/**
 * The page's call service, loaded when first asked. Only the browser build asks: its settings pane
 * lives in the signed-in main page, whose call service reads the devices.
 */
const pageCallEngine: SettingsCallEngine = {
  listAvailableDeviceCatalog: async () => (await import('../../calls')).callService.listAvailableDeviceCatalog(),
};

export function createPageSettingsNeighbours(): SettingsNeighbours {
  return {
    sound: settingsSoundOf(SoundService),
    attention: pageAttentionCenter(),
    callEngine: pageCallEngine,
    emojiCache: {
      getEmojiCacheStats: () => EmojiAssetCache.getEmojiCacheStats(),
      clearEmojiCache: () => EmojiAssetCache.clearEmojiCache(),
      clearMemoryCache: () => EmojiAssetCache.clearMemoryCache(),
      // The sticker lists live in the storage that all windows share, so the main window reloads them too.
      clearPersistentCache: () => EmojiApi.clearPersistentCache(),
    },
  };
}
