import { imService } from '../../chat-service';
import { StorageKv, type StorageKvStore } from '../../shell/storage/storageKv';
import { StorageKeys } from '../../shell/storage/storageKeys';
import type { CallTones } from '../service/callPorts';
import { NotificationSettingsApi, type NotificationSettingsApiService } from './notificationSettingsApi';
import { createAudioTonePlayer, type TonePlayer, type TonePlayerFactory } from './tonePlayer';
import {
  callToneFile,
  DEFAULT_NOTIFICATION_SETTINGS,
  DEFAULT_SOUND_OPTIONS,
  isRecord,
  mergeSoundOptions,
  messageToneFile,
  NOTIFICATION_FLAGS,
  normalizeSoundKey,
  SOUND_OPTION_FIELDS,
  type NotificationSettings,
  type SoundKey,
  type SoundOption,
} from './tones';

/** Announced by the settings window when a tone or the switch changes; the payload is the snapshot. */
export const SOUND_SETTINGS_UPDATED_EVENT = 'vk:notification-sound-settings-updated';

export interface SoundSettingsSnapshot {
  soundEnabled: boolean;
  soundKey: string;
  callSoundKey: string;
}

export interface SoundSettingsUpdate {
  soundEnabled?: unknown;
  soundKey?: unknown;
  callSoundKey?: unknown;
}

export interface SyncOptions {
  syncRemote?: boolean;
}

export interface SoundServiceDeps {
  storage: Pick<StorageKvStore, 'get' | 'set'>;
  api: NotificationSettingsApiService;
  isChatLoggedIn(): boolean;
  createPlayer: TonePlayerFactory;
  pageVisible(): boolean;
  now(): number;
}

function readCachedSounds(text: string | null): SoundOption[] {
  if (text === null) return DEFAULT_SOUND_OPTIONS.map((option) => ({ ...option }));
  try {
    const parsed: unknown = JSON.parse(text);
    if (!Array.isArray(parsed)) throw new Error('not a list');
    const usable = parsed
      .filter(isRecord)
      .map((record) => Object.fromEntries(SOUND_OPTION_FIELDS.map((field) => [field, typeof record[field] === 'string' ? (record[field] as string).trim() : ''])) as unknown as SoundOption)
      .filter((option) => option.soundKey !== '');
    if (usable.length === 0) throw new Error('nothing usable');
    return mergeSoundOptions(usable);
  } catch {
    return DEFAULT_SOUND_OPTIONS.map((option) => ({ ...option }));
  }
}

