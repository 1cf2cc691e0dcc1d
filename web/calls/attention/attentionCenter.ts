import { listen, windowOps, WindowEvents } from '../../shell/bridge';
import { invokeNative, type NativeInvoke } from '../../shell/native/invokeNative';
import { detectPlatform, isDesktopShell, type PlatformKind } from '../../shell/platform/platform';
import { StorageKv, type StorageKvStore } from '../../shell/storage/storageKv';
import { StorageKeys } from '../../shell/storage/storageKeys';
import type { AttentionItem, AttentionUnreadSnapshot, IncomingCallAttention } from './attentionItems';
import type { AttentionStrategy, NotificationPermissionStatus } from './attentionStrategy';
import { BrowserAttention, pageBrowserNotifier, type BrowserNotifier } from './browserAttention';
import { MacAttention } from './macAttention';
import { createNotifyPopupWindow, desktopNotifyPopupShell, type NotifyPopupWindow } from './notifyPopupWindow';
import { SoundService } from '../sounds/soundService';
import { WindowsAttention, type TrayHoverPayload } from './windowsAttention';

export type { NotificationPermissionStatus } from './attentionStrategy';
export type { BrowserNotifier } from './browserAttention';
export { TRAY_BLINK_INTERVAL_MS, TRAY_HOVER_HIDE_MS, type TrayHoverPayload } from './windowsAttention';

export interface WindowFocus {
  isFocused(): Promise<boolean>;
  /** The window is on screen: shown and not minimised. */
  isShown(): Promise<boolean>;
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

function wholeCount(count: unknown): number {
  return typeof count === 'number' && Number.isFinite(count) ? Math.max(0, Math.floor(count)) : 0;
}

/**
 * The one object that decides when the user is alerted while the main window is not in front of
 * them: it tracks the foreground and the lock screen, sounds the message tone, raises the main
 * window for a ringing call and keeps the tray's unread count; how the alert looks is the
 * platform's strategy (the pop-up and blinking tray on Windows, system notifications on macOS and
 * in the browser). Nothing it does throws.
 */
export class AttentionCenterCore {
  private initialized = false;
  private isForeground: boolean;
  /**
   * Closed to the tray: the page of a hidden window goes on saying it is visible and focused, so
   * only the window itself coming back to the keyboard brings it to the front again.
   */
  private hiddenByClose = false;
  private focusChangedUnlisten: (() => void) | null = null;
  private readonly frontListeners = new Set<() => void>();
  private activeCallAttention: IncomingCallAttention | null = null;
  private locked = false;
  private readonly strategy: AttentionStrategy;
  /** The same strategy on Windows, whose pop-up and tray have operations of their own. */
  private readonly windows: WindowsAttention | null;

  constructor(private readonly deps: AttentionCenterDeps) {
    this.isForeground = deps.pageForeground();
    const send = (command: string, args: Record<string, unknown> = {}) => this.send(command, args);
    this.windows =
      deps.platform === 'windows'
        ? new WindowsAttention({ desktopShell: deps.desktopShell, send, popup: deps.popup, localStorage: deps.localStorage, now: deps.now, isForeground: () => this.isForeground, isLocked: () => this.locked })
        : null;
    this.strategy = this.windows ?? (deps.platform === 'macos' ? new MacAttention({ desktopShell: deps.desktopShell, invoke: deps.invoke, send }) : new BrowserAttention(deps.browserNotifier));
  }

  private send(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
    if (!this.deps.desktopShell) return Promise.resolve(undefined);
    return this.deps.invoke(command, args).catch(() => undefined);
  }

  get canUseSystemAttention(): boolean {
    return !this.isForeground;
  }

  /** The pending entries of the Windows pop-up, newest first (for the pop-up and tests). */
  get pendingItems(): AttentionItem[] {
    return this.windows?.pendingItems ?? [];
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
      await this.strategy.start();
      this.isForeground = await focus.isFocused();
      this.focusChangedUnlisten = await focus.onFocusChanged((focused) => {
        if (focused && this.hiddenByClose) void this.comeBackWhenShown(() => true);
        else this.setForeground(focused);
      });
    } catch {
      this.isForeground = this.deps.pageForeground();
    }
  }

  refreshForegroundFromDom(): void {
    if (this.hiddenByClose) void this.comeBackWhenShown(() => this.deps.pageForeground());
    else this.setForeground(this.deps.pageForeground());
  }

  /** A window closed to the tray (or, with no tray host, minimised) may keep the keyboard: only one back on screen is in front. */
  private async comeBackWhenShown(foreground: () => boolean): Promise<void> {
    const shown = await this.deps.focus?.isShown().catch(() => false);
    if (!shown || !this.hiddenByClose) return;
    this.hiddenByClose = false;
    this.setForeground(foreground());
  }

