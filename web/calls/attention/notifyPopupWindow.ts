import { emitTo, listen, webviewOps, windowOps, WindowEvents, type MonitorInfo } from '../../shell/bridge';
import {
  NOTIFY_POPUP_FIRST_SEND_DELAY_MS,
  NOTIFY_POPUP_LABEL,
  NOTIFY_POPUP_URL,
  NOTIFY_POPUP_WIDTH,
  NotifyPopupEvents,
  notifyPopupHeight,
  placeNotifyPopup,
  type NotifyPopupState,
  type Rect,
} from './notifyPopupState';

/** The shell's window operations the pop-up needs; sizes logical, positions physical. */
export interface NotifyPopupShell {
  windowLabels(): Promise<string[]>;
  createWindow(label: string, options: Record<string, unknown>): Promise<void>;
  /** Calls the handler once the shell reports the window with this label created. */
  onWindowCreated(label: string, handler: () => void): Promise<() => void>;
  setSizeLimits(label: string, width: number, height: number): Promise<void>;
  /** The monitor the window is on, else the primary one, else null. */
  monitorOf(label: string): Promise<MonitorInfo | null>;
  setPhysicalPosition(label: string, x: number, y: number): Promise<void>;
  show(label: string): Promise<void>;
  unminimize(label: string): Promise<void>;
  setAlwaysOnTop(label: string, value: boolean): Promise<void>;
  requestCriticalAttention(label: string): Promise<void>;
  hide(label: string): Promise<void>;
  emitTo(label: string, event: string, payload: unknown): Promise<void>;
}

export interface PopupShowRequest {
  anchor: Rect | null;
  requestAttention: boolean;
}

export interface NotifyPopupWindow {
  ensure(state: () => NotifyPopupState): Promise<boolean>;
  sync(rows: number, anchor: Rect | null): Promise<void>;
  emitState(state: NotifyPopupState): Promise<void>;
  show(request: PopupShowRequest, state: () => NotifyPopupState): Promise<void>;
  hide(): Promise<void>;
}

export function popupWindowDefinition(rows: number): Record<string, unknown> {
  return {
    url: NOTIFY_POPUP_URL,
    title: '提醒',
    width: NOTIFY_POPUP_WIDTH,
    height: notifyPopupHeight(rows),
    minWidth: NOTIFY_POPUP_WIDTH,
    minHeight: 120,
    maxWidth: NOTIFY_POPUP_WIDTH,
    maxHeight: notifyPopupHeight(4),
    resizable: false,
    minimizable: false,
    maximizable: false,
    closable: true,
    decorations: false,
    skipTaskbar: true,
    visible: false,
    focus: false,
    // It never takes the keyboard: the main window stays the one in front.
    focusable: false,
    alwaysOnTop: true,
    shadow: true,
    backgroundColor: '#F8FAFC',
    parent: 'main',
  };
}

async function attempt(step: () => Promise<unknown>): Promise<boolean> {
  try {
    await step();
    return true;
  } catch {
    return false;
  }
}

/** The attention pop-up window as the main window drives it. Every failure is ignored. */
export function createNotifyPopupWindow(shell: NotifyPopupShell, label = NOTIFY_POPUP_LABEL): NotifyPopupWindow {
  async function exists(): Promise<boolean> {
    try {
      return (await shell.windowLabels()).includes(label);
    } catch {
      return false;
    }
  }

  async function emitState(state: NotifyPopupState): Promise<void> {
    await attempt(() => shell.emitTo(label, NotifyPopupEvents.state, state));
  }

  /** A page that listens late still gets its content: the state goes again just after creation. */
  async function ensure(state: () => NotifyPopupState): Promise<boolean> {
    if (await exists()) return true;
    let stopWaiting: (() => void) | null = null;
    try {
      stopWaiting = await shell.onWindowCreated(label, () => {
        stopWaiting?.();
        setTimeout(() => void emitState(state()), NOTIFY_POPUP_FIRST_SEND_DELAY_MS);
      });
    } catch {
      // Without the event the stored copy still gives the page its first content.
    }
    const created = await attempt(() => shell.createWindow(label, popupWindowDefinition(state().items.length)));
    if (!created) stopWaiting?.();
    return created;
  }

  async function sync(rows: number, anchor: Rect | null): Promise<void> {
    try {
      await shell.setSizeLimits(label, NOTIFY_POPUP_WIDTH, notifyPopupHeight(rows));
      const monitor = await shell.monitorOf('main');
      if (!monitor) return;
      const { position, size } = monitor.workArea;
      const scale = Number.isFinite(monitor.scaleFactor) && monitor.scaleFactor > 0 ? monitor.scaleFactor : 1;
      const place = placeNotifyPopup({ x: position.x, y: position.y, width: size.width, height: size.height }, scale, rows, anchor);
      await shell.setPhysicalPosition(label, Math.round(place.x), Math.round(place.y));
    } catch {
      // The pop-up stays where it was.
    }
  }

  // Every show and hide takes a new turn; a show that a later call overtook stops before showing.
  let turn = 0;

  /**
   * Shows the entries pending once the window is ready; by then they may all have been dealt
   * with (the main window came to front while the window was being made), and an empty pop-up
   * is not shown.
   */
  async function show(request: PopupShowRequest, state: () => NotifyPopupState): Promise<void> {
    const mine = ++turn;
    if (!(await ensure(state))) return;
    const current = state();
    if (mine !== turn) return;
    if (current.items.length === 0) {
      await hide();
      return;
    }
    await sync(current.items.length, request.anchor);
    // Read again: a count raised while the window was placed was already sent, and must not be
    // undone by the older copy.
    await emitState(state());
    if (mine !== turn) return;
    await attempt(() => shell.show(label));
    await attempt(() => shell.unminimize(label));
    await attempt(() => shell.setAlwaysOnTop(label, true));
    if (request.requestAttention) await attempt(() => shell.requestCriticalAttention(label));
  }

  async function hide(): Promise<void> {
    turn += 1;
    if (await exists()) await attempt(() => shell.hide(label));
  }

  return { ensure, sync, emitState, show, hide };
}

export const desktopNotifyPopupShell: NotifyPopupShell = {
  async windowLabels() {
    const answer: unknown = await windowOps.getAllWindows();
    return Array.isArray(answer) ? answer.filter((entry): entry is string => typeof entry === 'string') : [];
  },
  createWindow: async (label, options) => void (await webviewOps.createWebviewWindow(label, options)),
  async onWindowCreated(label, handler) {
    const unlisten = await listen<{ label?: unknown }>(WindowEvents.created, (event) => {
      if (event.payload?.label === label) handler();
    });
    return () => void unlisten().catch(() => undefined);
  },
  async setSizeLimits(label, width, height) {
    await windowOps.setSize({ width, height }, label);
    await windowOps.setMinSize({ width, height }, label);
    await windowOps.setMaxSize({ width, height }, label);
  },
  async monitorOf(label) {
    return (await windowOps.currentMonitor(label).catch(() => null)) ?? (await windowOps.primaryMonitor());
  },
  setPhysicalPosition: async (label, x, y) => void (await windowOps.setPosition({ x, y, physical: true }, label)),
  show: async (label) => void (await windowOps.show(label)),
  unminimize: async (label) => void (await windowOps.unminimize(label)),
  setAlwaysOnTop: async (label, value) => void (await windowOps.setAlwaysOnTop(value, label)),
  requestCriticalAttention: async (label) => void (await windowOps.requestUserAttention(true, label)),
  hide: async (label) => void (await windowOps.hide(label)),
  emitTo: (label, event, payload) => emitTo(label, event, payload),
};
