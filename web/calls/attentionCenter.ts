import { listen, windowOps, WindowEvents } from '../shell/bridge';
import { invokeNative, type NativeInvoke } from '../shell/native/invokeNative';
import { detectPlatform, isDesktopShell, type PlatformKind } from '../shell/platform/platform';
import { StorageKv, type StorageKvStore } from '../shell/storage/storageKv';
import { StorageKeys } from '../shell/storage/storageKeys';
import {
  mergePopupItems,
  reconcilePopupItems,
  sameItems,
  summarizeAttentionItems,
  type AttentionItem,
  type AttentionUnreadSnapshot,
} from './attentionItems';
import type { IncomingCallAttention } from './attentionItems';
import { buildNotifyPopupState, writeNotifyPopupState, type Rect } from './notifyPopupState';
import { createNotifyPopupWindow, desktopNotifyPopupShell, type NotifyPopupWindow } from './notifyPopupWindow';
import { SoundService } from './soundService';

export const TRAY_BLINK_INTERVAL_MS = 500;
export const TRAY_HOVER_HIDE_MS = 260;
const BROWSER_NOTIFICATION_ICON = '/icons/128x128.png';
const NOTIFICATION_TAG_PREFIX = 'vekta-k-';

export interface TrayHoverPayload {
  phase?: unknown;
  rect?: unknown;
}

export type NotificationPermissionState = 'enabled' | 'disabled' | 'not_determined' | 'unsupported';

export interface NotificationPermissionStatus {
  platform: PlatformKind;
  supported: boolean;
  enabled: boolean;
  state: NotificationPermissionState;
  canRequest: boolean;
  canOpenSettings: boolean;
}

/** The page's notification facility in the browser build. */
export interface BrowserNotifier {
  permission(): string;
  requestPermission(): Promise<string>;
  show(title: string, options: { body: string; icon: string; tag: string }): void;
}

export interface WindowFocus {
  isFocused(): Promise<boolean>;
  onFocusChanged(handler: (focused: boolean) => void): Promise<() => void>;
}

export interface AttentionCenterDeps {
  platform: PlatformKind;
  /** Inside the desktop shell: only then are native commands and windows used. */
  desktopShell: boolean;
  invoke: NativeInvoke;
  focus: WindowFocus | null;
  popup: NotifyPopupWindow;
  sound: { playForDesktopNotification(): Promise<void> };
  storage: Pick<StorageKvStore, 'get' | 'set'>;
  localStorage: () => Pick<Storage, 'setItem' | 'removeItem'>;
  /** The page is visible and has focus. */
  pageForeground(): boolean;
  browserNotifier: BrowserNotifier | null;
  now(): number;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const asRecord = (value: unknown): Record<string, unknown> => (typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {});

/** A position or size, plain or wrapped in a "Physical" or "Logical" member. */
function unwrapGeometry(value: unknown): Record<string, unknown> {
  const record = asRecord(value);
  if ('Physical' in record) return asRecord(record['Physical']);
  if ('Logical' in record) return asRecord(record['Logical']);
  return record;
}

export function trayAnchorOf(rect: unknown): Rect | null {
  const record = asRecord(rect);
  const position = unwrapGeometry(record['position']);
  const size = unwrapGeometry(record['size']);
  const { x, y } = position;
  const { width, height } = size;
  if (!finite(x) || !finite(y) || !finite(width) || !finite(height)) return null;
  return { x, y, width: Math.max(1, width), height: Math.max(1, height) };
}

function wholeCount(count: unknown): number {
  return finite(count) ? Math.max(0, Math.floor(count)) : 0;
}

/**
 * The one object that decides how the user is alerted while the main window is not in front of
 * them: the message tone, the pop-up near the tray and the blinking tray icon on Windows, system
 * notifications on macOS and in the browser, raising the main window for a ringing call, and the
 * unread count of the tray. Nothing it does throws.
 */
export class AttentionCenterCore {
  private initialized = false;
  private isForeground: boolean;
  private focusChangedUnlisten: (() => void) | null = null;
  private messagePopupItems: AttentionItem[] = [];
  private activeCallAttention: IncomingCallAttention | null = null;
  private lastDeliveredCallNotificationId = '';
  private trayBlinkTimer: ReturnType<typeof setInterval> | null = null;
  private trayHoverHideTimer: ReturnType<typeof setTimeout> | null = null;
  private trayIconVisible = true;
  private trayHovered = false;
  private popupHovered = false;
  private trayAnchorRect: Rect | null = null;
  private permissionPromise: Promise<boolean> | null = null;
  private macNotificationsAvailable = true;
  private locked = false;