function readCachedRemoteSettings(text: string | null): NotificationSettings | null {
  if (text === null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  const record = isRecord(parsed) ? parsed : {};
  const keyOf = (value: unknown, fallback: string) => (typeof value === 'string' && value.trim() !== '' ? value : fallback);
  const settings: NotificationSettings = {
    ...DEFAULT_NOTIFICATION_SETTINGS,
    soundKey: keyOf(record['soundKey'], DEFAULT_NOTIFICATION_SETTINGS.soundKey),
    callSoundKey: keyOf(record['callSoundKey'], DEFAULT_NOTIFICATION_SETTINGS.callSoundKey),
  };
  for (const flag of NOTIFICATION_FLAGS) if (typeof record[flag] === 'boolean') settings[flag] = record[flag] as boolean;
  return settings;
}

/**
 * The chosen message and call tones, the message-tone switch, their copy on the backend, and the
 * players of every tone the page sounds. One per page; failures never reach the callers.
 */
export class SoundServiceCore {
  private initialized = false;
  private soundEnabled = true;
  private soundKey: SoundKey = 'sound_8';
  private callSoundKey: SoundKey = 'sound_8';
  private remoteSettings: NotificationSettings = { ...DEFAULT_NOTIFICATION_SETTINGS };
  private sounds: SoundOption[] = DEFAULT_SOUND_OPTIONS.map((option) => ({ ...option }));
  private player: TonePlayer | null = null;
  private callPlayer: TonePlayer | null = null;
  private readonly desktopPlayers = new Set<TonePlayer>();
  private callPlaybackToken = 0;

  constructor(private readonly deps: SoundServiceDeps) {}

  // ----- state -----

  init(): Promise<void> {
    this.ensureInit();
    return Promise.resolve();
  }

  private ensureInit(): void {
    if (this.initialized) return;
    this.initialized = true;
    const { storage } = this.deps;
    this.sounds = readCachedSounds(storage.get(StorageKeys.notificationSoundOptionsCache));
    const cached = readCachedRemoteSettings(storage.get(StorageKeys.notificationSoundSettingsCache));
    const base = cached ?? { ...DEFAULT_NOTIFICATION_SETTINGS };
    const storedSwitch = storage.get(StorageKeys.notificationSoundEnabled);
    this.soundEnabled = storedSwitch === null ? base.inAppSoundEnabled : storedSwitch !== '0';
    this.soundKey = normalizeSoundKey(storage.get(StorageKeys.notificationSoundKey) ?? base.soundKey);
    this.callSoundKey = normalizeSoundKey(storage.get(StorageKeys.notificationCallSoundKey) ?? base.callSoundKey);
    this.layCurrentOverRemote(base);
  }

  private layCurrentOverRemote(base: NotificationSettings = this.remoteSettings): void {
    this.remoteSettings = { ...DEFAULT_NOTIFICATION_SETTINGS, ...base, soundKey: this.soundKey, callSoundKey: this.callSoundKey, inAppSoundEnabled: this.soundEnabled };
  }

  get isEnabled(): boolean {
    this.ensureInit();
    return this.soundEnabled;
  }

  get currentSoundKey(): string {
    this.ensureInit();
    return this.soundKey;
  }

  get currentCallSoundKey(): string {
    this.ensureInit();
    return this.callSoundKey;
  }

  get soundOptions(): SoundOption[] {
    this.ensureInit();
    return this.sounds.map((option) => ({ ...option }));
  }

  get currentSoundName(): string {
    return this.optionOf(this.currentSoundKey)?.name.trim() || '提示音 8';
  }

  get currentCallSoundName(): string {
    return this.optionOf(this.currentCallSoundKey)?.callName.trim() || '来电铃声 8';
  }

  get currentSettingsSnapshot(): SoundSettingsSnapshot {
    this.ensureInit();
    return { soundEnabled: this.soundEnabled, soundKey: this.soundKey, callSoundKey: this.callSoundKey };
  }

  private optionOf(key: string): SoundOption | undefined {
    return this.sounds.find((option) => option.soundKey === key);
  }

  private stampSync(): void {
    this.deps.storage.set(StorageKeys.notificationSoundCacheSyncedAt, String(this.deps.now()));
  }

  private persist(): void {
    const { storage } = this.deps;
    storage.set(StorageKeys.notificationSoundEnabled, this.soundEnabled ? '1' : '0');
    storage.set(StorageKeys.notificationSoundKey, this.soundKey);
    storage.set(StorageKeys.notificationCallSoundKey, this.callSoundKey);
    const settings = { ...this.remoteSettings, soundKey: this.soundKey, callSoundKey: this.callSoundKey, inAppSoundEnabled: this.soundEnabled };
    storage.set(
      StorageKeys.notificationSoundSettingsCache,
      JSON.stringify({
        soundKey: settings.soundKey,
        callSoundKey: settings.callSoundKey,
        systemPushEnabled: settings.systemPushEnabled,
        inAppBannerEnabled: settings.inAppBannerEnabled,
        inAppSoundEnabled: settings.inAppSoundEnabled,
        inAppVibrateEnabled: settings.inAppVibrateEnabled,
      }),
    );
    const options = this.sounds.map((option) => Object.fromEntries(SOUND_OPTION_FIELDS.map((field) => [field, option[field].trim()])));
    storage.set(StorageKeys.notificationSoundOptionsCache, JSON.stringify(options));
  }

  // ----- server exchange -----

  /** After sign-in the server's choice wins over the window's stored one. */
  async onLoginCompleted(): Promise<void> {
    this.ensureInit();
    if (!this.deps.isChatLoggedIn()) return;
    await this.syncSounds();
    try {
      const received = await this.deps.api.getSetting();
      this.remoteSettings = { ...DEFAULT_NOTIFICATION_SETTINGS, ...received };
      this.soundEnabled = this.remoteSettings.inAppSoundEnabled;
      this.soundKey = normalizeSoundKey(this.remoteSettings.soundKey);
      this.callSoundKey = normalizeSoundKey(this.remoteSettings.callSoundKey);
      this.stampSync();
      this.persist();
    } catch {
      // The window keeps what it had.
    }
  }

  async syncSounds(): Promise<void> {
    this.ensureInit();
    try {
      const listed = await this.deps.api.listSounds();
      if (listed.length === 0) return;
      this.sounds = mergeSoundOptions(listed);
      this.soundKey = normalizeSoundKey(this.soundKey);
      this.callSoundKey = normalizeSoundKey(this.callSoundKey);
      this.stampSync();
      this.persist();
    } catch {
      // The list stays as it was.
    }
  }

  private canSyncRemoteSettings(): boolean {
    if (this.deps.isChatLoggedIn()) return true;
    const filled = (key: string) => (this.deps.storage.get(key) ?? '').trim() !== '';
    return filled(StorageKeys.accessToken) || filled(StorageKeys.refreshToken);
  }

  async syncCurrentSettingsToServer(): Promise<void> {
    this.ensureInit();
    if (!this.canSyncRemoteSettings()) return;
    try {
      await this.deps.api.updateSetting({ ...this.remoteSettings });
      this.stampSync();
    } catch {
      // Not retried: the next change sends everything again.
    }
  }

  // ----- setters -----

  setSoundKey(key: unknown, options: SyncOptions = {}): Promise<void> {
    return this.chooseKey('soundKey', key, options);
  }

  setCallSoundKey(key: unknown, options: SyncOptions = {}): Promise<void> {
    return this.chooseKey('callSoundKey', key, options);
  }

  /** An unchanged key is neither stored nor sent. */
  private async chooseKey(which: 'soundKey' | 'callSoundKey', key: unknown, options: SyncOptions): Promise<void> {
    this.ensureInit();
    const next = normalizeSoundKey(key);
    if (next === this[which]) return;
    this[which] = next;
    await this.afterChange(options);
  }

  async setEnabled(on: boolean, options: SyncOptions = {}): Promise<void> {
    this.ensureInit();
    this.soundEnabled = on;
    if (!on) this.stop();
    await this.afterChange(options);
  }

  private async afterChange(options: SyncOptions): Promise<void> {
    this.layCurrentOverRemote();
    this.persist();
    if (options.syncRemote !== false) await this.syncCurrentSettingsToServer();
  }

  /** A change made in another window: taken and stored, no tone stopped, nothing sent. */
  async applyExternalSettingsUpdate(update: SoundSettingsUpdate): Promise<void> {
    this.ensureInit();
    if (typeof update.soundEnabled === 'boolean') this.soundEnabled = update.soundEnabled;
    if ('soundKey' in update) this.soundKey = normalizeSoundKey(update.soundKey);
    if ('callSoundKey' in update) this.callSoundKey = normalizeSoundKey(update.callSoundKey);
    this.layCurrentOverRemote();
    this.persist();
  }

  // ----- message tones -----

  async play(): Promise<void> {
    this.ensureInit();
    if (!this.soundEnabled || !this.deps.pageVisible()) return;
    await this.playSource(messageToneFile(this.soundKey));
  }

  async playForDesktopNotification(): Promise<void> {
    this.ensureInit();
    if (!this.soundEnabled) return;
    const player = this.deps.createPlayer(messageToneFile(this.soundKey));
    this.desktopPlayers.add(player);
    player.onFinished(() => {
      if (!this.desktopPlayers.delete(player)) return;
      player.pause();
      player.rewind();
    });
    try {
      await player.play();
    } catch {
      // A refused start ends through the failure handler, or never sounds at all.
    }
  }

  async playPreviewForKey(key: unknown): Promise<void> {
    await this.playSource(messageToneFile(key));
  }

  /** One shared player: a second tone restarts it instead of sounding twice. */
  private async playSource(file: string): Promise<void> {
    if (this.player && this.player.file !== file) {
      this.player.pause();
      this.player = this.deps.createPlayer(file);
    } else if (this.player) {
      this.player.pause();
    } else {
      this.player = this.deps.createPlayer(file);
    }
    const player = this.player;
    player.rewind();
    try {
      await player.play();
    } catch {
      // Autoplay refusals and missing files are not the caller's concern.
    }
  }

  // ----- call tones -----

  async playIncomingCallRingtone(): Promise<void> {
    this.ensureInit();
    await this.playCallSource(callToneFile(this.callSoundKey), true, ++this.callPlaybackToken);
  }

  async playOutgoingCallWaitingTone(key?: unknown): Promise<void> {
    this.ensureInit();
    const wanted = typeof key === 'string' && key.trim() !== '' ? key : this.callSoundKey;
    await this.playCallSource(callToneFile(wanted), true, ++this.callPlaybackToken);
  }

  async playCallPreviewForKey(key: unknown): Promise<void> {
    await this.playCallSource(callToneFile(key), false, ++this.callPlaybackToken);
  }

  stopIncomingCallRingtone(): void {
    this.callPlaybackToken += 1;
    this.releaseCallPlayer();
  }

  stopCallRingtone(): void {
    this.stopIncomingCallRingtone();
  }

  /** The newest request wins: an older start, or one overtaken by a stop, lets its player go. */
  private async playCallSource(file: string, loop: boolean, token: number): Promise<void> {
    if (token !== this.callPlaybackToken) return;
    if (this.callPlayer && this.callPlayer.file !== file) {
      this.releaseCallPlayer();
      this.callPlayer = this.deps.createPlayer(file);
    } else if (this.callPlayer) {
      this.callPlayer.pause();
    } else {
      this.callPlayer = this.deps.createPlayer(file);
    }
    const player = this.callPlayer;
    player.loop = loop;
    player.rewind();
    try {
      await player.play();
    } catch {
      // A ring tone that cannot start leaves the call to its overlay.
    }
    if (token !== this.callPlaybackToken) {
      if (this.callPlayer === player) this.callPlayer = null;
      player.release();
    }
  }

  private releaseCallPlayer(): void {
    const player = this.callPlayer;
    this.callPlayer = null;
    player?.release();
  }

  /** Every tone stops; the shared message player stays for the next tone. */
  stop(): void {
    if (this.player) {
      this.player.pause();
      this.player.rewind();
    }
    if (this.callPlayer) {
      this.callPlaybackToken += 1;
      this.releaseCallPlayer();
    }
    for (const player of this.desktopPlayers) {
      player.pause();
      player.rewind();
    }
    this.desktopPlayers.clear();
  }
}

/** The tones as the call service asks for them. */
export function callTonesOf(sound: SoundServiceCore): CallTones {
  return {
    init: () => sound.init(),
    currentCallSoundKey: () => sound.currentCallSoundKey,
    playIncomingCallRingtone: () => sound.playIncomingCallRingtone(),
    playOutgoingCallWaitingTone: (key) => sound.playOutgoingCallWaitingTone(key),
    stopCallRingtone: () => sound.stopCallRingtone(),
  };
}

export const SoundService = new SoundServiceCore({
  storage: StorageKv,
  api: NotificationSettingsApi,
  isChatLoggedIn: () => imService.isLoggedIn,
  createPlayer: createAudioTonePlayer,
  pageVisible: () => typeof document === 'undefined' || document.visibilityState === 'visible',
  now: () => Date.now(),
});
