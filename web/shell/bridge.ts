// The desktop shell's page interface: typed wrappers over window.__VELM_SHELL__.
// Every call rejects with the shell's plain error text (a string), as pages compare those.

import { trackNativeDialog } from './native/nativeDialogs';

export type PlatformFamily = 'windows' | 'macos';

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
  /** Label of the window that emitted the event ("" for the native side). */
  source: string;
}

export type Unlisten = () => Promise<void>;

export interface VelmShell {
  readonly platformFamily: PlatformFamily;
  readonly windowLabel: string;
  /** False where the web view draws no backdrop filters (the desktop shell without compositing). */
  readonly drawsBackdropFilters: boolean;
  invoke(cmd: string, args?: object): Promise<unknown>;
  listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Promise<Unlisten>;
  emit(event: string, payload?: unknown): Promise<void>;
  emitTo(targetLabel: string, event: string, payload?: unknown): Promise<void>;
  __deliver(text: string): void;
}

declare global {
  interface Window {
    __VELM_SHELL__?: VelmShell;
  }
}

export const NO_SHELL_ERROR = 'desktop shell not available';

export function getShell(): VelmShell | null {
  return typeof window !== 'undefined' && window.__VELM_SHELL__ ? window.__VELM_SHELL__ : null;
}

export function isDesktopShell(): boolean {
  return getShell() !== null;
}

function requireShell(): VelmShell {
  const shell = getShell();
  if (!shell) throw NO_SHELL_ERROR;
  return shell;
}

export async function invoke<T = unknown>(cmd: string, args?: object): Promise<T> {
  const answer = requireShell().invoke(cmd, args);
  return (await (cmd.startsWith('plugin:dialog|') ? trackNativeDialog(answer) : answer)) as T;
}

export function listen<T = unknown>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
): Promise<Unlisten> {
  return requireShell().listen<T>(event, handler);
}

/** Listens for the first event only. */
export async function once<T = unknown>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
): Promise<Unlisten> {
  let done = false;
  const unlisten = await listen<T>(event, (e) => {
    if (done) return;
    done = true;
    void unlisten();
    handler(e);
  });
  return unlisten;
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return requireShell().emit(event, payload);
}

export function emitTo(targetLabel: string, event: string, payload?: unknown): Promise<void> {
  return requireShell().emitTo(targetLabel, event, payload);
}

export function currentWindowLabel(): string | null {
  return getShell()?.windowLabel ?? null;
}

// ---- Per-window events and their payloads ----

export const WindowEvents = {
  created: 'velm://window-created',
  destroyed: 'velm://window-destroyed',
  resized: 'velm://resized',
  moved: 'velm://moved',
  focusChanged: 'velm://focus-changed',
  closeRequested: 'velm://close-requested',
  webviewCreated: 'velm://webview-created',
  webviewError: 'velm://webview-error',
} as const;

/** velm://window-created, velm://window-destroyed, velm://webview-created, velm://close-requested */
export interface WindowLabelPayload {
  label: string;
}
/** velm://webview-error: creation or page load failed. */
export interface WebviewErrorPayload {
  label: string;
  error: string;
  url?: string;
}
/** velm://resized, to the window itself; physical pixels. */
export type ResizedPayload = PhysicalSize;
/** velm://moved, to the window itself; physical pixels. */
export type MovedPayload = PhysicalPosition;
/** velm://focus-changed, to the window itself. */
export interface FocusChangedPayload {
  focused: boolean;
}

// ---- Geometry ----

export interface PhysicalPosition {
  x: number;
  y: number;
}
export interface PhysicalSize {
  width: number;
  height: number;
}
/** Logical pixels unless physical is true. */
export interface SizeArgs {
  width: number;
  height: number;
  physical?: boolean;
}
export interface PositionArgs {
  x: number;
  y: number;
  physical?: boolean;
}
export interface MonitorInfo {
  name: string;
  position: PhysicalPosition;
  size: PhysicalSize;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
}
export type ThemeName = 'light' | 'dark';

// ---- window module: every operation acts on `label`, else on the calling window ----

function windowOp<T = null>(op: string, label?: string, args: object = {}): Promise<T> {
  return invoke<T>(`plugin:window|${op}`, label === undefined ? args : { ...args, label });
}

