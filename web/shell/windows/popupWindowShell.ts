import { app, invoke, webviewOps, windowOps } from '../bridge';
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
  /** Closes the window without asking its page. */
  destroyWindow(label: string): Promise<void>;
  sleep(ms: number): Promise<void>;
}

export const desktopPopupWindowShell: PopupWindowShell = {
  isDesktopShell,
  async windowLabels() {
    const answer: unknown = await windowOps.getAllWindows();
    return Array.isArray(answer) ? answer.filter((label): label is string => typeof label === 'string') : [];
  },
  async createWindow(label, options) {
    await webviewOps.createWebviewWindow(label, options);
  },
  setResizable: async (label, value) => void (await windowOps.setResizable(value, label)),
  setSize: async (label, width, height) => void (await windowOps.setSize({ width, height }, label)),
  setMinSize: async (label, width, height) => void (await windowOps.setMinSize({ width, height }, label)),
  setDecorations: async (label, value) => void (await windowOps.setDecorations(value, label)),
  show: async (label) => void (await windowOps.show(label)),
  unminimize: async (label) => void (await windowOps.unminimize(label)),
  setAlwaysOnTop: async (label, value) => void (await windowOps.setAlwaysOnTop(value, label)),
  setFocus: async (label) => void (await windowOps.setFocus(label)),
  requestCriticalAttention: async (label) => void (await windowOps.requestUserAttention(true, label)),
  async showApp() {
    await app.show();
  },
  async bringWindowToFront(label) {
    return (await invoke('bring_window_to_front', { label })) === true;
  },
  async closeCurrentWindow() {
    await windowOps.close();
  },
  destroyWindow: async (label) => void (await windowOps.destroy(label)),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};
