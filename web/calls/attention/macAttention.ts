import type { NativeInvoke } from '../../shell/native/invokeNative';
import { summarizeAttentionItems, type AttentionItem, type IncomingCallAttention } from './attentionItems';
import { asRecord, type AttentionStrategy, type NotificationPermissionState, type NotificationPermissionStatus, type ShellSend } from './attentionStrategy';

export interface MacAttentionDeps {
  desktopShell: boolean;
  invoke: NativeInvoke;
  send: ShellSend;
}

const ALLOWED_AUTHORIZATIONS = ['authorized', 'provisional', 'ephemeral'];

/** macOS: one system notification for new entries and one per ringing call, and the dock badge. */
export class MacAttention implements AttentionStrategy {
  readonly presentsCallsInForeground = true;
  private notificationsAvailable = true;
  private permissionPromise: Promise<boolean> | null = null;
  private lastDeliveredCallNotificationId = '';

  constructor(private readonly deps: MacAttentionDeps) {}

  async start(): Promise<void> {
    this.notificationsAvailable = (await this.deps.invoke('can_use_macos_user_notifications')) === true;
  }

  showEntries(items: readonly AttentionItem[]): void {
    const { title, body } = summarizeAttentionItems(items);
    void this.showText(title, body);
  }

  async showCall(attention: IncomingCallAttention): Promise<void> {
    if (this.lastDeliveredCallNotificationId === attention.attentionId) return;
    this.lastDeliveredCallNotificationId = attention.attentionId;
    await this.showText(attention.title || 'Velm', attention.subtitle || '邀请你加入通话');
  }

  forgetCall(): void {
    this.lastDeliveredCallNotificationId = '';
  }

  cameToFront(): void {}

  leftFront(): void {}

  locked(): void {}

  showUnreadBadge(count: number): void {
    void this.deps.send('set_macos_dock_badge', { count });
  }

  dispose(): void {}

  permissionStatus(): Promise<NotificationPermissionStatus> {
    return this.readPermissionStatus();
  }

  async requestPermissionFromUserGesture(): Promise<NotificationPermissionStatus> {
    await this.ensurePermission();
    return this.readPermissionStatus();
  }

  async openNotificationSettings(): Promise<boolean> {
    if (!this.deps.desktopShell) return false;
    return (await this.deps.send('open_macos_notification_settings')) === true;
  }

  async requestPermissionWhenReady(): Promise<boolean> {
    if (!this.deps.desktopShell) return false;
    return this.ensurePermission();
  }

  private ensurePermission(): Promise<boolean> {
    this.permissionPromise ??= (async () => {
      try {
        const allowed = (summary: unknown) => ALLOWED_AUTHORIZATIONS.includes(String(asRecord(summary)['authorization_status'] ?? ''));
        if (allowed(await this.deps.invoke('get_macos_notification_settings_summary'))) return true;
        await this.deps.invoke('request_macos_notification_permission');
        return allowed(await this.deps.invoke('get_macos_notification_settings_summary'));
      } catch {
        return false;
      } finally {
        this.permissionPromise = null;
      }
    })();
    return this.permissionPromise;
  }

  private async showText(title: string, body: string): Promise<void> {
    if (!this.deps.desktopShell) return;
    const args = { title, body, playSound: false };
    try {
      if (this.notificationsAvailable && (await this.ensurePermission()) && (await this.deps.invoke('show_macos_notification', args)) !== false) return;
    } catch {
      // The development notification below stands in.
    }
    await this.deps.send('show_macos_dev_notification', args);
  }

  private async readPermissionStatus(): Promise<NotificationPermissionStatus> {
    const summary = asRecord(this.deps.desktopShell ? await this.deps.invoke('get_macos_notification_settings_summary').catch(() => null) : null);
    const authorization = String(summary['authorization_status'] ?? '');
    let state: NotificationPermissionState = 'unsupported';
    if (ALLOWED_AUTHORIZATIONS.includes(authorization)) {
      const alerts = summary['alert_setting'] === 'enabled' && summary['alert_style'] !== 'none';
      state = alerts || summary['notification_center_setting'] === 'enabled' ? 'enabled' : 'disabled';
    } else if (authorization === 'denied') state = 'disabled';
    else if (authorization === 'not_determined') state = 'not_determined';
    const available = summary['available'] === true;
    return { platform: 'macos', supported: available, enabled: state === 'enabled', state, canRequest: state === 'not_determined', canOpenSettings: available };
  }
}
