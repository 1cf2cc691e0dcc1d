import { StorageKv, type StorageKvStore } from '../../shell/storage/storageKv';
import { StorageKeys } from '../../shell/storage/storageKeys';

export interface MediaDeviceEntry {
  deviceId: string;
  label: string;
}

export interface CallDeviceCatalog {
  microphones: MediaDeviceEntry[];
  cameras: MediaDeviceEntry[];
  defaultMicrophoneId: string;
  defaultCameraId: string;
  refreshedAt: number;
}

export interface CallDevicePreferences {
  microphoneId: string;
  cameraId: string;
}

export type CallDeviceKind = 'microphone' | 'camera';

export const UNNAMED_DEVICE_LABEL = '未命名设备';

type DeviceStorage = Pick<StorageKvStore, 'get' | 'set' | 'remove'>;

export function emptyCallDeviceCatalog(): CallDeviceCatalog {
  return { microphones: [], cameras: [], defaultMicrophoneId: '', defaultCameraId: '', refreshedAt: 0 };
}

function textOf(value: unknown): string {
  return typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';
}

function asRecord(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

/** Entries in order, ids trimmed, empty and repeated ids dropped, blank labels named. */
export function cleanDeviceList(value: unknown): MediaDeviceEntry[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const list: MediaDeviceEntry[] = [];
  for (const item of value) {
    const entry = asRecord(item);
    const deviceId = textOf(entry['deviceId']);
    if (deviceId === '' || seen.has(deviceId)) continue;
    seen.add(deviceId);
    list.push({ deviceId, label: textOf(entry['label']) || UNNAMED_DEVICE_LABEL });
  }
  return list;
}

/** The browser's "default" entry, else the first one, else "". */
export function defaultDeviceId(list: readonly MediaDeviceEntry[]): string {
  return (list.find((entry) => entry.deviceId === 'default') ?? list[0])?.deviceId ?? '';
}

export function matchDeviceId(id: unknown, list: readonly MediaDeviceEntry[]): string {
  const wanted = textOf(id);
  return wanted !== '' && list.some((entry) => entry.deviceId === wanted) ? wanted : '';
}

/**
 * A stored choice checked against a fresh list: kept when the list holds it, cleared when it does
 * not. An empty list (no camera plugged in, media access revoked, a browser that has not been
 * granted access yet, so that it hides the ids) proves nothing, so it never clears a choice.
 */
export function alignedPreference(preference: string, list: readonly MediaDeviceEntry[]): string {
  if (preference === '' || !list.some((entry) => entry.deviceId !== '')) return preference;
  return matchDeviceId(preference, list);
}

export function findDeviceLabel(id: unknown, list: readonly MediaDeviceEntry[], fallback: string): string {
  const wanted = textOf(id);
  return list.find((entry) => entry.deviceId === wanted)?.label ?? fallback;
}

/** A listing time: a given non-zero number (negatives become 0), else now. */
export function listingTime(value: unknown, now: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value) || value === 0) return now;
  return Math.max(0, value);
}

function storedTime(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0;
}

export function normalizeCallDeviceCatalog(catalog: unknown, now = Date.now()): CallDeviceCatalog {
  const record = asRecord(catalog);
  const microphones = cleanDeviceList(record['microphones']);
  const cameras = cleanDeviceList(record['cameras']);
  return {
    microphones,
    cameras,
    defaultMicrophoneId: defaultDeviceId(microphones),
    defaultCameraId: defaultDeviceId(cameras),
    refreshedAt: listingTime(record['refreshedAt'], now),
  };
}

export function resolveCallDeviceId(kind: CallDeviceKind | string, preferredId: unknown, catalog: CallDeviceCatalog): string {
  const microphone = kind === 'microphone';
  const matched = matchDeviceId(preferredId, microphone ? catalog.microphones : catalog.cameras);
  return matched || (microphone ? catalog.defaultMicrophoneId : catalog.defaultCameraId);
}

export function createCallDeviceStore(storage: DeviceStorage, now: () => number = Date.now) {
  function readCallDevicePreferences(): CallDevicePreferences {
    return {
      microphoneId: (storage.get(StorageKeys.callPreferredMicrophoneId) ?? '').trim(),
      cameraId: (storage.get(StorageKeys.callPreferredCameraId) ?? '').trim(),
    };
  }

  function writePreference(key: string, value: unknown): void {
    const text = textOf(value);
    if (text === '') storage.remove(key);
    else storage.set(key, text);
  }

  function saveCallDevicePreferences(preferences: Partial<CallDevicePreferences>): CallDevicePreferences {
    if ('microphoneId' in preferences) writePreference(StorageKeys.callPreferredMicrophoneId, preferences.microphoneId);
    if ('cameraId' in preferences) writePreference(StorageKeys.callPreferredCameraId, preferences.cameraId);
    return readCallDevicePreferences();
  }

  function readCallDeviceCatalog(): CallDeviceCatalog {
    const text = storage.get(StorageKeys.callDeviceCatalog);
    if (!text) return emptyCallDeviceCatalog();
    let record: Record<string, unknown>;
    try {
      record = asRecord(JSON.parse(text));
    } catch {
      return emptyCallDeviceCatalog();
    }
    const microphones = cleanDeviceList(record['microphones']);
    const cameras = cleanDeviceList(record['cameras']);
    return {
      microphones,
      cameras,
      defaultMicrophoneId: matchDeviceId(record['defaultMicrophoneId'], microphones),
      defaultCameraId: matchDeviceId(record['defaultCameraId'], cameras),
      refreshedAt: storedTime(record['refreshedAt']),
    };
  }

  function saveCallDeviceCatalog(catalog: unknown): CallDeviceCatalog {
    const record = asRecord(catalog);
    const microphones = cleanDeviceList(record['microphones']);
    const cameras = cleanDeviceList(record['cameras']);
    const stored: CallDeviceCatalog = {
      microphones,
      cameras,
      defaultMicrophoneId: matchDeviceId(record['defaultMicrophoneId'], microphones) || defaultDeviceId(microphones),
      defaultCameraId: matchDeviceId(record['defaultCameraId'], cameras) || defaultDeviceId(cameras),
      refreshedAt: listingTime(record['refreshedAt'], now()),
    };
    storage.set(StorageKeys.callDeviceCatalog, JSON.stringify(stored));
    return stored;
  }

  return { readCallDevicePreferences, saveCallDevicePreferences, readCallDeviceCatalog, saveCallDeviceCatalog };
}

const pageCallDevices = createCallDeviceStore(StorageKv);

export const readCallDevicePreferences = pageCallDevices.readCallDevicePreferences;
export const saveCallDevicePreferences = pageCallDevices.saveCallDevicePreferences;
export const readCallDeviceCatalog = pageCallDevices.readCallDeviceCatalog;
export const saveCallDeviceCatalog = pageCallDevices.saveCallDeviceCatalog;
