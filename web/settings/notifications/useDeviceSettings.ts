import { reactive } from 'vue';
import {
  alignedPreference,
  findDeviceLabel,
  matchDeviceId,
  resolveCallDeviceId,
  type CallDeviceCatalog,
  type CallDevicePreferences,
  type MediaDeviceEntry,
} from '../../calls/media/callDevices';
import type { ToastQueue } from '../../shell/widgets/toast';
import { resolveRecordingMicrophoneId, type RecordingDeviceCatalog, type RecordingDevicePreferences } from './recordingDevices';
import { SettingsEvents, type SettingsEventName } from '../services/settingsEvents';
import type { SettingsCallEngine } from '../services/settingsNeighbours';
import { errorMessageOr } from '../../shell/errorText';

export const DEVICE_ANSWER_TIMEOUT_MS = 5000;

export interface DeviceStores {
  readCallDeviceCatalog(): CallDeviceCatalog;
  saveCallDeviceCatalog(catalog: unknown): CallDeviceCatalog;
  readCallDevicePreferences(): CallDevicePreferences;
  saveCallDevicePreferences(preferences: Partial<CallDevicePreferences>): CallDevicePreferences;
  readRecordingDeviceCatalog(): RecordingDeviceCatalog;
  saveRecordingDeviceCatalog(catalog: unknown): RecordingDeviceCatalog;
  readRecordingDevicePreferences(): RecordingDevicePreferences;
  saveRecordingDevicePreferences(preferences: Partial<RecordingDevicePreferences>): RecordingDevicePreferences;
  enumerateRecordingDevices(): Promise<RecordingDeviceCatalog>;
}

export interface DeviceSettingsDeps {
  desktop: boolean;
  stores: DeviceStores;
  callEngine: SettingsCallEngine | null;
  announce: (name: SettingsEventName, payload: unknown) => Promise<unknown>;
  /** The request to the main window: the DOM event here and the shell event; false when it could not go out. */
  emitToAll: (name: SettingsEventName, payload: unknown) => Promise<boolean>;
  target: () => EventTarget;
  toast: Pick<ToastQueue, 'error'>;
}

export type DeviceRow = 'callMicrophone' | 'callCamera' | 'recordingMicrophone';

const DEFAULT_LABELS: Readonly<Record<DeviceRow, string>> = {
  callMicrophone: '未检测到默认麦克风',
  callCamera: '未检测到默认摄像头',
  recordingMicrophone: '未检测到默认录音麦克风',
};

const ROW_TEXTS: Readonly<Record<DeviceRow, { loading: string; listed: string; desktopEmpty: string; browserEmpty: string }>> = {
  callMicrophone: {
    loading: '正在读取可用麦克风...',
    listed: '这里会显示当前可用于通话的麦克风设备，你可以选择自己常用的设备。',
    desktopEmpty: '暂时还没有读取到可用麦克风，请点击刷新设备。',
    browserEmpty: '当前未检测到可用麦克风，可先确认权限已开启后再刷新。',
  },
  callCamera: {
    loading: '正在读取可用摄像头...',
    listed: '这里会显示当前可用于通话的摄像头设备，你可以选择自己常用的设备。',
    desktopEmpty: '暂时还没有读取到可用摄像头，请点击刷新设备。',
    browserEmpty: '当前未检测到可用摄像头，可先确认权限已开启后再刷新。',
  },
  recordingMicrophone: {
    loading: '正在读取可用于语音消息录制的麦克风...',
    listed: '这里只影响聊天输入框的语音录制，不会影响通话中的麦克风设置。',
    desktopEmpty: '暂时还没有读取到可用于语音录制的麦克风，请点击刷新设备。',
    browserEmpty: '当前未检测到可用于语音录制的麦克风，可先确认权限已开启后再刷新。',
  },
};

