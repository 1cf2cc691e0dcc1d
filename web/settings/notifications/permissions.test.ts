// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { emptyCallDeviceCatalog } from '../../calls/media/callDevices';
import type { PlatformKind } from '../../shell/platform/platform';
import { createPermissionHelpers, LOCATION_MAXIMUM_AGE_MS, LOCATION_TIMEOUT_MS, type PermissionNavigator } from './permissions';

interface Setup {
  platform?: PlatformKind;
  native?: Record<string, (args: Record<string, unknown>) => unknown>;
  site?: Partial<Record<string, string>>;
  getUserMedia?: () => Promise<MediaStream>;
  geolocation?: PermissionNavigator['geolocation'];
  noMedia?: boolean;
}

function setup(options: Setup = {}) {
  const platform = options.platform ?? 'windows';
  const invoked: { cmd: string; args: Record<string, unknown> }[] = [];
  const logs: { scope: string; fields: Record<string, unknown> }[] = [];
  const stop = vi.fn();
  const getUserMedia = vi.fn(options.getUserMedia ?? (async () => ({ getTracks: () => [{ stop }, { stop }] }) as unknown as MediaStream));
  const nav: PermissionNavigator = {
    permissions: { query: async ({ name }) => ({ state: options.site?.[name] ?? 'unknown' }) },
    mediaDevices: options.noMedia ? {} : { getUserMedia, enumerateDevices: async () => [] },
    ...(options.geolocation ? { geolocation: options.geolocation } : {}),
  };
  const catalog = { ...emptyCallDeviceCatalog(), microphones: [{ deviceId: ' mic-1 ', label: 'USB 麦克风 ' }], cameras: [{ deviceId: 'cam-1', label: '前置' }] };
  const helpers = createPermissionHelpers({
    platform: () => platform,
    inDesktopShell: () => platform !== 'web',
    invoke: async (cmd, args = {}) => {
      invoked.push({ cmd, args });
      const handler = options.native?.[cmd];
      if (!handler) throw `unknown command ${cmd}`;
      return handler(args);
    },
    navigator: () => nav,
    log: (scope, fields) => logs.push({ scope, fields }),
    callDeviceCatalog: () => catalog,
  });
  return { helpers, invoked, logs, getUserMedia, stop };
}

const windowsSystem = (answers: Record<string, string>) => ({
  get_windows_privacy_permission_status: (args: Record<string, unknown>) => answers[String(args.kind)] ?? 'not_determined',
});

describe('permission status on Windows merges the system and the web view', () => {
  it.each([
    { system: 'disabled', site: 'granted', state: 'disabled', source: 'system' },
    { system: 'enabled', site: 'denied', state: 'disabled', source: 'site' },
    { system: 'enabled', site: 'granted', state: 'enabled', source: 'combined' },
    { system: 'not_determined', site: 'granted', state: 'enabled', source: 'site' },
    { system: 'enabled', site: 'prompt', state: 'not_determined', source: 'site' },
    { system: 'enabled', site: 'unknown', state: 'enabled', source: 'system' },
    { system: 'unsupported', site: 'unknown', state: 'unsupported', source: 'system' },
  ])('system $system and web view $site give $state from $source', async ({ system, site, state, source }) => {
    const { helpers } = setup({ native: windowsSystem({ microphone: system }), site: { microphone: site } });
    expect(await helpers.getPermissionStatus('microphone')).toEqual({ kind: 'microphone', state, platform: 'windows', source });
  });

  it('asks the system about the camera as "webcam" and the web view as "camera"', async () => {
    const { helpers, invoked } = setup({ native: windowsSystem({ webcam: 'enabled' }), site: { camera: 'granted' } });
    expect((await helpers.getPermissionStatus('camera')).source).toBe('combined');
    expect(invoked).toEqual([{ cmd: 'get_windows_privacy_permission_status', args: { kind: 'webcam' } }]);
  });

  it('a refused command reads as unsupported from an unknown source', async () => {
    const { helpers } = setup({ native: { get_windows_privacy_permission_status: () => Promise.reject('boom') } });
    expect(await helpers.getPermissionStatus('location')).toMatchObject({ state: 'unsupported', source: 'unknown' });
  });

  it('macOS passes the native answer through; the browser build knows nothing', async () => {
    const mac = setup({ platform: 'macos', native: { get_macos_location_permission_status: () => 'restricted' } });
    expect(await mac.helpers.getPermissionStatus('location')).toMatchObject({ state: 'restricted', source: 'system', platform: 'macos' });
    const web = setup({ platform: 'web', site: { microphone: 'granted' } });
    expect(await web.helpers.getPermissionStatus('microphone')).toEqual({ kind: 'microphone', state: 'unsupported', platform: 'web', source: 'unknown' });
  });
});

