import { desktopPopupWindowShell, type PopupWindowShell } from './popupWindowShell';

export type TitleBarStyle = 'Visible' | 'Transparent' | 'Overlay';

/** One request for a popup window; sizes in logical pixels. */
export interface PopupWindowOptions {
  label: string;
  /** The page with the query flag of its view, for instance "/?settingsPopup=1". */
  url: string;
  title?: string;
  width: number;
  height: number;
  minWidth?: number;
  minHeight?: number;
  resizable?: boolean;
  minimizable?: boolean;
  maximizable?: boolean;
  closable?: boolean;
  decorations?: boolean;
  transparent?: boolean;
  backgroundColor?: string;
  titleBarStyle?: TitleBarStyle | string;
  hiddenTitle?: boolean;
}

/** A window as the helpers know it: by label. */
export interface ShellWindowHandle {
  label: string;
}

export const RAISE_TOPMOST_SETTLE_MS = 34;
export const RAISE_TOPMOST_HOLD_MS = 140;

const SHELL_TITLE_BAR_STYLES: Readonly<Record<string, string>> = { Visible: 'visible', Transparent: 'transparent', Overlay: 'overlay' };

async function attempt(step: () => Promise<unknown>): Promise<void> {
  try {
    await step();
  } catch {
    // Raising is best effort: each step that fails leaves the next one to try.
  }
}

function creationOptions(options: PopupWindowOptions): Record<string, unknown> {
  const created: Record<string, unknown> = {
    url: options.url,
    title: options.title ?? '',
    width: options.width,
    height: options.height,
    minWidth: options.minWidth ?? options.width,
    minHeight: options.minHeight ?? options.height,
    resizable: options.resizable ?? true,
    minimizable: options.minimizable ?? true,
    maximizable: options.maximizable ?? true,
    closable: options.closable ?? true,
    decorations: options.decorations ?? true,
    transparent: options.transparent ?? false,
    center: true,
    visible: true,
    focus: true,
  };
  if (options.backgroundColor !== undefined) created['backgroundColor'] = options.backgroundColor;
  const titleBarStyle = options.titleBarStyle === undefined ? undefined : SHELL_TITLE_BAR_STYLES[options.titleBarStyle];
  if (titleBarStyle !== undefined) created['titleBarStyle'] = titleBarStyle;
  if (options.hiddenTitle !== undefined) created['hiddenTitle'] = options.hiddenTitle;
  return created;
}

export interface PopupWindows {
  openPopupWindow(options: PopupWindowOptions): Promise<void>;
  raiseWindow(window: ShellWindowHandle): Promise<void>;
  closeCurrentWindow(): Promise<void>;
  /** Closes those of these windows that are open, without asking their pages. */
  closeWindows(labels: readonly string[]): Promise<void>;
}

export function createPopupWindows(shell: PopupWindowShell): PopupWindows {
  async function raiseWindow(window: ShellWindowHandle): Promise<void> {
    const { label } = window;
    if (label) {
      try {
        if (await shell.bringWindowToFront(label)) return;
      } catch {
        // The shell steps below raise it instead.
      }
    }
    await attempt(() => shell.showApp());
    await attempt(() => shell.unminimize(label));
    await attempt(() => shell.show(label));
    await attempt(async () => {
      await shell.setAlwaysOnTop(label, true);
      await shell.sleep(RAISE_TOPMOST_SETTLE_MS);
    });
    await attempt(() => shell.setFocus(label));
    await attempt(() => shell.requestCriticalAttention(label));
    await attempt(async () => {
      await shell.sleep(RAISE_TOPMOST_HOLD_MS);
      await shell.setAlwaysOnTop(label, false);
    });
  }

  async function findWindow(label: string): Promise<ShellWindowHandle | null> {
    try {
      return (await shell.windowLabels()).includes(label) ? { label } : null;
    } catch {
      return null;
    }
  }

  async function openPopupWindow(options: PopupWindowOptions): Promise<void> {
    if (!shell.isDesktopShell()) return;
    const found = await findWindow(options.label);
    if (found) {
      try {
        await shell.setResizable(found.label, options.resizable ?? true);
        await shell.setSize(found.label, options.width, options.height);
        await shell.setMinSize(found.label, options.minWidth ?? options.width, options.minHeight ?? options.height);
        if (options.decorations !== undefined) await shell.setDecorations(found.label, options.decorations);
      } catch {
        // A popup that cannot be reshaped is still brought to the front.
      }
      await raiseWindow(found);
      return;
    }
    try {
      await shell.createWindow(options.label, creationOptions(options));
    } catch {
      return;
    }
    await attempt(() => shell.setMinSize(options.label, options.minWidth ?? options.width, options.minHeight ?? options.height));
    await raiseWindow({ label: options.label });
  }

  async function closeCurrentWindow(): Promise<void> {
    if (!shell.isDesktopShell()) return;
    await attempt(() => shell.closeCurrentWindow());
  }

  async function closeWindows(labels: readonly string[]): Promise<void> {
    if (!shell.isDesktopShell()) return;
    const open = await shell.windowLabels().catch(() => [...labels]);
    await Promise.all(labels.filter((label) => open.includes(label)).map((label) => attempt(() => shell.destroyWindow(label))));
  }

  return { openPopupWindow, raiseWindow, closeCurrentWindow, closeWindows };
}

const pagePopupWindows = createPopupWindows(desktopPopupWindowShell);

export const openPopupWindow = pagePopupWindows.openPopupWindow;
export const raiseWindow = pagePopupWindows.raiseWindow;
export const closeCurrentWindow = pagePopupWindows.closeCurrentWindow;
export const closeWindows = pagePopupWindows.closeWindows;
