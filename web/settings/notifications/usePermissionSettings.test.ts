// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { StorageKeys } from '../../shell/storage/storageKeys';
import type { PermissionStatus } from './permissions';
import { notificationButton, privacyRowButton, privacyRowDescription, usePermissionSettings } from './usePermissionSettings';
import { createBasicSettingsAttention } from '../../test-support/settingsAttention';
import { browserStorage } from '../../test-support/memoryStorage';

const status = (state: string, source: PermissionStatus['source'] = 'system'): PermissionStatus => ({ kind: 'camera', state, platform: 'windows', source });

function setup(options: { reset?: boolean; restart?: () => Promise<unknown>; durable?: () => Promise<void> } = {}) {
  const order: string[] = [];
  const storage = {
    setDurably: vi.fn(async (key: string, value: string) => {
      order.push(`store ${key}=${value}`);
      await (options.durable?.() ?? Promise.resolve());
      order.push('stored');
    }),
    remove: vi.fn((key: string) => void order.push(`remove ${key}`)),
  };
  const toast = { error: vi.fn(), info: vi.fn() };
  const permissions = {
    getPermissionStatus: vi.fn(async (kind: 'location' | 'microphone' | 'camera') => ({ ...status('not_determined', 'site'), kind })),
    ensurePermission: vi.fn(async () => ({ granted: false, message: '需要摄像头权限' })),
    openPrivacySettings: vi.fn(async () => false),
    resetWindowsPermissionCache: vi.fn(async () => options.reset ?? true),
  };
  const restart = vi.fn(async () => {
    order.push('restart');
    return options.restart?.();
  });
  const settings = usePermissionSettings({ platform: 'windows', permissions, attention: createBasicSettingsAttention('windows', browserStorage()), storage, restart, toast });
  return { settings, storage, toast, permissions, restart, order };
}

describe('reset and restart', () => {
  it('the pending flag is in the native table before the program restarts', async () => {
    const { settings, order } = setup();
    await settings.resetAndRestart();
    expect(order).toEqual([`store ${StorageKeys.desktopMediaPermissionResetPending}=1`, 'stored', 'restart']);
  });

  it.each([
    { name: 'the restart fails', options: { restart: async () => Promise.reject('no') } },
    { name: 'the flag cannot be stored', options: { durable: async () => Promise.reject('database is locked') } },
  ])('when $name the flag is removed again and the user is told to reopen', async ({ options }) => {
    const { settings, storage, toast } = setup(options);
    await settings.resetAndRestart();
    expect(storage.remove).toHaveBeenCalledWith(StorageKeys.desktopMediaPermissionResetPending);
    expect(toast.error).toHaveBeenCalledWith('授权已重置，但自动重启失败，请手动重新打开应用');
    expect(settings.resetting.value).toBe(false);
  });

  it('a failed reset sets no flag and restarts nothing', async () => {
    const { settings, storage, restart, toast } = setup({ reset: false });
    await settings.resetAndRestart();
    expect(storage.setDurably).not.toHaveBeenCalled();
    expect(restart).not.toHaveBeenCalled();
    expect(toast.error).toHaveBeenCalledWith('重置授权失败，请稍后重试');
  });
});

describe('privacy permission rows', () => {
  it('a row asks for the permission, shows a refusal and reads all three statuses again', async () => {
    const { settings, permissions, toast } = setup();
    await settings.refreshStatuses();
    expect(permissions.getPermissionStatus).toHaveBeenCalledTimes(3);
    await settings.pressPrivacy('camera');
    expect(permissions.ensurePermission).toHaveBeenCalledWith('camera');
    expect(toast.info).toHaveBeenCalledWith('需要摄像头权限');
    expect(permissions.getPermissionStatus).toHaveBeenCalledTimes(6);
  });

  it.each([
    { s: status('enabled', 'site'), text: '当前已完成应用内摄像头权限授权，相关功能可以直接调用。', button: { text: '已开启', disabled: true } },
    { s: status('enabled', 'combined'), text: '当前已允许桌面应用访问摄像头权限，相关功能可正常调用。', button: { text: '已开启', disabled: true } },
    { s: status('not_determined', 'site'), text: '尚未完成摄像头权限授权。点击右侧会发起应用内权限提示，允许后即可正常使用。', button: { text: '发起授权', disabled: false } },
    { s: status('disabled', 'site'), text: '摄像头权限已被应用内授权提示拦截。请重启应用后重新允许；若仍无效，再检查“设置 > 隐私和安全性”。', button: { text: '查看说明', disabled: false } },
    { s: status('disabled'), text: '摄像头权限已被 Windows 隐私设置拦截。点击右侧可直接打开“设置 > 隐私和安全性”重新开启。', button: { text: '打开系统设置', disabled: false } },
    { s: status('unsupported', 'unknown'), text: '当前环境暂不支持读取摄像头权限状态。', button: { text: '打开系统设置', disabled: true } },
    { s: null, text: '当前环境暂不支持读取摄像头权限状态。', button: { text: '打开系统设置', disabled: true } },
  ])('on Windows $s.state from $s.source reads and acts as it should', ({ s, text, button }) => {
    expect(privacyRowDescription('windows', '摄像头权限', s)).toBe(text);
    expect(privacyRowButton('windows', s, false)).toEqual(button);
  });

  it('a web-view refusal advises a restart instead of opening the system settings', async () => {
    const { settings, permissions, toast } = setup();
    settings.statuses.camera = status('disabled', 'site');
    await settings.pressPrivacy('camera');
    expect(permissions.openPrivacySettings).not.toHaveBeenCalled();
    expect(toast.info).toHaveBeenCalledWith('当前是应用内权限提示被拒绝。请重启应用后重新允许；若仍失败，再检查 Windows 隐私设置。');
  });
});

describe('notification permission button', () => {
  it.each([
    { platform: 'web' as const, state: 'enabled', expected: { text: '已开启', disabled: true } },
    { platform: 'web' as const, state: 'disabled', expected: { text: '查看开启方式', disabled: false } },
    { platform: 'web' as const, state: 'unsupported', expected: { text: '不可用', disabled: true } },
    { platform: 'macos' as const, state: 'enabled', expected: { text: '前往系统设置', disabled: false } },
    { platform: 'macos' as const, state: 'not_determined', expected: { text: '开启通知', disabled: false } },
  ])('$platform $state', ({ platform, state, expected }) => {
    expect(notificationButton(platform, state, false)).toEqual(expected);
  });
});
