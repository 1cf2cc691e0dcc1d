// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createCallDeviceStore, type CallDeviceCatalog } from '../../calls/media/callDevices';
import { StorageKeys } from '../../shell/storage/storageKeys';
import { browserStorage } from '../../test-support/memoryStorage';
import { createRecordingDevices } from './recordingDevices';
import { SettingsEvents } from '../services/settingsEvents';
import { DEVICE_ANSWER_TIMEOUT_MS, useDeviceSettings } from './useDeviceSettings';

const mic = (deviceId: string, label = deviceId) => ({ deviceId, label });

function setup(options: { desktop?: boolean; emitOk?: boolean; enumerate?: MediaDeviceInfo[]; engineCatalog?: CallDeviceCatalog } = {}) {
  const storage = browserStorage();
  const stores = {
    ...createCallDeviceStore(storage, () => 1),
    ...createRecordingDevices({ storage, now: () => 1, mediaDevices: () => (options.enumerate ? { enumerateDevices: async () => options.enumerate! } : undefined) }),
  };
  const announced: { name: string; payload: unknown }[] = [];
  const emitted: string[] = [];
  const page = new EventTarget();
  const dispatched: string[] = [];
  for (const name of [SettingsEvents.callDeviceCatalogRefresh, SettingsEvents.recordingDeviceCatalogRefresh]) page.addEventListener(name, () => dispatched.push(name));
  const devices = useDeviceSettings({
    desktop: options.desktop ?? true,
    stores,
    callEngine: { listAvailableDeviceCatalog: async () => options.engineCatalog ?? { microphones: [mic('default', '默认麦克风')], cameras: [], defaultMicrophoneId: '', defaultCameraId: '', refreshedAt: 5 } },
    announce: async (name, payload) => void announced.push({ name, payload }),
    emitToAll: async (name) => {
      emitted.push(name);
      return options.emitOk ?? true;
    },
    target: () => page,
    toast: { error: vi.fn() },
  });
  return { storage, stores, devices, announced, emitted, dispatched };
}

afterEach(() => vi.useRealTimers());

describe('device lists of the settings window', () => {
  it('a preferred call microphone missing from a new catalog is cleared and announced once for both', () => {
    const { storage, stores, devices, announced } = setup();
    stores.saveCallDevicePreferences({ microphoneId: 'usb', cameraId: 'front' });
    devices.receiveCallCatalog({ microphones: [mic('default')], cameras: [mic('front')], defaultMicrophoneId: 'default', defaultCameraId: 'front', refreshedAt: 9 });
    expect(storage.get(StorageKeys.callPreferredMicrophoneId)).toBeNull();
    expect(announced).toEqual([{ name: SettingsEvents.callDevices, payload: { microphoneId: '', cameraId: 'front' } }]);
    devices.receiveCallCatalog(undefined);
    expect(announced).toHaveLength(1);
  });

  it.each([
    ['the desktop window opens with no stored lists', { desktop: true }, (devices: ReturnType<typeof setup>['devices']) => devices.load()],
    ['the browser build lists no devices before access', { desktop: false, enumerate: [] }, (devices: ReturnType<typeof setup>['devices']) => devices.load()],
    ['the main window answers empty lists', { desktop: true }, async (devices: ReturnType<typeof setup>['devices']) => {
      devices.receiveCallCatalog({ microphones: [], cameras: [], refreshedAt: 9 });
      devices.receiveRecordingCatalog({ microphones: [], refreshedAt: 9 });
    }],
  ])('keeps the stored devices when %s', async (_road, options, act) => {
    const kit = setup({ ...options, engineCatalog: { microphones: [], cameras: [], defaultMicrophoneId: '', defaultCameraId: '', refreshedAt: 5 } });
    kit.stores.saveCallDevicePreferences({ microphoneId: 'usb', cameraId: 'front' });
    kit.stores.saveRecordingDevicePreferences({ microphoneId: 'headset' });
    await act(kit.devices);
    expect(kit.announced).toEqual([]);
    expect(kit.stores.readCallDevicePreferences()).toEqual({ microphoneId: 'usb', cameraId: 'front' });
    expect(kit.stores.readRecordingDevicePreferences().microphoneId).toBe('headset');
  });

  it('two quick refreshes on the desktop ask the main window once per list; the answer ends the wait', async () => {
    vi.useFakeTimers();
    const { devices, emitted, dispatched } = setup();
    await devices.refresh();
    await devices.refresh();
    expect(emitted).toEqual([SettingsEvents.callDeviceCatalogRefresh, SettingsEvents.recordingDeviceCatalogRefresh]);
    expect(dispatched).toEqual(emitted);
    expect(devices.description('callMicrophone')).toBe('正在读取可用麦克风...');
    devices.receiveRecordingCatalog({ microphones: [mic('usb', 'USB')] });
    expect(devices.recording.loading).toBe(false);
    expect(devices.call.loading).toBe(true);
    vi.advanceTimersByTime(DEVICE_ANSWER_TIMEOUT_MS);
    expect(devices.call.loading).toBe(false);
    expect(devices.description('callMicrophone')).toBe('暂时还没有读取到可用麦克风，请点击刷新设备。');
    expect(devices.triggerText('recordingMicrophone')).toBe('USB');
  });

  it('a request that cannot be sent ends the loading at once', async () => {
    const { devices } = setup({ emitOk: false });
    await devices.refresh();
    expect(devices.call.loading || devices.recording.loading).toBe(false);
  });

  it('choosing a device stores that preference only and announces the stored pair', () => {
    const { stores, devices, announced } = setup();
    stores.saveCallDevicePreferences({ cameraId: 'front' });
    devices.receiveCallCatalog({ microphones: [mic('default'), mic('usb', 'USB')], cameras: [mic('front', '前置')] });
    devices.choose('callMicrophone', 'usb');
    devices.choose('recordingMicrophone', 'nope');
    expect(stores.readCallDevicePreferences()).toEqual({ microphoneId: 'usb', cameraId: 'front' });
    expect(announced).toEqual([
      { name: SettingsEvents.callDevices, payload: { microphoneId: 'usb', cameraId: 'front' } },
      { name: SettingsEvents.recordingDevice, payload: { microphoneId: '' } },
    ]);
    expect(devices.triggerText('callCamera')).toBe('前置');
    expect(devices.defaultLabel('recordingMicrophone')).toBe('未检测到默认录音麦克风');
  });

  it('the browser build reads the devices itself and stores them', async () => {
    const { storage, devices, emitted } = setup({ desktop: false, enumerate: [{ kind: 'audioinput', deviceId: 'jack', label: '耳机' } as MediaDeviceInfo] });
    await devices.refresh();
    expect(emitted).toEqual([]);
    expect(devices.triggerText('callMicrophone')).toBe('默认麦克风');
    expect(devices.triggerText('recordingMicrophone')).toBe('耳机');
    expect(JSON.parse(storage.get(StorageKeys.audioMessageRecordingDeviceCatalog) ?? '').defaultMicrophoneId).toBe('jack');
  });
});