  constructor(private readonly deps: AttentionCenterDeps) {
    this.isForeground = deps.pageForeground();
  }

  private get windows(): boolean {
    return this.deps.platform === 'windows';
  }

  private send(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
    if (!this.deps.desktopShell) return Promise.resolve(undefined);
    return this.deps.invoke(command, args).catch(() => undefined);
  }

  get canUseSystemAttention(): boolean {
    return !this.isForeground;
  }

  /** The pending entries, newest first (for the pop-up and tests). */
  get pendingItems(): AttentionItem[] {
    return this.messagePopupItems.map((item) => ({ ...item }));
  }

  // ----- foreground -----

  async initMainWindowTracking(): Promise<void> {
    if (this.initialized) return;
    this.initialized = true;
    const { focus } = this.deps;
    if (this.deps.platform === 'web' || !this.deps.desktopShell || !focus) {
      this.isForeground = this.deps.pageForeground();
      return;
    }
    try {
      if (this.deps.platform === 'macos') this.macNotificationsAvailable = (await this.deps.invoke('can_use_macos_user_notifications')) === true;
      this.isForeground = await focus.isFocused();
      this.focusChangedUnlisten = await focus.onFocusChanged((focused) => this.setForeground(focused));
    } catch {
      this.isForeground = this.deps.pageForeground();
    }
  }

  refreshForegroundFromDom(): void {
    this.setForeground(this.deps.pageForeground());
  }

  markMainWindowHidden(): void {
    if (this.deps.platform !== 'web') this.setForeground(false);
  }

  private setForeground(foreground: boolean): void {
    const changed = foreground !== this.isForeground;
    this.isForeground = foreground;
    if (foreground) {
      this.trayHovered = false;
      this.popupHovered = false;
      this.cancelHoverHide();
      if (this.windows) {
        void this.deps.popup.hide();
        this.syncWindowsIndicators();
      }
      return;
    }
    if (!changed) return;
    if (this.activeCallAttention) void this.presentIncomingCall(this.activeCallAttention);
    else if (this.windows && this.messagePopupItems.length > 0) void this.showPopup(true);
  }

  // ----- lock screen -----

  /**
   * While the lock screen is on, no window names a sender or shows a preview: the tone and the
   * tray count still tell that something came, but no entry is kept or shown, and the pop-up
   * stays hidden whatever the tray or the focus do.
   */
  setLocked(locked: boolean): void {
    this.locked = locked;
    if (!locked) return;
    this.trayHovered = false;
    this.popupHovered = false;
    this.cancelHoverHide();
    if (this.windows && this.deps.desktopShell) void this.deps.popup.hide();
  }

  // ----- entries -----

  notify(items: readonly AttentionItem[]): void {
    if (items.length === 0 || this.isForeground) return;
    if (items.some((item) => item.kind !== 'calling')) void this.deps.sound.playForDesktopNotification().catch(() => undefined);
    if (this.locked) return;
    if (this.windows) void this.showWindowsAttention(items);
    else if (this.deps.platform === 'macos') void this.showMacNotification(items);
    else this.showBrowserNotification(items);
  }

  private async showWindowsAttention(items: readonly AttentionItem[]): Promise<void> {
    this.messagePopupItems = mergePopupItems(this.messagePopupItems, items);
    this.storeState();
    this.syncWindowsIndicators();
    await this.showPopup(true);
  }

  private popupState() {
    return buildNotifyPopupState(this.messagePopupItems, this.deps.now());
  }

  private storeState(): void {
    writeNotifyPopupState(this.deps.localStorage(), this.popupState());
  }

