import { reactive, ref } from 'vue';
import type { PlatformKind } from '../../shell/platform/platform';
import type { StorageKvStore } from '../../shell/storage/storageKv';
import { StorageKeys } from '../../shell/storage/storageKeys';
import type { ToastQueue } from '../../shell/widgets/toast';
import type { PermissionHelpers, PermissionKind, PermissionStatus } from './permissions';
import type { NotificationPermissionStatus, SettingsAttention } from '../services/settingsNeighbours';

export interface PermissionSettingsDeps {
  platform: PlatformKind;
  permissions: Pick<PermissionHelpers, 'getPermissionStatus' | 'ensurePermission' | 'openPrivacySettings' | 'resetWindowsPermissionCache'>;
  attention: SettingsAttention;
  storage: Pick<StorageKvStore, 'setDurably' | 'remove'>;
  restart: () => Promise<unknown>;
  toast: Pick<ToastQueue, 'error' | 'info'>;
}

export const PRIVACY_PERMISSION_ROWS: readonly { kind: PermissionKind; title: string }[] = [
  { kind: 'location', title: '位置权限' },
  { kind: 'microphone', title: '麦克风权限' },
  { kind: 'camera', title: '摄像头权限' },
];

export function permissionBadge(state: string | undefined): string {
  if (state === 'enabled') return '已开启';
  if (state === 'disabled') return '未开启';
  if (state === 'not_determined') return '未授权';
  return '不可用';
}

export function privacyRowDescription(platform: PlatformKind, title: string, status: PermissionStatus | null): string {
  const state = status?.state ?? 'unsupported';
  const source = status?.source ?? 'unknown';
  if (platform === 'windows') {
    if (state === 'enabled') return source === 'site' ? `当前已完成应用内${title}授权，相关功能可以直接调用。` : `当前已允许桌面应用访问${title}，相关功能可正常调用。`;
    if (state === 'not_determined') return `尚未完成${title}授权。点击右侧会发起应用内权限提示，允许后即可正常使用。`;
    if (state === 'disabled') {
      return source === 'site'
        ? `${title}已被应用内授权提示拦截。请重启应用后重新允许；若仍无效，再检查“设置 > 隐私和安全性”。`
        : `${title}已被 Windows 隐私设置拦截。点击右侧可直接打开“设置 > 隐私和安全性”重新开启。`;
    }
    return `当前环境暂不支持读取${title}状态。`;
  }
  if (state === 'enabled') return `当前已开启${title}，相关功能可正常调用。`;
  if (state === 'not_determined') return `尚未请求${title}，点击右侧按钮即可发起授权。`;
  if (state === 'disabled') return `${title}已被系统关闭，可前往系统设置重新开启。`;
  return `当前环境暂不支持读取${title}状态。`;
}

export function privacyRowButton(platform: PlatformKind, status: PermissionStatus | null, busy: boolean): { text: string; disabled: boolean } {
  const state = status?.state ?? 'unsupported';
  const source = status?.source ?? 'unknown';
  const disabled = busy || state === 'enabled' || state === 'unsupported';
  if (busy) return { text: '处理中...', disabled };
  if (state === 'enabled') return { text: '已开启', disabled };
  if (state === 'not_determined') return { text: platform === 'windows' ? '发起授权' : '请求权限', disabled };
  return { text: platform === 'windows' && source === 'site' ? '查看说明' : '打开系统设置', disabled };
}

export function notificationDescription(platform: PlatformKind, state: string | undefined): string {
  if (platform === 'macos') {
    if (state === 'enabled') return '当前已开启 macOS 系统通知，新消息可通过系统通知中心提醒。';
    if (state === 'disabled') return '当前未开启 macOS 系统通知，可前往“系统设置 - 通知”中为 Velm 开启。';
    if (state === 'not_determined') return '尚未请求 macOS 系统通知权限，点击右侧按钮即可发起授权。';
    return '当前环境暂不支持读取 macOS 系统通知状态。';
  }
  if (state === 'enabled') return '当前站点已开启浏览器通知，页面失焦时可通过浏览器通知提醒。';
  if (state === 'disabled') return '浏览器已阻止当前站点通知，请在地址栏左侧的网站设置中重新开启。';
  if (state === 'not_determined') return '尚未请求浏览器通知权限，点击右侧按钮即可向浏览器申请授权。';
  return '当前浏览器环境不支持站点通知。';
}

