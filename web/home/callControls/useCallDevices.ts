import { alignedPreference, createCallDeviceStore, type CallDeviceCatalog } from '../../calls/media/callDevices';
import type { RecordingDeviceCatalog } from '../../settings/notifications/recordingDevices';
import { createRecordingDevices } from '../../settings/notifications/recordingDevices';
import { StorageKeys } from '../../shell/storage/storageKeys';
import type { HomeContext } from '../state/homeContext';

export const DEVICE_CHANGE_DEBOUNCE_MS = 360;
export const LOCATION_PROMPT_DELAY_MS = 800;

export interface CallDeviceDeps {
  ensurePermission(kind: 'microphone' | 'camera' | 'location'): Promise<unknown>;
  mediaDevices(): MediaDevices | undefined;
  /** Sends a shell event to every window; absent in the browser build. */
  emitShellEvent: ((event: string, payload: unknown) => Promise<void>) | null;
  page: Pick<Window, 'dispatchEvent'>;
  now(): number;
}

/** The main window's device catalogs, the preferences they keep valid, and the media prompts at start. */
export function useCallDevices(ctx: HomeContext, deps: CallDeviceDeps) {
  const { platform, storage } = ctx;
  const callDevices = createCallDeviceStore(storage);
  const recordingDevices = createRecordingDevices({ storage, now: deps.now, mediaDevices: deps.mediaDevices });
  let deviceChangeTimer: ReturnType<typeof setTimeout> | null = null;
  let locationTimer: ReturnType<typeof setTimeout> | null = null;
  let locationAsked = false;

  const resetPending = () => platform.isWindows && storage.get(StorageKeys.desktopMediaPermissionResetPending) === '1';

  function announce(event: string, payload: CallDeviceCatalog | RecordingDeviceCatalog): void {
    deps.page.dispatchEvent(new CustomEvent(event, { detail: payload }));
    if (platform.isDesktop && deps.emitShellEvent) void deps.emitShellEvent(event, payload).catch(() => undefined);
  }

  async function refreshCallDeviceCatalog(options: { requestPermissions?: boolean } = {}): Promise<void> {
    if (resetPending()) return;
    if (options.requestPermissions !== false && platform.isDesktop) {
      await Promise.all([deps.ensurePermission('microphone').catch(() => undefined), deps.ensurePermission('camera').catch(() => undefined)]);
    }
    const catalog = callDevices.saveCallDeviceCatalog(await ctx.neighbours.calls.listAvailableDeviceCatalog());
    const stored = callDevices.readCallDevicePreferences();
    const aligned = { microphoneId: alignedPreference(stored.microphoneId, catalog.microphones), cameraId: alignedPreference(stored.cameraId, catalog.cameras) };
    if (aligned.microphoneId !== stored.microphoneId || aligned.cameraId !== stored.cameraId) callDevices.saveCallDevicePreferences(aligned);
    announce('vk:call-device-catalog-updated', catalog);
    await ctx.neighbours.calls.syncPreferredDevices().catch(() => undefined);
  }

  async function refreshRecordingDeviceCatalog(options: { requestPermissions?: boolean } = {}): Promise<void> {
    if (resetPending()) return;
    if (options.requestPermissions !== false && platform.isDesktop) await deps.ensurePermission('microphone').catch(() => undefined);
    const catalog = recordingDevices.saveRecordingDeviceCatalog(await recordingDevices.enumerateRecordingDevices());
    const stored = recordingDevices.readRecordingDevicePreferences().microphoneId;
    const aligned = alignedPreference(stored, catalog.microphones);
    if (aligned !== stored) recordingDevices.saveRecordingDevicePreferences({ microphoneId: aligned });
    announce('vk:audio-recording-device-catalog-updated', catalog);
  }

  /** Windows start-up after the settings window reset the media permissions: ask again, once. */
  async function reaskMediaPermissionsAfterReset(): Promise<boolean> {
    if (!platform.isWindows || storage.get(StorageKeys.desktopMediaPermissionResetPending) !== '1') return false;
    storage.remove(StorageKeys.desktopMediaPermissionResetPending);
    ctx.toast.info('正在重新申请桌面端媒体权限，请根据系统弹窗完成授权');
    for (const kind of ['microphone', 'camera', 'location'] as const) await deps.ensurePermission(kind).catch(() => undefined);
    await refreshCallDeviceCatalog().catch(() => undefined);
    await refreshRecordingDeviceCatalog().catch(() => undefined);
    return true;
  }

  function onMediaDevicesChanged(): void {
    if (deviceChangeTimer !== null) clearTimeout(deviceChangeTimer);
    deviceChangeTimer = setTimeout(() => {
      deviceChangeTimer = null;
      void refreshCallDeviceCatalog({ requestPermissions: false }).catch(() => undefined);
      void refreshRecordingDeviceCatalog({ requestPermissions: false }).catch(() => undefined);
    }, DEVICE_CHANGE_DEBOUNCE_MS);
  }

  function scheduleLocationPermissionRequest(): void {
    if (!platform.isMacOS || locationAsked) return;
    if (locationTimer !== null) clearTimeout(locationTimer);
    locationTimer = setTimeout(() => {
      locationTimer = null;
      if (locationAsked) return;
      locationAsked = true;
      void deps.ensurePermission('location').catch(() => undefined);
    }, LOCATION_PROMPT_DELAY_MS);
  }

  function install(): () => void {
    const media = deps.mediaDevices();
    media?.addEventListener?.('devicechange', onMediaDevicesChanged);
    return () => {
      media?.removeEventListener?.('devicechange', onMediaDevicesChanged);
      if (deviceChangeTimer !== null) clearTimeout(deviceChangeTimer);
      deviceChangeTimer = null;
    };
  }

  /** Sign-out: the location prompt is asked again at the next sign-in. */
  function resetSession(): void {
    if (locationTimer !== null) clearTimeout(locationTimer);
    locationTimer = null;
    locationAsked = false;
  }

  return {
    refreshCallDeviceCatalog,
    refreshRecordingDeviceCatalog,
    reaskMediaPermissionsAfterReset,
    onMediaDevicesChanged,
    scheduleLocationPermissionRequest,
    install,
    resetSession,
  };
}
