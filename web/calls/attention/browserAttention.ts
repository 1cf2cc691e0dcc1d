import { summarizeAttentionItems, type AttentionItem, type IncomingCallAttention } from './attentionItems';
import type { AttentionStrategy, NotificationPermissionState, NotificationPermissionStatus } from './attentionStrategy';

const BROWSER_NOTIFICATION_ICON = '/icons/128x128.png';
const NOTIFICATION_TAG_PREFIX = 'vekta-k-';

/** The page's notification facility in the browser build. */
export interface BrowserNotifier {
  permission(): string;
  requestPermission(): Promise<string>;
  show(title: string, options: { body: string; icon: string; tag: string }): void;
}

/** The browser build: one page notification for new entries and one per ringing call, when permitted. */
export class BrowserAttention implements AttentionStrategy {
  readonly presentsCallsInForeground = false;
  private lastDeliveredCallNotificationId = '';

  constructor(private readonly notifier: BrowserNotifier | null) {}

  async start(): Promise<void> {}

  showEntries(items: readonly AttentionItem[]): void {
    const notifier = this.notifier;
    if (!notifier || notifier.permission() !== 'granted') return;
    const { title, body } = summarizeAttentionItems(items);
    const tag = items.length === 1 ? `${NOTIFICATION_TAG_PREFIX}${items[0]!.conversationId}` : `${NOTIFICATION_TAG_PREFIX}summary`;
    notifier.show(title, { body, icon: items[0]?.avatar || BROWSER_NOTIFICATION_ICON, tag });
  }

  async showCall(attention: IncomingCallAttention): Promise<void> {
    const notifier = this.notifier;
    if (!notifier || notifier.permission() !== 'granted' || this.lastDeliveredCallNotificationId === attention.attentionId) return;
    this.lastDeliveredCallNotificationId = attention.attentionId;
    notifier.show(attention.title || 'Velm', { body: attention.subtitle || '邀请你加入通话', icon: attention.avatar || BROWSER_NOTIFICATION_ICON, tag: `${NOTIFICATION_TAG_PREFIX}call-${attention.attentionId}` });
  }

  forgetCall(): void {
    this.lastDeliveredCallNotificationId = '';
  }

  cameToFront(): void {}

  leftFront(): void {}

  locked(): void {}

  showUnreadBadge(): void {}

  dispose(): void {}

  async permissionStatus(): Promise<NotificationPermissionStatus> {
    const notifier = this.notifier;
    if (!notifier) return { platform: 'web', supported: false, enabled: false, state: 'unsupported', canRequest: false, canOpenSettings: false };
    const permission = notifier.permission();
    const state: NotificationPermissionState = permission === 'granted' ? 'enabled' : permission === 'denied' ? 'disabled' : 'not_determined';
    return { platform: 'web', supported: true, enabled: state === 'enabled', state, canRequest: state === 'not_determined', canOpenSettings: false };
  }

  async requestPermissionFromUserGesture(): Promise<NotificationPermissionStatus> {
    await this.notifier?.requestPermission().catch(() => undefined);
    return this.permissionStatus();
  }

  async openNotificationSettings(): Promise<boolean> {
    return false;
  }

  async requestPermissionWhenReady(): Promise<boolean> {
    return false;
  }
}

/** The page's own notifications, or null where the page has none. */
export function pageBrowserNotifier(): BrowserNotifier | null {
  if (typeof Notification === 'undefined') return null;
  return {
    permission: () => Notification.permission,
    requestPermission: () => Notification.requestPermission(),
    show(title, options) {
      try {
        const shown = new Notification(title, options);
        shown.onclick = () => {
          window.focus();
          shown.close();
        };
      } catch {
        // A page that may not show notifications shows none.
      }
    },
  };
}