export function notificationButton(platform: PlatformKind, state: string | undefined, busy: boolean): { text: string; disabled: boolean } {
  const unsupported = state !== 'enabled' && state !== 'disabled' && state !== 'not_determined';
  const disabled = busy || unsupported || (platform === 'web' && state === 'enabled');
  if (busy) return { text: '处理中...', disabled };
  if (platform === 'macos') return { text: state === 'not_determined' ? '开启通知' : '前往系统设置', disabled };
  const texts: Record<string, string> = { enabled: '已开启', not_determined: '开启通知', disabled: '查看开启方式' };
  return { text: texts[state ?? ''] ?? '不可用', disabled };
}

/** The notification permission, the three privacy permissions and the Windows permission reset. */
export function usePermissionSettings(deps: PermissionSettingsDeps) {
  const desktop = deps.platform !== 'web';
  const notification = ref<NotificationPermissionStatus | null>(null);
  const notificationBusy = ref(false);
  const statuses = reactive<Record<PermissionKind, PermissionStatus | null>>({ location: null, microphone: null, camera: null });
  const busy = reactive<Record<PermissionKind, boolean>>({ location: false, microphone: false, camera: false });
  const resetting = ref(false);

  async function refreshNotification(): Promise<void> {
    if (deps.platform === 'windows') return;
    notification.value = await deps.attention.getNotificationPermissionStatus().catch(() => null);
  }

  async function refreshStatuses(): Promise<void> {
    if (!desktop) return;
    const answers = await Promise.all(PRIVACY_PERMISSION_ROWS.map(({ kind }) => deps.permissions.getPermissionStatus(kind).catch(() => null)));
    PRIVACY_PERMISSION_ROWS.forEach(({ kind }, index) => (statuses[kind] = answers[index] ?? null));
  }

  async function pressNotification(): Promise<void> {
    if (notificationBusy.value) return;
    notificationBusy.value = true;
    const state = notification.value?.state;
    try {
      if (deps.platform === 'macos') {
        if (state === 'not_determined') notification.value = await deps.attention.requestNotificationPermissionFromUserGesture();
        else if (!(await deps.attention.openNotificationSettings())) deps.toast.info('请前往“系统设置 - 通知”中开启 Velm 的通知权限。');
      } else if (state === 'not_determined') {
        const next = await deps.attention.requestNotificationPermissionFromUserGesture();
        notification.value = next;
        if (next.state === 'disabled') deps.toast.info('浏览器已阻止通知，请在地址栏左侧的网站设置中重新开启。');
      } else if (state === 'disabled') {
        deps.toast.info('请在浏览器地址栏左侧的网站设置中重新开启通知权限。');
      }
    } finally {
      notificationBusy.value = false;
      await refreshNotification();
    }
  }

  async function pressPrivacy(kind: PermissionKind): Promise<void> {
    if (busy[kind]) return;
    const status = statuses[kind];
    busy[kind] = true;
    try {
      if (status?.state === 'not_determined') {
        const result = await deps.permissions.ensurePermission(kind);
        if (!result.granted && result.message !== '') deps.toast.info(result.message);
      } else if (status?.state === 'disabled') {
        if (deps.platform === 'windows' && status.source === 'site') {
          deps.toast.info('当前是应用内权限提示被拒绝。请重启应用后重新允许；若仍失败，再检查 Windows 隐私设置。');
        } else if (!(await deps.permissions.openPrivacySettings(kind))) {
          deps.toast.info(deps.platform === 'windows' ? '请前往“设置 - 隐私和安全性”中调整对应权限。' : '请前往“系统设置 - 隐私与安全性”中调整对应权限。');
        }
      }
    } finally {
      busy[kind] = false;
      await refreshStatuses();
    }
  }

  /** Resets the web view's media permissions, then restarts; the main window asks again at start. */
  async function resetAndRestart(): Promise<void> {
    if (resetting.value || deps.platform !== 'windows') return;
    resetting.value = true;
    try {
      if (!(await deps.permissions.resetWindowsPermissionCache())) {
        deps.toast.error('重置授权失败，请稍后重试');
        return;
      }
      try {
        // The flag must be in the native table before the process goes, so the write is awaited.
        await deps.storage.setDurably(StorageKeys.desktopMediaPermissionResetPending, '1');
        await deps.restart();
      } catch {
        deps.storage.remove(StorageKeys.desktopMediaPermissionResetPending);
        deps.toast.error('授权已重置，但自动重启失败，请手动重新打开应用');
      }
    } finally {
      resetting.value = false;
    }
  }

  return { notification, notificationBusy, statuses, busy, resetting, refreshNotification, refreshStatuses, pressNotification, pressPrivacy, resetAndRestart };
}

export type PermissionSettings = ReturnType<typeof usePermissionSettings>;
