import { cleanDeviceList, defaultDeviceId, listingTime, matchDeviceId, type MediaDeviceEntry } from '../../calls/media/callDevices';
import { StorageKv, type StorageKvStore } from '../../shell/storage/storageKv';
import { StorageKeys } from '../../shell/storage/storageKeys';

/** The microphones last seen for voice messages; keys in the stored JSON follow this order. */
export interface RecordingDeviceCatalog {
  microphones: MediaDeviceEntry[];
  defaultMicrophoneId: string;
  refreshedAt: number;
}

export interface RecordingDevicePreferences {
  microphoneId: string;
}

type DeviceStorage = Pick<StorageKvStore, 'get' | 'set' | 'remove'>;

export interface RecordingDeviceDeps {
  storage: DeviceStorage;
  now: () => number;
  mediaDevices: () => Pick<MediaDevices, 'enumerateDevices'> | undefined;
}

export function emptyRecordingDeviceCatalog(): RecordingDeviceCatalog {
  return { microphones: [], defaultMicrophoneId: '', refreshedAt: 0 };
}

function asRecord(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

/** The preferred microphone when the catalog lists it, else the catalog's default (maybe ""). */
export function resolveRecordingMicrophoneId(preferredId: unknown, catalog: RecordingDeviceCatalog): string {
  return matchDeviceId(preferredId, catalog.microphones) || catalog.defaultMicrophoneId;
}

export function createRecordingDevices(deps: RecordingDeviceDeps) {
  const { storage } = deps;

  function readRecordingDevicePreferences(): RecordingDevicePreferences {
    return { microphoneId: (storage.get(StorageKeys.audioMessageRecordingPreferredMicrophoneId) ?? '').trim() };
  }

  function saveRecordingDevicePreferences(preferences: Partial<RecordingDevicePreferences>): RecordingDevicePreferences {
    if ('microphoneId' in preferences) {
      const id = typeof preferences.microphoneId === 'string' ? preferences.microphoneId.trim() : '';
      if (id === '') storage.remove(StorageKeys.audioMessageRecordingPreferredMicrophoneId);
      else storage.set(StorageKeys.audioMessageRecordingPreferredMicrophoneId, id);
    }
    return readRecordingDevicePreferences();
  }

  function readRecordingDeviceCatalog(): RecordingDeviceCatalog {
    const text = storage.get(StorageKeys.audioMessageRecordingDeviceCatalog);
    if (!text) return emptyRecordingDeviceCatalog();
    let record: Record<string, unknown>;
    try {
      record = asRecord(JSON.parse(text));
    } catch {
      return emptyRecordingDeviceCatalog();
    }
    const microphones = cleanDeviceList(record['microphones']);
    const refreshedAt = record['refreshedAt'];
    return {
      microphones,
      defaultMicrophoneId: matchDeviceId(record['defaultMicrophoneId'], microphones),
      refreshedAt: typeof refreshedAt === 'number' && Number.isFinite(refreshedAt) && refreshedAt > 0 ? refreshedAt : 0,
    };
  }

  function saveRecordingDeviceCatalog(catalog: unknown): RecordingDeviceCatalog {
    const record = asRecord(catalog);
    const microphones = cleanDeviceList(record['microphones']);
    const stored: RecordingDeviceCatalog = {
      microphones,
      defaultMicrophoneId: matchDeviceId(record['defaultMicrophoneId'], microphones) || defaultDeviceId(microphones),
      refreshedAt: listingTime(record['refreshedAt'], deps.now()),
    };
    storage.set(StorageKeys.audioMessageRecordingDeviceCatalog, JSON.stringify(stored));
    return stored;
  }

  /** A fresh listing of the audio inputs; it stores nothing. Enumeration errors reach the caller. */
  async function enumerateRecordingDevices(): Promise<RecordingDeviceCatalog> {
    const devices = deps.mediaDevices();
    if (!devices || typeof devices.enumerateDevices !== 'function') return emptyRecordingDeviceCatalog();
    const listed = await devices.enumerateDevices();
    const microphones = cleanDeviceList(listed.filter((device) => device.kind === 'audioinput').map((device) => ({ deviceId: device.deviceId, label: device.label })));
    return { microphones, defaultMicrophoneId: defaultDeviceId(microphones), refreshedAt: deps.now() };
  }

  return { readRecordingDevicePreferences, saveRecordingDevicePreferences, readRecordingDeviceCatalog, saveRecordingDeviceCatalog, enumerateRecordingDevices };
}

const pageRecordingDevices = createRecordingDevices({
  storage: StorageKv,
  now: () => Date.now(),
  mediaDevices: () => (typeof navigator === 'undefined' ? undefined : navigator.mediaDevices),
});

export const readRecordingDevicePreferences = pageRecordingDevices.readRecordingDevicePreferences;
export const saveRecordingDevicePreferences = pageRecordingDevices.saveRecordingDevicePreferences;
export const readRecordingDeviceCatalog = pageRecordingDevices.readRecordingDeviceCatalog;
export const saveRecordingDeviceCatalog = pageRecordingDevices.saveRecordingDeviceCatalog;
export const enumerateRecordingDevices = pageRecordingDevices.enumerateRecordingDevices;