  markMainWindowHidden(): void {
    if (this.deps.platform === 'web') return;
    // Without the window's own focus events nothing would end it.
    this.hiddenByClose = this.focusChangedUnlisten !== null;
    this.setForeground(false);
  }

  /**
   * Tells each time the main window comes back in front of the user, however it came: its focus,
   * the tray icon, the task bar or the pop-up. Answers the function that stops telling.
   */
  onCameToFront(listener: () => void): () => void {
    this.frontListeners.add(listener);
    return () => void this.frontListeners.delete(listener);
  }

  private setForeground(foreground: boolean): void {
    const changed = foreground !== this.isForeground;
    this.isForeground = foreground;
    if (foreground) {
      this.strategy.cameToFront();
      if (changed) for (const listener of [...this.frontListeners]) listener();
      return;
    }
    if (!changed) return;
    if (this.activeCallAttention) void this.presentIncomingCall(this.activeCallAttention);
    else this.strategy.leftFront();
  }

  // ----- lock screen -----

  /**
   * While the lock screen is on, no window names a sender or shows a preview: the tone and the
   * tray count still tell that something came, but no entry is kept or shown, and the pop-up
   * stays hidden whatever the tray or the focus do.
   */
  setLocked(locked: boolean): void {
    this.locked = locked;
    if (locked) this.strategy.locked();
  }

  // ----- entries -----

  notify(items: readonly AttentionItem[]): void {
    if (items.length === 0 || this.isForeground) return;
    if (items.some((item) => item.kind !== 'calling')) void this.deps.sound.playForDesktopNotification().catch(() => undefined);
    if (this.locked) return;
    this.strategy.showEntries(items);
  }

  dismissMessageAttention(conversationId?: string): void {
    this.windows?.dismiss(conversationId);
  }

  /** The pending entry that shows a message takes its words as they read now: edited, or its recall notice. */
  replaceMessageWords(conversationId: string, messageId: string, words: string): void {
    this.windows?.replaceMessageWords(conversationId, messageId, words);
  }

  reconcileWindowsAttention(snapshot: AttentionUnreadSnapshot): void {
    this.windows?.reconcile(snapshot);
  }

  clearWindowsAttention(): void {
    if (!this.windows) return;
    this.activeCallAttention = null;
    this.strategy.forgetCall();
    this.windows.clear();
  }

  dispose(): void {
    this.focusChangedUnlisten?.();
    this.focusChangedUnlisten = null;
    this.hiddenByClose = false;
    this.initialized = false;
    this.strategy.dispose();
  }

  // ----- tray -----

  handleTrayHover(payload: TrayHoverPayload): void {
    this.windows?.handleTrayHover(payload);
  }

  setPopupHovered(hovered: boolean): void {
    this.windows?.setPopupHovered(hovered);
  }

  syncTopBarUnread(count: unknown): void {
    void this.send('set_main_tray_unread_count', { count: wholeCount(count) });
  }

  syncDockBadge(count: unknown): void {
    this.strategy.showUnreadBadge(wholeCount(count));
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
      this.strategy.forgetCall();
      return;
    }
    if (this.strategy.presentsCallsInForeground || !this.isForeground) void this.presentIncomingCall(attention);
  }

  private async presentIncomingCall(attention: IncomingCallAttention): Promise<void> {
    // Under the lock screen the ring tone alone tells of the call: a notification would name the
    // caller, and a window raised over whatever the user has in front would show the lock to all.
    if (this.locked) return;
    await this.strategy.showCall(attention);
    await this.revealMainWindowForIncomingCall();
  }

  private async revealMainWindowForIncomingCall(): Promise<void> {
    if (this.deps.desktopShell && this.isIncomingCallWindowEnabled()) await this.send('bring_window_to_front', { label: 'main' });
  }

  // ----- notification permission -----

  getNotificationPermissionStatus(): Promise<NotificationPermissionStatus> {
    return this.strategy.permissionStatus();
  }

  requestNotificationPermissionFromUserGesture(): Promise<NotificationPermissionStatus> {
    return this.strategy.requestPermissionFromUserGesture();
  }

  openNotificationSettings(): Promise<boolean> {
    return this.strategy.openNotificationSettings();
  }

  requestNotificationPermissionWhenReady(): Promise<boolean> {
    return this.strategy.requestPermissionWhenReady();
  }
}

const windowFocus: WindowFocus = {
  isFocused: async () => (await windowOps.isFocused()) === true,
  isShown: async () => (await windowOps.isVisible()) === true && (await windowOps.isMinimized()) !== true,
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