  private async showPopup(requestAttention: boolean): Promise<void> {
    if (!this.deps.desktopShell || this.locked) return;
    await this.deps.popup.show({ anchor: this.trayAnchorRect, requestAttention }, () => this.popupState());
  }

  private async sendStateAndHideWhenEmpty(): Promise<void> {
    if (!this.deps.desktopShell) return;
    await this.deps.popup.emitState(this.popupState());
    if (this.messagePopupItems.length === 0) await this.deps.popup.hide();
  }

  dismissMessageAttention(conversationId?: string): void {
    if (!this.windows) return;
    const id = (conversationId ?? '').trim();
    this.messagePopupItems = id === '' ? [] : this.messagePopupItems.filter((item) => item.conversationId !== id);
    this.storeState();
    void this.sendStateAndHideWhenEmpty();
    this.syncWindowsIndicators();
  }

  reconcileWindowsAttention(snapshot: AttentionUnreadSnapshot): void {
    if (!this.windows) return;
    const next = reconcilePopupItems(this.messagePopupItems, snapshot);
    const changed = !sameItems(next, this.messagePopupItems);
    this.messagePopupItems = next;
    this.storeState();
    if (this.deps.desktopShell) {
      if (changed) void this.deps.popup.emitState(this.popupState());
      if (next.length === 0) void this.deps.popup.hide();
    }
    this.syncWindowsIndicators();
  }

  clearWindowsAttention(): void {
    if (!this.windows) return;
    this.messagePopupItems = [];
    this.activeCallAttention = null;
    this.lastDeliveredCallNotificationId = '';
    this.storeState();
    void this.sendStateAndHideWhenEmpty();
    this.stopTrayBlink();
  }

  dispose(): void {
    this.focusChangedUnlisten?.();
    this.focusChangedUnlisten = null;
    this.initialized = false;
    this.cancelHoverHide();
    if (this.windows) {
      if (this.deps.desktopShell) void this.deps.popup.hide();
      this.stopTrayBlink();
    }
  }

  // ----- tray -----

  private syncWindowsIndicators(): void {
    if (!this.windows) return;
    if (this.isForeground || this.messagePopupItems.length === 0) this.stopTrayBlink();
    else this.startTrayBlink();
  }

  private startTrayBlink(): void {
    if (this.trayBlinkTimer !== null) return;
    this.trayIconVisible = true;
    this.trayBlinkTimer = setInterval(() => {
      this.trayIconVisible = !this.trayIconVisible;
      void this.send('set_main_tray_icon_visible', { visible: this.trayIconVisible });
    }, TRAY_BLINK_INTERVAL_MS);
  }

  private stopTrayBlink(): void {
    if (this.trayBlinkTimer !== null) clearInterval(this.trayBlinkTimer);
    this.trayBlinkTimer = null;
    this.trayIconVisible = true;
    void this.send('set_main_tray_icon_visible', { visible: true });
  }

  handleTrayHover(payload: TrayHoverPayload): void {
    if (!this.windows) return;
    const record = asRecord(payload);
    if (record['phase'] === 'leave') {
      this.trayHovered = false;
      this.scheduleTrayHoverHide();
    } else {
      this.trayHovered = true;
      this.cancelHoverHide();
    }
    this.trayAnchorRect = trayAnchorOf(record['rect']) ?? this.trayAnchorRect;
    if (this.trayHovered && this.messagePopupItems.length > 0 && !this.isForeground) void this.showPopup(false);
  }

  setPopupHovered(hovered: boolean): void {
    if (!this.windows) return;
    this.popupHovered = hovered;
    if (hovered) this.cancelHoverHide();
    else this.scheduleTrayHoverHide();
  }

  private cancelHoverHide(): void {
    if (this.trayHoverHideTimer !== null) clearTimeout(this.trayHoverHideTimer);
    this.trayHoverHideTimer = null;
  }

  private scheduleTrayHoverHide(): void {
    this.cancelHoverHide();
    this.trayHoverHideTimer = setTimeout(() => {
      this.trayHoverHideTimer = null;
      if (this.trayHovered || this.popupHovered || this.isForeground) return;
      if (this.deps.desktopShell) void this.deps.popup.hide();
    }, TRAY_HOVER_HIDE_MS);
  }

