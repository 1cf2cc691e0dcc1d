import { readCallDeviceCatalog, type CallDeviceCatalog } from '../../calls/media/callDevices';
import { mediaDiagnosticLog, type DiagnosticFields } from '../../calls/media/mediaDiagnostics';
import { invokeNative, type NativeInvoke } from '../../shell/native/invokeNative';
import { detectPlatform, isDesktopShell, type PlatformKind } from '../../shell/platform/platform';

export type PermissionKind = 'location' | 'microphone' | 'camera';
export type PermissionState = 'enabled' | 'disabled' | 'not_determined' | 'unsupported';
export type PermissionSource = 'system' | 'site' | 'combined' | 'unknown';
export type PermissionRequestPurpose = 'general' | 'call';

export interface PermissionStatus {
  kind: PermissionKind;
  /** On macOS the native answer passes through unchanged. */
  state: PermissionState | string;
  platform: PlatformKind;
  source: PermissionSource;
}

export interface PermissionRequestResult {
  granted: boolean;
  message: string;
}

export interface CurrentLocation {
  latitude: number;
  longitude: number;
}

export interface DeviceSnapshotEntry {
  kind: 'audioinput' | 'videoinput';
  deviceId: string;
  label: string;
}

/** The parts of the navigator these helpers use. */
export interface PermissionNavigator {
  permissions?: { query(descriptor: { name: string }): Promise<{ state: string }> };
  mediaDevices?: Partial<Pick<MediaDevices, 'getUserMedia' | 'enumerateDevices'>>;
  geolocation?: Pick<Geolocation, 'getCurrentPosition'>;
}

export interface PermissionDeps {
  platform: () => PlatformKind;
  inDesktopShell: () => boolean;
  invoke: NativeInvoke;
  navigator: () => PermissionNavigator | undefined;
  log: (scope: string, fields: DiagnosticFields) => void;
  callDeviceCatalog: () => CallDeviceCatalog;
}

export const LOCATION_TIMEOUT_MS = 10000;
export const LOCATION_MAXIMUM_AGE_MS = 120000;

const KIND_NAMES: Readonly<Record<PermissionKind, string>> = { location: '位置', microphone: '麦克风', camera: '摄像头' };

/**
 * Capture errors that mean no such device is there. The desktop web view answers a plain
 * request with "OverconstrainedError" when it knows no device of the kind at all.
 */
const MISSING_DEVICE_ERRORS: ReadonlySet<string> = new Set(['NotFoundError', 'DevicesNotFoundError', 'OverconstrainedError']);

export function permissionKindName(kind: string): string {
  return kind === 'location' || kind === 'microphone' ? KIND_NAMES[kind] : KIND_NAMES.camera;
}

/** The Windows privacy commands know the camera as "webcam". */
export function windowsPrivacyKind(kind: PermissionKind): string {
  return kind === 'camera' ? 'webcam' : kind;
}

export function permissionDeniedMessage(kind: string, platform: PlatformKind, source: PermissionSource, inDesktopShell: boolean): string {
  const name = permissionKindName(kind);
  if (inDesktopShell && platform === 'windows' && source === 'site') {
    return `${name}权限已被应用内授权提示拦截，请重启应用后重新允许；若仍无效，再到“设置 > 隐私和安全性”中检查系统权限`;
  }
  if (inDesktopShell && platform === 'macos') return `需要${name}权限，请在系统设置 > 隐私与安全性中开启后重试`;
  if (inDesktopShell && platform === 'windows') return `需要${name}权限，请在“设置 > 隐私和安全性”中允许桌面应用访问后重试`;
  if (platform === 'web') return `浏览器已阻止${name}权限，请在地址栏左侧的网站设置中重新开启`;
  return `需要${name}权限`;
}

function errorName(error: unknown): string {
  if (typeof DOMException !== 'undefined' && error instanceof DOMException) return error.name.trim();
  const name = typeof error === 'object' && error !== null ? (error as { name?: unknown }).name : undefined;
  return typeof name === 'string' ? name.trim() : '';
}

function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message.trim();
  const message = typeof error === 'object' && error !== null ? (error as { message?: unknown }).message : undefined;
  if (typeof message === 'string') return message.trim();
  return String(error).trim();
}

function granted(): PermissionRequestResult {
  return { granted: true, message: '' };
}

function refused(message: string): PermissionRequestResult {
  return { granted: false, message };
}

