/** The eight tones every page knows, the user's notification settings and their wire forms. */

export const SOUND_KEYS = ['sound_1', 'sound_2', 'sound_3', 'sound_4', 'sound_5', 'sound_6', 'sound_7', 'sound_8'] as const;
export type SoundKey = (typeof SOUND_KEYS)[number];
export const DEFAULT_SOUND_KEY: SoundKey = 'sound_8';

export const MESSAGE_TONE_FILES: Readonly<Record<SoundKey, string>> = {
  sound_1: '/audio/msg_sound_1.wav',
  sound_2: '/audio/msg_sound_2.mp3',
  sound_3: '/audio/msg_sound_3.mp3',
  sound_4: '/audio/msg_sound_4.wav',
  sound_5: '/audio/msg_sound_5.wav',
  sound_6: '/audio/msg_sound_6.wav',
  sound_7: '/audio/msg_sound_7.wav',
  sound_8: '/audio/msg_sound_8.wav',
};

export const CALL_TONE_FILES: Readonly<Record<SoundKey, string>> = Object.fromEntries(SOUND_KEYS.map((key) => [key, `/audio/call_${key}.mp3`])) as Record<SoundKey, string>;

/** One selectable tone; the phone apps' fields are carried and cached, never used here. */
export interface SoundOption {
  soundKey: string;
  name: string;
  callName: string;
  iosSoundFile: string;
  androidChannelId: string;
  iosCallSoundFile: string;
  androidCallChannelId: string;
  status: string;
}

export const SOUND_OPTION_FIELDS = ['soundKey', 'name', 'callName', 'iosSoundFile', 'androidChannelId', 'iosCallSoundFile', 'androidCallChannelId', 'status'] as const;

export const DEFAULT_SOUND_OPTIONS: readonly SoundOption[] = SOUND_KEYS.map((soundKey, index) => ({
  soundKey,
  name: `提示音 ${index + 1}`,
  callName: `来电铃声 ${index + 1}`,
  iosSoundFile: '',
  androidChannelId: '',
  iosCallSoundFile: '',
  androidCallChannelId: '',
  status: '0',
}));

export interface NotificationSettings {
  soundKey: string;
  callSoundKey: string;
  systemPushEnabled: boolean;
  inAppBannerEnabled: boolean;
  inAppSoundEnabled: boolean;
  inAppVibrateEnabled: boolean;
}

export const NOTIFICATION_FLAGS = ['systemPushEnabled', 'inAppBannerEnabled', 'inAppSoundEnabled', 'inAppVibrateEnabled'] as const;

export const DEFAULT_NOTIFICATION_SETTINGS: Readonly<NotificationSettings> = {
  soundKey: DEFAULT_SOUND_KEY,
  callSoundKey: DEFAULT_SOUND_KEY,
  systemPushEnabled: true,
  inAppBannerEnabled: true,
  inAppSoundEnabled: true,
  inAppVibrateEnabled: true,
};

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const trimmedText = (value: unknown): string => (typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '');

/** Any text that is not one of the eight keys (after trimming) is the default key. */
export function normalizeSoundKey(value: unknown): SoundKey {
  const key = typeof value === 'string' ? value.trim() : '';
  return (SOUND_KEYS as readonly string[]).includes(key) ? (key as SoundKey) : DEFAULT_SOUND_KEY;
}

export function messageToneFile(key: unknown): string {
  return MESSAGE_TONE_FILES[normalizeSoundKey(key)];
}

export function callToneFile(key: unknown): string {
  return CALL_TONE_FILES[normalizeSoundKey(key)];
}

/** The backend says "0" for on and "1" for off. */
export function parseNotificationFlag(value: unknown, fallback = true): boolean {
  if (typeof value === 'boolean') return value;
  if (value === 0) return true;
  if (value === 1) return false;
  if (typeof value === 'string') {
    const text = value.trim().toLowerCase();
    if (text === '0' || text === 'true') return true;
    if (text === '1' || text === 'false') return false;
  }
  return fallback;
}

export function normalizeSoundOption(record: Record<string, unknown>): SoundOption {
  const option = Object.fromEntries(SOUND_OPTION_FIELDS.map((field) => [field, trimmedText(record[field])])) as unknown as SoundOption;
  if (option.callName === '') option.callName = trimmedText(record['call_name']);
  return option;
}

export function normalizeNotificationSettings(data: Record<string, unknown>): NotificationSettings {
  const callSoundKey = trimmedText(data['callSoundKey']) || trimmedText(data['call_sound_key']);
  const settings: NotificationSettings = {
    ...DEFAULT_NOTIFICATION_SETTINGS,
    soundKey: trimmedText(data['soundKey']) || DEFAULT_SOUND_KEY,
    callSoundKey: callSoundKey || DEFAULT_SOUND_KEY,
  };
  for (const flag of NOTIFICATION_FLAGS) settings[flag] = parseNotificationFlag(data[flag], true);
  return settings;
}

export function encodeNotificationSettings(settings: NotificationSettings): Record<string, string> {
  const body: Record<string, string> = { soundKey: settings.soundKey, callSoundKey: settings.callSoundKey };
  for (const flag of NOTIFICATION_FLAGS) body[flag] = settings[flag] ? '0' : '1';
  return body;
}

/** The eight defaults in their order, each overlaid by the server's entry of its key; blank names stay. */
export function mergeSoundOptions(server: readonly SoundOption[]): SoundOption[] {
  const byKey = new Map(server.map((option) => [option.soundKey, option] as const));
  return DEFAULT_SOUND_OPTIONS.map((fallback) => {
    const found = byKey.get(fallback.soundKey);
    if (!found) return { ...fallback };
    return { ...fallback, ...found, name: found.name.trim() || fallback.name, callName: found.callName.trim() || fallback.callName };
  });
}
