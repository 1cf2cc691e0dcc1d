// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { browserStorage } from '../../test-support/memoryStorage';
import { StorageKeys } from '../../shell/storage/storageKeys';
import { createCallDeviceStore, emptyCallDeviceCatalog, findDeviceLabel, normalizeCallDeviceCatalog, resolveCallDeviceId } from './callDevices';

const NOW = 1765790000000;

function setup() {
  const storage = browserStorage();
  return { storage, store: createCallDeviceStore(storage, () => NOW) };
}

const catalog = {
  ...emptyCallDeviceCatalog(),
  microphones: [{ deviceId: 'default', label: '默认' }, { deviceId: 'usb', label: 'USB' }],
  cameras: [{ deviceId: 'front', label: '前置' }],
  defaultMicrophoneId: 'default',
  defaultCameraId: 'front',
};

describe('call device catalog', () => {
  it('reads a stored catalog with repeated ids dropped and an unlisted default emptied', () => {
    const { storage, store } = setup();
    storage.set(
      StorageKeys.callDeviceCatalog,
      JSON.stringify({ microphones: [{ deviceId: 'm', label: 'first' }, { deviceId: 'm', label: 'second' }], cameras: 'nope', defaultMicrophoneId: 'x', defaultCameraId: 'c', refreshedAt: -3 }),
    );
    expect(store.readCallDeviceCatalog()).toEqual({ microphones: [{ deviceId: 'm', label: 'first' }], cameras: [], defaultMicrophoneId: '', defaultCameraId: '', refreshedAt: 0 });
    storage.set(StorageKeys.callDeviceCatalog, 'not json');
    expect(store.readCallDeviceCatalog()).toEqual(emptyCallDeviceCatalog());
  });

  it('saving replaces an unlisted default by the "default" device, else the first, and times the listing', () => {
    const { storage, store } = setup();
    const saved = store.saveCallDeviceCatalog({ microphones: [{ deviceId: 'usb' }, { deviceId: 'default' }], cameras: [{ deviceId: 'back' }, { deviceId: 'front' }], defaultMicrophoneId: 'gone', defaultCameraId: 'gone', refreshedAt: -5 });
    expect(saved).toMatchObject({ defaultMicrophoneId: 'default', defaultCameraId: 'back', refreshedAt: 0 });
    expect(JSON.parse(storage.get(StorageKeys.callDeviceCatalog) ?? '')).toEqual(saved);
    expect(store.saveCallDeviceCatalog({ microphones: [] }).refreshedAt).toBe(NOW);
  });

  it('normalising ignores the given defaults', () => {
    expect(normalizeCallDeviceCatalog({ microphones: [{ deviceId: 'usb' }, { deviceId: 'default' }], defaultMicrophoneId: 'usb', refreshedAt: 9 })).toMatchObject({ defaultMicrophoneId: 'default', refreshedAt: 9 });
  });

  it.each([
    { kind: 'microphone', preferred: ' usb ', expected: 'usb' },
    { kind: 'camera', preferred: 'gone', expected: 'front' },
    { kind: 'camera', preferred: 'usb', expected: 'front' },
  ])('resolves the $kind preference $preferred', ({ kind, preferred, expected }) => {
    expect(resolveCallDeviceId(kind, preferred, catalog)).toBe(expected);
  });

  it('finds a label or gives the fallback', () => {
    expect(findDeviceLabel(' usb', catalog.microphones, '未检测到默认麦克风')).toBe('USB');
    expect(findDeviceLabel('gone', catalog.microphones, '未检测到默认麦克风')).toBe('未检测到默认麦克风');
  });
});

describe('call device preferences', () => {
  it('a blank camera removes its key and leaves the microphone alone', () => {
    const { storage, store } = setup();
    store.saveCallDevicePreferences({ microphoneId: ' usb ', cameraId: 'front' });
    expect(store.saveCallDevicePreferences({ cameraId: ' ' })).toEqual({ microphoneId: 'usb', cameraId: '' });
    expect(storage.get(StorageKeys.callPreferredCameraId)).toBeNull();
  });
});