  syncTopBarUnread(count: unknown): void {
    void this.send('set_main_tray_unread_count', { count: wholeCount(count) });
  }

  syncDockBadge(count: unknown): void {
    if (this.deps.platform === 'macos') void this.send('set_macos_dock_badge', { count: wholeCount(count) });
  }

  // ----- incoming calls -----

  isIncomingCallWindowEnabled(): boolean {
    if (this.deps.platform === 'web') return false;
    const stored = this.deps.storage.get(StorageKeys.desktopIncomingCallWindowEnabled);
    return stored === null || stored === '1';
  }

  setIncomingCallWindowEnabled(on: boolean): void {
    if (this.deps.platform !== 'web') this.deps.storage.set(StorageKeys.desktopIncomingCallWindowEnabled, on ? '1' : '0');
  }

  syncIncomingCallAttention(attention: IncomingCallAttention | null): void {
    this.activeCallAttention = attention ? { ...attention } : null;
    if (!attention) {
      this.lastDeliveredCallNotificationId = '';
      return;
    }
    if (this.deps.platform === 'macos' || !this.isForeground) void this.presentIncomingCall(attention);
  }

  private async presentIncomingCall(attention: IncomingCallAttention): Promise<void> {
    if (this.locked) {
      // The main window only shows the lock screen; a notification would name the caller.
    } else if (this.deps.platform === 'macos') await this.showMacCallNotification(attention);
    else if (this.deps.platform === 'web') this.showBrowserCallNotification(attention);
    await this.revealMainWindowForIncomingCall();
  }

  private async revealMainWindowForIncomingCall(): Promise<void> {
    if (this.deps.desktopShell && this.isIncomingCallWindowEnabled()) await this.send('bring_window_to_front', { label: 'main' });
  }

  // ----- system notifications (macOS, browser build) -----