/** The default call devices and the voice-message microphone. */
export function useDeviceSettings(deps: DeviceSettingsDeps) {
  const { stores } = deps;
  const call = reactive({ catalog: stores.readCallDeviceCatalog(), microphoneId: '', cameraId: '', loading: false });
  const recording = reactive({ catalog: stores.readRecordingDeviceCatalog(), microphoneId: '', loading: false });
  const timers: Record<'call' | 'recording', ReturnType<typeof setTimeout> | null> = { call: null, recording: null };

  function endLoading(list: 'call' | 'recording'): void {
    const timer = timers[list];
    if (timer !== null) clearTimeout(timer);
    timers[list] = null;
    (list === 'call' ? call : recording).loading = false;
  }

  function applyCallCatalog(catalog: CallDeviceCatalog): void {
    call.catalog = catalog;
    const stored = stores.readCallDevicePreferences();
    const microphoneId = alignedPreference(stored.microphoneId, catalog.microphones);
    const cameraId = alignedPreference(stored.cameraId, catalog.cameras);
    call.microphoneId = microphoneId;
    call.cameraId = cameraId;
    if (microphoneId !== stored.microphoneId || cameraId !== stored.cameraId) {
      void deps.announce(SettingsEvents.callDevices, stores.saveCallDevicePreferences({ microphoneId, cameraId }));
    }
  }

  function applyRecordingCatalog(catalog: RecordingDeviceCatalog): void {
    recording.catalog = catalog;
    const stored = stores.readRecordingDevicePreferences();
    const microphoneId = alignedPreference(stored.microphoneId, catalog.microphones);
    recording.microphoneId = microphoneId;
    if (microphoneId !== stored.microphoneId) {
      void deps.announce(SettingsEvents.recordingDevice, stores.saveRecordingDevicePreferences({ microphoneId }));
    }
  }

  async function loadBrowserCall(): Promise<void> {
    call.loading = true;
    try {
      if (!deps.callEngine) throw new Error('读取音视频设备失败');
      applyCallCatalog(stores.saveCallDeviceCatalog(await deps.callEngine.listAvailableDeviceCatalog()));
    } catch (error) {
      deps.toast.error(errorMessageOr(error, '读取音视频设备失败'));
    } finally {
      call.loading = false;
    }
  }

  async function loadBrowserRecording(): Promise<void> {
    recording.loading = true;
    try {
      applyRecordingCatalog(stores.saveRecordingDeviceCatalog(await stores.enumerateRecordingDevices()));
    } catch (error) {
      deps.toast.error(errorMessageOr(error, '读取语音录制设备失败'));
    } finally {
      recording.loading = false;
    }
  }

  /** The desktop shows the stored lists; the browser build reads the devices itself. */
  async function load(): Promise<void> {
    if (deps.desktop) {
      applyCallCatalog(stores.readCallDeviceCatalog());
      applyRecordingCatalog(stores.readRecordingDeviceCatalog());
      return;
    }
    await Promise.all([call.loading ? null : loadBrowserCall(), recording.loading ? null : loadBrowserRecording()]);
  }

  async function askMainWindow(list: 'call' | 'recording'): Promise<void> {
    const state = list === 'call' ? call : recording;
    if (state.loading) return;
    state.loading = true;
    const timer = timers[list];
    if (timer !== null) clearTimeout(timer);
    timers[list] = setTimeout(() => endLoading(list), DEVICE_ANSWER_TIMEOUT_MS);
    const name = list === 'call' ? SettingsEvents.callDeviceCatalogRefresh : SettingsEvents.recordingDeviceCatalogRefresh;
    deps.target().dispatchEvent(new CustomEvent(name));
    if (!(await deps.emitToAll(name, {}))) endLoading(list);
  }

  async function refresh(): Promise<void> {
    if (deps.desktop) await Promise.all([askMainWindow('call'), askMainWindow('recording')]);
    else await Promise.all([call.loading ? null : loadBrowserCall(), recording.loading ? null : loadBrowserRecording()]);
  }

  /** An answer of the main window, from any window and at any time. */
  function receiveCallCatalog(payload: unknown): void {
    applyCallCatalog(payload && typeof payload === 'object' ? stores.saveCallDeviceCatalog(payload) : stores.readCallDeviceCatalog());
    endLoading('call');
  }

  function receiveRecordingCatalog(payload: unknown): void {
    applyRecordingCatalog(payload && typeof payload === 'object' ? stores.saveRecordingDeviceCatalog(payload) : stores.readRecordingDeviceCatalog());
    endLoading('recording');
  }

  function listOf(row: DeviceRow): MediaDeviceEntry[] {
    if (row === 'callMicrophone') return call.catalog.microphones;
    if (row === 'callCamera') return call.catalog.cameras;
    return recording.catalog.microphones;
  }

  function chosenId(row: DeviceRow): string {
    if (row === 'callMicrophone') return call.microphoneId;
    if (row === 'callCamera') return call.cameraId;
    return recording.microphoneId;
  }

  function defaultLabel(row: DeviceRow): string {
    const id = row === 'callMicrophone' ? call.catalog.defaultMicrophoneId : row === 'callCamera' ? call.catalog.defaultCameraId : recording.catalog.defaultMicrophoneId;
    return findDeviceLabel(id, listOf(row), DEFAULT_LABELS[row]);
  }

  function triggerText(row: DeviceRow): string {
    const effective =
      row === 'recordingMicrophone'
        ? resolveRecordingMicrophoneId(recording.microphoneId, recording.catalog)
        : resolveCallDeviceId(row === 'callMicrophone' ? 'microphone' : 'camera', chosenId(row), call.catalog);
    return findDeviceLabel(effective, listOf(row), defaultLabel(row));
  }

  function description(row: DeviceRow): string {
    const texts = ROW_TEXTS[row];
    if ((row === 'recordingMicrophone' ? recording : call).loading) return texts.loading;
    if (listOf(row).length > 0) return texts.listed;
    return deps.desktop ? texts.desktopEmpty : texts.browserEmpty;
  }

  function choose(row: DeviceRow, id: string): void {
    const matched = matchDeviceId(id, listOf(row));
    if (row === 'recordingMicrophone') {
      recording.microphoneId = matched;
      void deps.announce(SettingsEvents.recordingDevice, stores.saveRecordingDevicePreferences({ microphoneId: matched }));
      return;
    }
    if (row === 'callMicrophone') call.microphoneId = matched;
    else call.cameraId = matched;
    stores.saveCallDevicePreferences(row === 'callMicrophone' ? { microphoneId: matched } : { cameraId: matched });
    void deps.announce(SettingsEvents.callDevices, stores.readCallDevicePreferences());
  }

  function dispose(): void {
    endLoading('call');
    endLoading('recording');
  }

  return { call, recording, load, refresh, receiveCallCatalog, receiveRecordingCatalog, listOf, chosenId, defaultLabel, triggerText, description, choose, dispose };
}

export type DeviceSettings = ReturnType<typeof useDeviceSettings>;