export function createPermissionHelpers(deps: PermissionDeps) {
  const onMac = () => deps.inDesktopShell() && deps.platform() === 'macos';
  const onWindows = () => deps.inDesktopShell() && deps.platform() === 'windows';
  const hint = (kind: string, platform: PlatformKind, source: PermissionSource = 'system') =>
    permissionDeniedMessage(kind, platform, source, deps.inDesktopShell());

  function deviceSnapshot(): DeviceSnapshotEntry[] {
    const catalog = deps.callDeviceCatalog();
    return [
      ...catalog.microphones.map((entry) => ({ kind: 'audioinput' as const, deviceId: entry.deviceId.trim(), label: entry.label.trim() })),
      ...catalog.cameras.map((entry) => ({ kind: 'videoinput' as const, deviceId: entry.deviceId.trim(), label: entry.label.trim() })),
    ];
  }

  async function queryBrowserPermission(kind: PermissionKind): Promise<PermissionState | null> {
    const permissions = deps.navigator()?.permissions;
    if (!permissions || typeof permissions.query !== 'function') return null;
    try {
      const answer = await permissions.query({ name: kind === 'location' ? 'geolocation' : kind });
      if (answer.state === 'granted') return 'enabled';
      if (answer.state === 'denied') return 'disabled';
      if (answer.state === 'prompt') return 'not_determined';
      return null;
    } catch {
      return null;
    }
  }

  async function getPermissionStatus(kind: PermissionKind): Promise<PermissionStatus> {
    const platform = deps.platform();
    const status = (state: string, source: PermissionSource): PermissionStatus => ({ kind, state, platform, source });
    if (onMac()) {
      try {
        const answer = kind === 'location'
          ? await deps.invoke('get_macos_location_permission_status')
          : await deps.invoke('get_macos_media_permission_status', { kind });
        return status(String(answer), 'system');
      } catch {
        return status('unsupported', 'unknown');
      }
    }
    if (onWindows()) {
      let system: string;
      try {
        system = String(await deps.invoke('get_windows_privacy_permission_status', { kind: windowsPrivacyKind(kind) }));
      } catch {
        return status('unsupported', 'unknown');
      }
      const site = await queryBrowserPermission(kind);
      if (system === 'disabled') return status('disabled', 'system');
      if (site === 'disabled') return status('disabled', 'site');
      if (site === 'enabled') return status('enabled', system === 'enabled' ? 'combined' : 'site');
      if (site === 'not_determined') return status('not_determined', 'site');
      return status(system, 'system');
    }
    return status('unsupported', 'unknown');
  }

  async function requestMediaPermission(kind: 'microphone' | 'camera', options: { purpose?: PermissionRequestPurpose } = {}): Promise<PermissionRequestResult> {
    const purpose = options.purpose ?? 'general';
    const platform = deps.platform();
    const media = deps.navigator()?.mediaDevices;
    deps.log('permission.request.start', {
      runtimePlatform: platform,
      kind,
      purpose,
      inDesktopShell: deps.inDesktopShell(),
      hasGetUserMedia: typeof media?.getUserMedia === 'function',
      hasEnumerateDevices: typeof media?.enumerateDevices === 'function',
    });
    if (onMac()) {
      const status = await getPermissionStatus(kind);
      if (status.state === 'enabled') return granted();
      if (status.state === 'disabled') return refused(hint(kind, 'macos', status.source));
      if (await deps.invoke('request_macos_media_permission', { kind }).then((answer) => answer === true, () => false)) return granted();
    }
    if (onWindows()) {
      const status = await getPermissionStatus(kind);
      if (status.state === 'disabled') return refused(hint(kind, 'windows', status.source));
      if (purpose === 'call') {
        deps.log('permission.request.windows-call-skip', { runtimePlatform: platform, kind, purpose });
        return granted();
      }
    }
    if (!media || typeof media.getUserMedia !== 'function') return refused('当前环境不支持媒体权限请求');
    try {
      const stream = await media.getUserMedia(kind === 'microphone' ? { audio: true, video: false } : { audio: false, video: true });
      for (const track of stream.getTracks()) {
        try {
          track.stop();
        } catch {
          // The device is released with the stream anyway.
        }
      }
      deps.log('permission.request.success', { runtimePlatform: platform, kind, purpose, deviceSnapshot: deviceSnapshot() });
      return granted();
    } catch (error) {
      const name = errorName(error);
      deps.log('permission.request.failed', { runtimePlatform: platform, kind, purpose, errorName: name, errorMessage: errorMessage(error), deviceSnapshot: deviceSnapshot() });
      const device = permissionKindName(kind);
      if (name === 'NotAllowedError' || name === 'PermissionDeniedError') return refused(hint(kind, platform, 'system'));
      if (MISSING_DEVICE_ERRORS.has(name)) return refused(`未检测到可用${device}设备`);
      return refused(`${device}调用失败，请稍后重试`);
    }
  }

  function requestDevicePermission(kind: 'microphone' | 'camera'): Promise<PermissionRequestResult> {
    return requestMediaPermission(kind, { purpose: 'general' });
  }

  function currentPosition(geolocation: Pick<Geolocation, 'getCurrentPosition'>): Promise<GeolocationPosition> {
    return new Promise((resolve, reject) =>
      geolocation.getCurrentPosition(resolve, reject, { enableHighAccuracy: true, timeout: LOCATION_TIMEOUT_MS, maximumAge: LOCATION_MAXIMUM_AGE_MS }),
    );
  }

  function finiteLocation(latitude: unknown, longitude: unknown): CurrentLocation {
    if (typeof latitude !== 'number' || typeof longitude !== 'number' || !Number.isFinite(latitude) || !Number.isFinite(longitude)) throw new Error('定位结果无效');
    return { latitude, longitude };
  }

  /** The current position; throws an error whose message can be shown. */
  async function readCurrentLocation(): Promise<CurrentLocation> {
    const platform = deps.platform();
    if (onMac()) {
      let answer: unknown;
      try {
        answer = await deps.invoke('get_macos_current_location');
      } catch (error) {
        throw new Error(errorMessage(error) || hint('location', 'macos'));
      }
      const record = (typeof answer === 'object' && answer !== null ? answer : {}) as Record<string, unknown>;
      return finiteLocation(record['latitude'], record['longitude']);
    }
    const geolocation = deps.navigator()?.geolocation;
    if (!geolocation || typeof geolocation.getCurrentPosition !== 'function') throw new Error('当前环境不支持地理定位');
    if (onWindows() && (await getPermissionStatus('location')).state === 'disabled') throw new Error(hint('location', 'windows', 'system'));
    let position: GeolocationPosition;
    try {
      position = await currentPosition(geolocation);
    } catch (error) {
      const code = typeof error === 'object' && error !== null ? (error as { code?: unknown }).code : undefined;
      if (code === 1) throw new Error(hint('location', platform));
      if (code === 3) throw new Error('定位超时，请稍后重试');
      throw new Error('定位失败，请稍后重试');
    }
    return finiteLocation(position.coords?.latitude, position.coords?.longitude);
  }

  async function ensurePermission(kind: PermissionKind): Promise<PermissionRequestResult> {
    const platform = deps.platform();
    if (onMac()) {
      const status = await getPermissionStatus(kind);
      if (status.state === 'enabled') return granted();
      if (status.state === 'disabled') return refused(hint(kind, platform, status.source));
      if (kind !== 'location') {
        const answered = await deps.invoke('request_macos_media_permission', { kind }).then((answer) => answer === true, () => false);
        return answered ? granted() : refused(hint(kind, platform, status.source));
      }
    }
    if (kind === 'location') {
      try {
        await readCurrentLocation();
        return granted();
      } catch (error) {
        return refused(error instanceof Error ? error.message : hint('location', platform));
      }
    }
    return requestMediaPermission(kind, { purpose: 'general' });
  }

  async function openPrivacySettings(kind: PermissionKind): Promise<boolean> {
    if (!deps.inDesktopShell()) return false;
    try {
      if (onMac()) return (await deps.invoke('open_macos_privacy_settings', { kind })) === true;
      if (onWindows()) return (await deps.invoke('open_windows_privacy_settings', { kind: windowsPrivacyKind(kind) })) === true;
    } catch {
      return false;
    }
    return false;
  }

  async function resetWindowsPermissionCache(): Promise<boolean> {
    if (!onWindows()) return false;
    try {
      return (await deps.invoke('reset_windows_webview_permission_cache')) === true;
    } catch {
      return false;
    }
  }

  return {
    getPermissionStatus,
    ensurePermission,
    requestDevicePermission,
    requestMediaPermission,
    readCurrentLocation,
    openPrivacySettings,
    resetWindowsPermissionCache,
    permissionDeniedMessage: hint,
  };
}

export type PermissionHelpers = ReturnType<typeof createPermissionHelpers>;

const pagePermissions = createPermissionHelpers({
  platform: detectPlatform,
  inDesktopShell: isDesktopShell,
  invoke: invokeNative,
  navigator: () => (typeof navigator === 'undefined' ? undefined : (navigator as unknown as PermissionNavigator)),
  log: mediaDiagnosticLog,
  callDeviceCatalog: readCallDeviceCatalog,
});

export const getPermissionStatus = pagePermissions.getPermissionStatus;
export const ensurePermission = pagePermissions.ensurePermission;
export const requestDevicePermission = pagePermissions.requestDevicePermission;
export const requestMediaPermission = pagePermissions.requestMediaPermission;
export const readCurrentLocation = pagePermissions.readCurrentLocation;
export const openPrivacySettings = pagePermissions.openPrivacySettings;
export const resetWindowsPermissionCache = pagePermissions.resetWindowsPermissionCache;