  private async ensureMacPermission(): Promise<boolean> {
    this.permissionPromise ??= (async () => {
      try {
        const allowed = (summary: unknown) => ['authorized', 'provisional', 'ephemeral'].includes(String(asRecord(summary)['authorization_status'] ?? ''));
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

  private async showMacText(title: string, body: string): Promise<void> {
    if (!this.deps.desktopShell) return;
    const args = { title, body, playSound: false };
    try {
      if (this.macNotificationsAvailable && (await this.ensureMacPermission()) && (await this.deps.invoke('show_macos_notification', args)) !== false) return;
    } catch {
      // The development notification below stands in.
    }
    await this.send('show_macos_dev_notification', args);
  }

  private async showMacNotification(items: readonly AttentionItem[]): Promise<void> {
    const { title, body } = summarizeAttentionItems(items);
    await this.showMacText(title, body);
  }

  private async showMacCallNotification(attention: IncomingCallAttention): Promise<void> {
    if (this.lastDeliveredCallNotificationId === attention.attentionId) return;
    this.lastDeliveredCallNotificationId = attention.attentionId;
    await this.showMacText(attention.title || 'Velm', attention.subtitle || '邀请你加入通话');
  }

  private showBrowserNotification(items: readonly AttentionItem[]): void {
    const notifier = this.deps.browserNotifier;
    if (!notifier || notifier.permission() !== 'granted') return;
    const { title, body } = summarizeAttentionItems(items);
    const tag = items.length === 1 ? `${NOTIFICATION_TAG_PREFIX}${items[0]!.conversationId}` : `${NOTIFICATION_TAG_PREFIX}summary`;
    notifier.show(title, { body, icon: items[0]?.avatar || BROWSER_NOTIFICATION_ICON, tag });
  }

  private showBrowserCallNotification(attention: IncomingCallAttention): void {
    const notifier = this.deps.browserNotifier;
    if (!notifier || notifier.permission() !== 'granted' || this.lastDeliveredCallNotificationId === attention.attentionId) return;
    this.lastDeliveredCallNotificationId = attention.attentionId;
    notifier.show(attention.title || 'Velm', { body: attention.subtitle || '邀请你加入通话', icon: attention.avatar || BROWSER_NOTIFICATION_ICON, tag: `${NOTIFICATION_TAG_PREFIX}call-${attention.attentionId}` });
  }

  // ----- notification permission -----

  async getNotificationPermissionStatus(): Promise<NotificationPermissionStatus> {
    if (this.deps.platform === 'macos') return this.macPermissionStatus();
    if (this.deps.platform === 'web') return this.browserPermissionStatus();
    return { platform: 'windows', supported: false, enabled: false, state: 'unsupported', canRequest: false, canOpenSettings: false };
  }

  async requestNotificationPermissionFromUserGesture(): Promise<NotificationPermissionStatus> {
    if (this.deps.platform === 'macos') {
      await this.ensureMacPermission();
      return this.macPermissionStatus();
    }
    if (this.deps.platform === 'web') {
      await this.deps.browserNotifier?.requestPermission().catch(() => undefined);
      return this.browserPermissionStatus();
    }
    return this.getNotificationPermissionStatus();
  }

  async openNotificationSettings(): Promise<boolean> {
    if (this.deps.platform !== 'macos' || !this.deps.desktopShell) return false;
    return (await this.send('open_macos_notification_settings')) === true;
  }

  async requestNotificationPermissionWhenReady(): Promise<boolean> {
    if (this.deps.platform !== 'macos' || !this.deps.desktopShell) return false;
    return this.ensureMacPermission();
  }

  private async macPermissionStatus(): Promise<NotificationPermissionStatus> {
    const summary = asRecord(this.deps.desktopShell ? await this.deps.invoke('get_macos_notification_settings_summary').catch(() => null) : null);
    const authorization = String(summary['authorization_status'] ?? '');
    let state: NotificationPermissionState = 'unsupported';
    if (['authorized', 'provisional', 'ephemeral'].includes(authorization)) {
      const alerts = summary['alert_setting'] === 'enabled' && summary['alert_style'] !== 'none';
      state = alerts || summary['notification_center_setting'] === 'enabled' ? 'enabled' : 'disabled';
    } else if (authorization === 'denied') state = 'disabled';
    else if (authorization === 'not_determined') state = 'not_determined';
    const available = summary['available'] === true;
    return { platform: 'macos', supported: available, enabled: state === 'enabled', state, canRequest: state === 'not_determined', canOpenSettings: available };
  }

  private browserPermissionStatus(): NotificationPermissionStatus {
    const notifier = this.deps.browserNotifier;
    if (!notifier) return { platform: 'web', supported: false, enabled: false, state: 'unsupported', canRequest: false, canOpenSettings: false };
    const permission = notifier.permission();
    const state: NotificationPermissionState = permission === 'granted' ? 'enabled' : permission === 'denied' ? 'disabled' : 'not_determined';
    return { platform: 'web', supported: true, enabled: state === 'enabled', state, canRequest: state === 'not_determined', canOpenSettings: false };
  }
}

function pageBrowserNotifier(): BrowserNotifier | null {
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

const windowFocus: WindowFocus = {
  isFocused: async () => (await windowOps.isFocused()) === true,
  async onFocusChanged(handler) {
    const unlisten = await listen<{ focused?: unknown }>(WindowEvents.focusChanged, (event) => handler(event.payload?.focused === true));
    return () => void unlisten().catch(() => undefined);
  },
};

let pageInstance: AttentionCenterCore | null = null;

/** The page's one attention centre, made at its first use. */
export function pageAttentionCenter(): AttentionCenterCore {
  pageInstance ??= new AttentionCenterCore({
    platform: detectPlatform(),
    desktopShell: isDesktopShell(),
    invoke: invokeNative,
    focus: windowFocus,
    popup: createNotifyPopupWindow(desktopNotifyPopupShell),
    sound: SoundService,
    storage: StorageKv,
    localStorage: () => window.localStorage,
    pageForeground: () => typeof document === 'undefined' || (document.visibilityState === 'visible' && document.hasFocus()),
    browserNotifier: pageBrowserNotifier(),
    now: () => Date.now(),
  });
  return pageInstance;
}