describe('media permission requests', () => {
  it('a Windows system refusal answers the system hint without opening the device', async () => {
    const { helpers, getUserMedia } = setup({ native: windowsSystem({ microphone: 'disabled' }) });
    expect(await helpers.requestMediaPermission('microphone')).toEqual({ granted: false, message: '需要麦克风权限，请在“设置 > 隐私和安全性”中允许桌面应用访问后重试' });
    expect(getUserMedia).not.toHaveBeenCalled();
  });

  it('a Windows web-view refusal advises a restart', async () => {
    const { helpers } = setup({ native: windowsSystem({ webcam: 'enabled' }), site: { camera: 'denied' } });
    expect((await helpers.requestMediaPermission('camera')).message).toBe('摄像头权限已被应用内授权提示拦截，请重启应用后重新允许；若仍无效，再到“设置 > 隐私和安全性”中检查系统权限');
  });

  it('on Windows a call is granted without opening the device, and the skip is logged', async () => {
    const { helpers, getUserMedia, logs } = setup({ native: windowsSystem({ webcam: 'enabled' }), site: { camera: 'prompt' } });
    expect(await helpers.requestMediaPermission('camera', { purpose: 'call' })).toEqual({ granted: true, message: '' });
    expect(getUserMedia).not.toHaveBeenCalled();
    expect(logs.map((entry) => entry.scope)).toEqual(['permission.request.start', 'permission.request.windows-call-skip']);
    expect(logs[0]?.fields).toEqual({ runtimePlatform: 'windows', kind: 'camera', purpose: 'call', inDesktopShell: true, hasGetUserMedia: true, hasEnumerateDevices: true });
  });

  it('ensurePermission opens the device once and stops every track; the success carries the stored devices', async () => {
    const { helpers, getUserMedia, stop, logs } = setup({ native: windowsSystem({ microphone: 'enabled' }), site: { microphone: 'prompt' } });
    expect(await helpers.ensurePermission('microphone')).toEqual({ granted: true, message: '' });
    expect(getUserMedia).toHaveBeenCalledOnce();
    expect(getUserMedia).toHaveBeenCalledWith({ audio: true, video: false });
    expect(stop).toHaveBeenCalledTimes(2);
    expect(logs.at(-1)).toEqual({
      scope: 'permission.request.success',
      fields: {
        runtimePlatform: 'windows',
        kind: 'microphone',
        purpose: 'general',
        deviceSnapshot: [
          { kind: 'audioinput', deviceId: 'mic-1', label: 'USB 麦克风' },
          { kind: 'videoinput', deviceId: 'cam-1', label: '前置' },
        ],
      },
    });
  });

  it.each([
    { name: 'NotAllowedError', kind: 'microphone' as const, message: '浏览器已阻止麦克风权限，请在地址栏左侧的网站设置中重新开启' },
    { name: 'PermissionDeniedError', kind: 'camera' as const, message: '浏览器已阻止摄像头权限，请在地址栏左侧的网站设置中重新开启' },
    { name: 'NotFoundError', kind: 'camera' as const, message: '未检测到可用摄像头设备' },
    { name: 'DevicesNotFoundError', kind: 'microphone' as const, message: '未检测到可用麦克风设备' },
    { name: 'OverconstrainedError', kind: 'microphone' as const, message: '未检测到可用麦克风设备' },
    { name: 'NotReadableError', kind: 'microphone' as const, message: '麦克风调用失败，请稍后重试' },
  ])('a browser $name for the $kind answers its own text and is logged', async ({ name, kind, message }) => {
    const { helpers, logs } = setup({ platform: 'web', getUserMedia: () => Promise.reject({ name: ` ${name} `, message: ' busy ' }) });
    expect(await helpers.requestDevicePermission(kind)).toEqual({ granted: false, message });
    expect(logs.at(-1)).toMatchObject({ scope: 'permission.request.failed', fields: { errorName: name, errorMessage: 'busy', purpose: 'general' } });
  });

  it('without getUserMedia nothing can be asked', async () => {
    const { helpers } = setup({ platform: 'web', noMedia: true });
    expect(await helpers.requestMediaPermission('microphone')).toEqual({ granted: false, message: '当前环境不支持媒体权限请求' });
  });

  it('macOS: the native request decides, and a refusal there falls back to the device', async () => {
    const status = { get_macos_media_permission_status: () => 'not_determined' };
    const yes = setup({ platform: 'macos', native: { ...status, request_macos_media_permission: () => true } });
    expect(await yes.helpers.ensurePermission('camera')).toEqual({ granted: true, message: '' });
    const no = setup({ platform: 'macos', native: { ...status, request_macos_media_permission: () => false } });
    expect(await no.helpers.ensurePermission('camera')).toEqual({ granted: false, message: '需要摄像头权限，请在系统设置 > 隐私与安全性中开启后重试' });
    expect(await no.helpers.requestMediaPermission('camera')).toEqual({ granted: true, message: '' });
    expect(no.getUserMedia).toHaveBeenCalledOnce();
  });
});

