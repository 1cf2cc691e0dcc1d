import { invokeNative } from '../native/invokeNative';
import { isDesktopShell } from '../platform/platform';

/** The shell's window operations that the popup helpers use; every window is named by its label. */
export interface PopupWindowShell {
  isDesktopShell(): boolean;
  /** Labels of every open window. */
  windowLabels(): Promise<string[]>;
  /** Resolves once the shell has created the window. */
  createWindow(label: string, options: Record<string, unknown>): Promise<void>;
  setResizable(label: string, value: boolean): Promise<void>;
  setSize(label: string, width: number, height: number): Promise<void>;
  setMinSize(label: string, width: number, height: number): Promise<void>;
  setDecorations(label: string, value: boolean): Promise<void>;
  show(label: string): Promise<void>;
  unminimize(label: string): Promise<void>;
  setAlwaysOnTop(label: string, value: boolean): Promise<void>;
  setFocus(label: string): Promise<void>;
  requestCriticalAttention(label: string): Promise<void>;
  showApp(): Promise<void>;
  /** The native raise; true when it brought the window to the front. */
  bringWindowToFront(label: string): Promise<boolean>;
  closeCurrentWindow(): Promise<void>;
  sleep(ms: number): Promise<void>;
}

async function windowOp(op: string, label: string, args: Record<string, unknown> = {}): Promise<void> {
  await invokeNative(`plugin:window|${op}`, { label, ...args });
}

export const desktopPopupWindowShell: PopupWindowShell = {
  isDesktopShell,
  async windowLabels() {
    const answer = await invokeNative('plugin:window|get_all_windows');
    return Array.isArray(answer) ? answer.filter((label): label is string => typeof label === 'string') : [];
  },
  async createWindow(label, options) {
    await invokeNative('plugin:webview|create_webview_window', { label, options });
  },
  setResizable: (label, value) => windowOp('set_resizable', label, { value }),
  setSize: (label, width, height) => windowOp('set_size', label, { width, height }),
  setMinSize: (label, width, height) => windowOp('set_min_size', label, { width, height }),
  setDecorations: (label, value) => windowOp('set_decorations', label, { value }),
  show: (label) => windowOp('show', label),
  unminimize: (label) => windowOp('unminimize', label),
  setAlwaysOnTop: (label, value) => windowOp('set_always_on_top', label, { value }),
  setFocus: (label) => windowOp('set_focus', label),
  requestCriticalAttention: (label) => windowOp('request_user_attention', label, { critical: true }),
  async showApp() {
    await invokeNative('plugin:app|app_show');
  },
  async bringWindowToFront(label) {
    return (await invokeNative('bring_window_to_front', { label })) === true;
  },
  async closeCurrentWindow() {
    await invokeNative('plugin:window|close');
  },
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};
