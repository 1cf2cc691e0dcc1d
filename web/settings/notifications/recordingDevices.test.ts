// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { browserStorage } from '../../test-support/memoryStorage';
import { StorageKeys } from '../../shell/storage/storageKeys';
import { createRecordingDevices, emptyRecordingDeviceCatalog, resolveRecordingMicrophoneId } from './recordingDevices';

const NOW = 1765790000000;

function setup(devices?: MediaDeviceInfo[] | Error) {
  const storage = browserStorage();
  const mediaDevices =
    devices === undefined
      ? undefined
      : { enumerateDevices: async () => (devices instanceof Error ? Promise.reject(devices) : devices) };
  return { storage, store: createRecordingDevices({ storage, now: () => NOW, mediaDevices: () => mediaDevices }) };
}

const device = (kind: string, deviceId: string, label = '') => ({ kind, deviceId, label }) as MediaDeviceInfo;

describe('recording device catalog', () => {
  it('reads a stored catalog cleaned, with a default only when it is listed', () => {
    const { storage, store } = setup();
    storage.set(
      StorageKeys.audioMessageRecordingDeviceCatalog,
      JSON.stringify({ microphones: [{ deviceId: ' a ', label: '' }, { deviceId: 'a', label: 'X' }, { deviceId: ' ' }], defaultMicrophoneId: 'b', refreshedAt: 42 }),
    );
    expect(store.readRecordingDeviceCatalog()).toEqual({ microphones: [{ deviceId: 'a', label: '未命名设备' }], defaultMicrophoneId: '', refreshedAt: 42 });
  });

  it.each([
    { name: 'nothing stored', text: null },
    { name: 'text that is not JSON', text: '{oops' },
    { name: 'a list where a record belongs', text: '[1,2]' },
  ])('reads $name as the empty catalog', ({ text }) => {
    const { storage, store } = setup();
    if (text !== null) storage.set(StorageKeys.audioMessageRecordingDeviceCatalog, text);
    expect(store.readRecordingDeviceCatalog()).toEqual(emptyRecordingDeviceCatalog());
  });

  it.each([
    { name: 'the "default" entry', given: { microphones: [{ deviceId: 'usb' }, { deviceId: 'default' }] }, stored: 'default', at: NOW },
    { name: 'the first entry without one', given: { microphones: [{ deviceId: 'usb' }, { deviceId: 'jack' }], refreshedAt: -5 }, stored: 'usb', at: 0 },
    { name: 'a listed default', given: { microphones: [{ deviceId: 'usb' }, { deviceId: 'jack' }], defaultMicrophoneId: 'jack', refreshedAt: 7 }, stored: 'jack', at: 7 },
  ])('saving picks $name as default and stores what it answers', ({ given, stored, at }) => {
    const { storage, store } = setup();
    const saved = store.saveRecordingDeviceCatalog(given);
    expect(saved).toMatchObject({ defaultMicrophoneId: stored, refreshedAt: at });
    expect(Object.keys(saved)).toEqual(['microphones', 'defaultMicrophoneId', 'refreshedAt']);
    expect(JSON.parse(storage.get(StorageKeys.audioMessageRecordingDeviceCatalog) ?? '')).toEqual(saved);
  });

  it('enumerates the audio inputs only, and stores nothing', async () => {
    const { storage, store } = setup([device('videoinput', 'cam'), device('audioinput', 'usb', ' USB '), device('audioinput', 'default'), device('audiooutput', 'spk')]);
    expect(await store.enumerateRecordingDevices()).toEqual({
      microphones: [
        { deviceId: 'usb', label: 'USB' },
        { deviceId: 'default', label: '未命名设备' },
      ],
      defaultMicrophoneId: 'default',
      refreshedAt: NOW,
    });
    expect(storage.get(StorageKeys.audioMessageRecordingDeviceCatalog)).toBeNull();
  });

  it('answers the empty catalog without enumeration and hands a failing one to the caller', async () => {
    expect(await setup().store.enumerateRecordingDevices()).toEqual(emptyRecordingDeviceCatalog());
    await expect(setup(new Error('denied')).store.enumerateRecordingDevices()).rejects.toThrow('denied');
  });
});

describe('recording device preference', () => {
  it('writes only a given field; a blank one removes the key', () => {
    const { storage, store } = setup();
    expect(store.saveRecordingDevicePreferences({ microphoneId: ' usb ' })).toEqual({ microphoneId: 'usb' });
    expect(store.saveRecordingDevicePreferences({})).toEqual({ microphoneId: 'usb' });
    expect(store.saveRecordingDevicePreferences({ microphoneId: '  ' })).toEqual({ microphoneId: '' });
    expect(storage.get(StorageKeys.audioMessageRecordingPreferredMicrophoneId)).toBeNull();
  });

  it.each([
    { name: 'a listed preference', preferred: ' jack ', expected: 'jack' },
    { name: 'a preference that is gone', preferred: 'gone', expected: 'usb' },
    { name: 'no preference', preferred: '', expected: 'usb' },
  ])('resolves $name', ({ preferred, expected }) => {
    const catalog = { microphones: [{ deviceId: 'usb', label: 'U' }, { deviceId: 'jack', label: 'J' }], defaultMicrophoneId: 'usb', refreshedAt: 1 };
    expect(resolveRecordingMicrophoneId(preferred, catalog)).toBe(expected);
  });

  it('resolves to "" with an empty catalog, so the recorder opens any microphone', () => {
    expect(resolveRecordingMicrophoneId('usb', emptyRecordingDeviceCatalog())).toBe('');
  });
});