describe('the current location', () => {
  function geolocation(outcome: { position?: unknown; error?: { code: number } }) {
    const getCurrentPosition = vi.fn((resolve: PositionCallback, reject?: PositionErrorCallback | null, _options?: PositionOptions) => {
      if (outcome.error) reject?.(outcome.error as GeolocationPositionError);
      else resolve(outcome.position as GeolocationPosition);
    });
    return { getCurrentPosition };
  }

  it('asks once with high accuracy, 10 s and fixes of up to two minutes', async () => {
    const geo = geolocation({ position: { coords: { latitude: 31.2, longitude: 121.5 } } });
    const { helpers } = setup({ platform: 'web', geolocation: geo });
    expect(await helpers.readCurrentLocation()).toEqual({ latitude: 31.2, longitude: 121.5 });
    expect(geo.getCurrentPosition).toHaveBeenCalledOnce();
    expect(geo.getCurrentPosition.mock.calls[0]?.[2]).toEqual({ enableHighAccuracy: true, timeout: LOCATION_TIMEOUT_MS, maximumAge: LOCATION_MAXIMUM_AGE_MS });
  });

  it.each([
    { name: 'a refusal', outcome: { error: { code: 1 } }, message: '浏览器已阻止位置权限，请在地址栏左侧的网站设置中重新开启' },
    { name: 'a timeout', outcome: { error: { code: 3 } }, message: '定位超时，请稍后重试' },
    { name: 'an unavailable position', outcome: { error: { code: 2 } }, message: '定位失败，请稍后重试' },
    { name: 'a position that is not a number', outcome: { position: { coords: { latitude: Number.NaN, longitude: 1 } } }, message: '定位结果无效' },
  ])('throws a displayable text for $name, which ensurePermission hands on', async ({ outcome, message }) => {
    const { helpers } = setup({ platform: 'web', geolocation: geolocation(outcome) });
    await expect(helpers.readCurrentLocation()).rejects.toThrow(new Error(message));
    expect(await helpers.ensurePermission('location')).toEqual({ granted: false, message });
  });

  it('on Windows a system refusal stops before the position is asked', async () => {
    const geo = geolocation({ position: { coords: { latitude: 1, longitude: 2 } } });
    const { helpers } = setup({ native: windowsSystem({ location: 'disabled' }), geolocation: geo });
    await expect(helpers.readCurrentLocation()).rejects.toThrow('需要位置权限，请在“设置 > 隐私和安全性”中允许桌面应用访问后重试');
    expect(geo.getCurrentPosition).not.toHaveBeenCalled();
  });

  it('without geolocation, and on macOS with a rejection, the error says why', async () => {
    await expect(setup({ platform: 'web' }).helpers.readCurrentLocation()).rejects.toThrow('当前环境不支持地理定位');
    const mac = setup({ platform: 'macos', native: { get_macos_current_location: () => Promise.reject('') } });
    await expect(mac.helpers.readCurrentLocation()).rejects.toThrow('需要位置权限，请在系统设置 > 隐私与安全性中开启后重试');
  });
});

describe('privacy pages and the permission reset', () => {
  it('Windows opens the page of the kind as the command names it', async () => {
    const { helpers, invoked } = setup({ native: { open_windows_privacy_settings: () => true, reset_windows_webview_permission_cache: () => true } });
    expect(await helpers.openPrivacySettings('camera')).toBe(true);
    expect(await helpers.resetWindowsPermissionCache()).toBe(true);
    expect(invoked).toEqual([
      { cmd: 'open_windows_privacy_settings', args: { kind: 'webcam' } },
      { cmd: 'reset_windows_webview_permission_cache', args: {} },
    ]);
  });

  it('rejections and other platforms answer false', async () => {
    const failing = setup({ native: { open_windows_privacy_settings: () => Promise.reject('no'), reset_windows_webview_permission_cache: () => Promise.reject('no') } });
    expect(await failing.helpers.openPrivacySettings('location')).toBe(false);
    expect(await failing.helpers.resetWindowsPermissionCache()).toBe(false);
    const web = setup({ platform: 'web' });
    expect(await web.helpers.openPrivacySettings('microphone')).toBe(false);
    expect(await web.helpers.resetWindowsPermissionCache()).toBe(false);
    expect(web.invoked).toEqual([]);
    const mac = setup({ platform: 'macos', native: { reset_windows_webview_permission_cache: () => true } });
    expect(await mac.helpers.resetWindowsPermissionCache()).toBe(false);
  });
});