export const windowOps = {
  show: (label?: string) => windowOp('show', label),
  hide: (label?: string) => windowOp('hide', label),
  /** Asks to close: a page listening for velm://close-requested decides. */
  close: (label?: string) => windowOp('close', label),
  destroy: (label?: string) => windowOp('destroy', label),
  minimize: (label?: string) => windowOp('minimize', label),
  unminimize: (label?: string) => windowOp('unminimize', label),
  setFocus: (label?: string) => windowOp('set_focus', label),
  center: (label?: string) => windowOp('center', label),
  startDragging: (label?: string) => windowOp('start_dragging', label),
  isFocused: (label?: string) => windowOp<boolean>('is_focused', label),
  isVisible: (label?: string) => windowOp<boolean>('is_visible', label),
  isMaximized: (label?: string) => windowOp<boolean>('is_maximized', label),
  isResizable: (label?: string) => windowOp<boolean>('is_resizable', label),
  isMinimized: (label?: string) => windowOp<boolean>('is_minimized', label),
  setAlwaysOnTop: (value: boolean, label?: string) =>
    windowOp('set_always_on_top', label, { value }),
  setResizable: (value: boolean, label?: string) => windowOp('set_resizable', label, { value }),
  setDecorations: (value: boolean, label?: string) =>
    windowOp('set_decorations', label, { value }),
  setShadow: (value: boolean, label?: string) => windowOp('set_shadow', label, { value }),
  /** macOS only; accepted with no effect elsewhere. */
  setTitleBarStyle: (style: 'visible' | 'transparent' | 'overlay', label?: string) =>
    windowOp('set_title_bar_style', label, { style }),
  requestUserAttention: (critical = false, label?: string) =>
    windowOp('request_user_attention', label, { critical }),
  setSize: (size: SizeArgs, label?: string) => windowOp('set_size', label, size),
  /** null clears the limit. */
  setMinSize: (size: SizeArgs | null, label?: string) =>
    windowOp('set_min_size', label, size ?? {}),
  setMaxSize: (size: SizeArgs | null, label?: string) =>
    windowOp('set_max_size', label, size ?? {}),
  setPosition: (position: PositionArgs, label?: string) =>
    windowOp('set_position', label, position),
  innerPosition: (label?: string) => windowOp<PhysicalPosition>('inner_position', label),
  outerPosition: (label?: string) => windowOp<PhysicalPosition>('outer_position', label),
  innerSize: (label?: string) => windowOp<PhysicalSize>('inner_size', label),
  outerSize: (label?: string) => windowOp<PhysicalSize>('outer_size', label),
  scaleFactor: (label?: string) => windowOp<number>('scale_factor', label),
  theme: (label?: string) => windowOp<ThemeName>('theme', label),
  currentMonitor: (label?: string) => windowOp<MonitorInfo | null>('current_monitor', label),
  primaryMonitor: () => invoke<MonitorInfo | null>('plugin:window|primary_monitor'),
  availableMonitors: () => invoke<MonitorInfo[]>('plugin:window|available_monitors'),
  /** Labels of every open window. */
  getAllWindows: () => invoke<string[]>('plugin:window|get_all_windows'),
};

// ---- webview module ----

export interface WebviewWindowOptions {
  /** A page of ours ("index.html?settingsPopup=1") or an http(s) address. */
  url?: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  maxWidth?: number;
  maxHeight?: number;
  x?: number;
  y?: number;
  center?: boolean;
  resizable?: boolean;
  decorations?: boolean;
  shadow?: boolean;
  transparent?: boolean;
  visible?: boolean;
  focus?: boolean;
  alwaysOnTop?: boolean;
  skipTaskbar?: boolean;
}

export interface WebviewInfo {
  label: string;
  windowLabel: string;
}

export const webviewOps = {
  /** Resolves once the window exists; velm://webview-created / -error are emitted too. */
  createWebviewWindow: (label: string, options: WebviewWindowOptions = {}) =>
    invoke<{ label: string }>('plugin:webview|create_webview_window', { label, options }),
  getAllWebviews: () => invoke<WebviewInfo[]>('plugin:webview|get_all_webviews'),
};

// ---- dialog module ----

