import { mergePopupItems, reconcilePopupItems, sameItems, withMessageWords, type AttentionItem, type AttentionUnreadSnapshot } from './attentionItems';
import { asRecord, type AttentionStrategy, type NotificationPermissionStatus, type ShellSend } from './attentionStrategy';
import { buildNotifyPopupState, writeNotifyPopupState, type Rect } from './notifyPopupState';
import type { NotifyPopupWindow } from './notifyPopupWindow';

export const TRAY_BLINK_INTERVAL_MS = 500;
export const TRAY_HOVER_HIDE_MS = 260;

export interface TrayHoverPayload {
  phase?: unknown;
  rect?: unknown;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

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

export interface WindowsAttentionDeps {
  desktopShell: boolean;
  send: ShellSend;
  popup: NotifyPopupWindow;
  localStorage: () => Pick<Storage, 'setItem' | 'removeItem'>;
  now(): number;
  /** The centre's view of the main window and the lock screen. */
  isForeground(): boolean;
  isLocked(): boolean;
}

const UNSUPPORTED: NotificationPermissionStatus = { platform: 'windows', supported: false, enabled: false, state: 'unsupported', canRequest: false, canOpenSettings: false };

/**
 * Windows: the pending entries in the attention pop-up near the tray, the tray icon blinking while
 * they wait, and the pop-up shown while the pointer rests on the tray icon. Calls are not shown
 * here; the centre raises the main window for them.
 */
export class WindowsAttention implements AttentionStrategy {
  readonly presentsCallsInForeground = false;
  private messagePopupItems: AttentionItem[] = [];
  private trayBlinkTimer: ReturnType<typeof setInterval> | null = null;
  private trayHoverHideTimer: ReturnType<typeof setTimeout> | null = null;
  private trayIconVisible = true;
  private trayHovered = false;
  private popupHovered = false;
  private trayAnchorRect: Rect | null = null;

  constructor(private readonly deps: WindowsAttentionDeps) {}

  /** The pending entries, newest first. */
  get pendingItems(): AttentionItem[] {
    return this.messagePopupItems.map((item) => ({ ...item }));
  }

  async start(): Promise<void> {}

  showEntries(items: readonly AttentionItem[]): void {
    this.messagePopupItems = mergePopupItems(this.messagePopupItems, items);
    this.storeState();
    this.syncIndicators();
    void this.showPopup(true);
  }

  async showCall(): Promise<void> {}

  forgetCall(): void {}

  cameToFront(): void {
    this.forgetHover();
    void this.deps.popup.hide();
    this.syncIndicators();
  }

  leftFront(): void {
    if (this.messagePopupItems.length > 0) void this.showPopup(true);
  }

  locked(): void {
    this.forgetHover();
    if (this.deps.desktopShell) void this.deps.popup.hide();
  }

  showUnreadBadge(): void {}

  dispose(): void {
    this.cancelHoverHide();
    if (this.deps.desktopShell) void this.deps.popup.hide();
    this.stopTrayBlink();
  }

  async permissionStatus(): Promise<NotificationPermissionStatus> {
    return { ...UNSUPPORTED };
  }

  requestPermissionFromUserGesture(): Promise<NotificationPermissionStatus> {
    return this.permissionStatus();
  }

  async openNotificationSettings(): Promise<boolean> {
    return false;
  }

  async requestPermissionWhenReady(): Promise<boolean> {
    return false;
  }

  // ----- entries -----

  dismiss(conversationId?: string): void {
    const id = (conversationId ?? '').trim();
    this.messagePopupItems = id === '' ? [] : this.messagePopupItems.filter((item) => item.conversationId !== id);
    this.storeState();
    void this.sendStateAndHideWhenEmpty();
    this.syncIndicators();
  }

  reconcile(snapshot: AttentionUnreadSnapshot): void {
    const next = reconcilePopupItems(this.messagePopupItems, snapshot);
    const changed = !sameItems(next, this.messagePopupItems);
    this.messagePopupItems = next;
    this.storeState();
    if (this.deps.desktopShell) {
      if (changed) void this.deps.popup.emitState(this.popupState());
      if (next.length === 0) void this.deps.popup.hide();
    }
    this.syncIndicators();
  }

  replaceMessageWords(conversationId: string, messageId: string, words: string): void {
    const next = withMessageWords(this.messagePopupItems, conversationId, messageId, words);
    if (sameItems(next, this.messagePopupItems)) return;
    this.messagePopupItems = next;
    this.storeState();
    if (this.deps.desktopShell) void this.deps.popup.emitState(this.popupState());
  }

  clear(): void {
    this.messagePopupItems = [];
    this.storeState();
    void this.sendStateAndHideWhenEmpty();
    this.stopTrayBlink();
  }

  private popupState() {
    return buildNotifyPopupState(this.messagePopupItems, this.deps.now());
  }

  private storeState(): void {
    writeNotifyPopupState(this.deps.localStorage(), this.popupState());
  }

  private async showPopup(requestAttention: boolean): Promise<void> {
    if (!this.deps.desktopShell || this.deps.isLocked()) return;
    await this.deps.popup.show({ anchor: this.trayAnchorRect, requestAttention }, () => this.popupState());
  }

  private async sendStateAndHideWhenEmpty(): Promise<void> {
    if (!this.deps.desktopShell) return;
    await this.deps.popup.emitState(this.popupState());
    if (this.messagePopupItems.length === 0) await this.deps.popup.hide();
  }

  // ----- tray -----

  private syncIndicators(): void {
    if (this.deps.isForeground() || this.messagePopupItems.length === 0) this.stopTrayBlink();
    else this.startTrayBlink();
  }

  private startTrayBlink(): void {
    if (this.trayBlinkTimer !== null) return;
    this.trayIconVisible = true;
    this.trayBlinkTimer = setInterval(() => {
      this.trayIconVisible = !this.trayIconVisible;
      void this.deps.send('set_main_tray_icon_visible', { visible: this.trayIconVisible });
    }, TRAY_BLINK_INTERVAL_MS);
  }

  private stopTrayBlink(): void {
    if (this.trayBlinkTimer !== null) clearInterval(this.trayBlinkTimer);
    this.trayBlinkTimer = null;
    this.trayIconVisible = true;
    void this.deps.send('set_main_tray_icon_visible', { visible: true });
  }

  handleTrayHover(payload: TrayHoverPayload): void {
    const record = asRecord(payload);
    if (record['phase'] === 'leave') {
      this.trayHovered = false;
      this.scheduleTrayHoverHide();
    } else {
      this.trayHovered = true;
      this.cancelHoverHide();
    }
    this.trayAnchorRect = trayAnchorOf(record['rect']) ?? this.trayAnchorRect;
    if (this.trayHovered && this.messagePopupItems.length > 0 && !this.deps.isForeground()) void this.showPopup(false);
  }

  setPopupHovered(hovered: boolean): void {
    this.popupHovered = hovered;
    if (hovered) this.cancelHoverHide();
    else this.scheduleTrayHoverHide();
  }

  private forgetHover(): void {
    this.trayHovered = false;
    this.popupHovered = false;
    this.cancelHoverHide();
  }

  private cancelHoverHide(): void {
    if (this.trayHoverHideTimer !== null) clearTimeout(this.trayHoverHideTimer);
    this.trayHoverHideTimer = null;
  }

  private scheduleTrayHoverHide(): void {
    this.cancelHoverHide();
    this.trayHoverHideTimer = setTimeout(() => {
      this.trayHoverHideTimer = null;
      if (this.trayHovered || this.popupHovered || this.deps.isForeground()) return;
      if (this.deps.desktopShell) void this.deps.popup.hide();
    }, TRAY_HOVER_HIDE_MS);
  }
}