export type DialogKind = 'info' | 'warning' | 'error';
export interface MessageDialogOptions {
  title?: string;
  kind?: DialogKind;
  okLabel?: string;
  cancelLabel?: string;
}
export interface DialogFilter {
  name: string;
  extensions: string[];
}
export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
}
export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export const dialog = {
  /** Resolves true once dismissed with OK. */
  message: (message: string, options: MessageDialogOptions = {}) =>
    invoke<boolean>('plugin:dialog|message', { message, ...options }),
  /** Yes / No. */
  ask: (message: string, options: MessageDialogOptions = {}) =>
    invoke<boolean>('plugin:dialog|ask', { message, ...options }),
  /** OK / Cancel. */
  confirm: (message: string, options: MessageDialogOptions = {}) =>
    invoke<boolean>('plugin:dialog|confirm', { message, ...options }),
  /** null when cancelled; an array when multiple. Picks join the file scope. */
  open: (options: OpenDialogOptions = {}) =>
    invoke<string | string[] | null>('plugin:dialog|open', options),
  save: (options: SaveDialogOptions = {}) => invoke<string | null>('plugin:dialog|save', options),
};

// ---- fs module: paths must lie in the file scope, else "forbidden path: {path}" ----

export interface FileStat {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  /** Milliseconds since the epoch, or null. */
  mtime: number | null;
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/**
 * The most bytes one write carries: the shell reads no invoke message much larger than this as
 * Base64, so a larger file goes in parts, each appended to the one before.
 */
export const FILE_WRITE_CHUNK_BYTES = 8 * 1024 * 1024;

export async function writeFileInChunks(
  path: string,
  bytes: Uint8Array,
  options: { append?: boolean },
  chunkBytes = FILE_WRITE_CHUNK_BYTES,
): Promise<null> {
  let append = options.append === true;
  let offset = 0;
  do {
    const part = bytes.subarray(offset, offset + chunkBytes);
    await invoke<null>('plugin:fs|write_file', { path, data: bytesToBase64(part), ...options, append });
    append = true;
    offset += part.length;
  } while (offset < bytes.length);
  return null;
}

export const fs = {
  readFile: async (path: string) =>
    base64ToBytes(await invoke<string>('plugin:fs|read_file', { path })),
  writeFile: (path: string, bytes: Uint8Array, options: { append?: boolean } = {}) =>
    writeFileInChunks(path, bytes, options),
  exists: (path: string) => invoke<boolean>('plugin:fs|exists', { path }),
  mkdir: (path: string, options: { recursive?: boolean } = {}) =>
    invoke<null>('plugin:fs|mkdir', { path, ...options }),
  stat: (path: string) => invoke<FileStat>('plugin:fs|stat', { path }),
};

// ---- opener, notification, process, app, path, log ----

export const opener = {
  /** http, https, mailto and tel only; otherwise "Not allowed to open url …". */
  openUrl: (url: string) => invoke<null>('plugin:opener|open_url', { url }),
  revealItemInDir: (path: string) => invoke<null>('plugin:opener|reveal_item_in_dir', { path }),
};

export const notification = {
  notify: (title: string, options: { body?: string; icon?: string } = {}) =>
    invoke<null>('plugin:notification|notify', { title, ...options }),
  isPermissionGranted: () => invoke<boolean>('plugin:notification|is_permission_granted'),
  requestPermission: () =>
    invoke<'granted' | 'denied' | 'default'>('plugin:notification|request_permission'),
};

export const processOps = {
  exit: (code = 0) => invoke<null>('plugin:process|exit', { code }),
  restart: () => invoke<null>('plugin:process|restart'),
};

export const app = {
  getVersion: () => invoke<string>('plugin:app|version'),
  getName: () => invoke<string>('plugin:app|name'),
  getIdentifier: () => invoke<string>('plugin:app|identifier'),
  show: () => invoke<null>('plugin:app|app_show'),
};

export type BaseDirectory =
  | 'appData'
  | 'appConfig'
  | 'appLocalData'
  | 'appCache'
  | 'appLog'
  | 'home'
  | 'temp';

export const path = {
  resolveDirectory: (directory: BaseDirectory, rest?: string) =>
    invoke<string>('plugin:path|resolve_directory', rest ? { directory, path: rest } : { directory }),
  join: (...paths: string[]) => invoke<string>('plugin:path|join', { paths }),
  basename: (p: string, ext?: string) =>
    invoke<string>('plugin:path|basename', ext ? { path: p, ext } : { path: p }),
  dirname: (p: string) => invoke<string>('plugin:path|dirname', { path: p }),
  extname: (p: string) => invoke<string>('plugin:path|extname', { path: p }),
};

export type LogLevel = 'error' | 'warn' | 'info' | 'debug' | 'trace';
export function log(level: LogLevel, message: string, target?: string): Promise<null> {
  return invoke<null>('plugin:log|log', target ? { level, message, target } : { level, message });
}
