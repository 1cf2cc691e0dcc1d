import { detectPlatform, isDesktopShell } from '../platform/platform';
import { StorageKv } from '../storage/storageKv';
import { StorageKeys } from '../storage/storageKeys';
import type { AppView } from './appView';
import { popupKindFromQuery, popupMinimumSize, popupWindowSize, type WindowSize } from './popupKind';
import { currentWindowOps, type WindowFrameOps } from './windowOps';

export const HOME_MIN_SIZE: WindowSize = { width: 980, height: 680 };
export const HOME_DEFAULT_SIZE: WindowSize = { width: 1280, height: 820 };

/** The stored home size when it parses and is at least the home minimum, rounded; else null. */
export function storedHomeSize(text: string | null = StorageKv.get(StorageKeys.uiMainWindowSize)): WindowSize | null {
  if (!text) return null;
  try {
    const parsed = JSON.parse(text) as { width?: unknown; height?: unknown };
    const { width, height } = parsed ?? {};
    if (typeof width !== 'number' || typeof height !== 'number' || !Number.isFinite(width) || !Number.isFinite(height)) return null;
    if (width < HOME_MIN_SIZE.width || height < HOME_MIN_SIZE.height) return null;
    return { width: Math.round(width), height: Math.round(height) };
  } catch {
    return null;
  }
}

/**
 * Frames the window for its kind. At boot (`atBoot`) the main window that the native side has
 * already opened at the home size for an automatic sign-in (made resizable, which the sign-in
 * frame never is) keeps that size: shrinking it to the sign-in frame here would only be undone
 * a moment later by the home view.
 */
export async function applyPopupWindowFrame(ops: WindowFrameOps = currentWindowOps, { atBoot = false } = {}): Promise<void> {
  if (!isDesktopShell()) return;
  const kind = popupKindFromQuery();
  const size = popupWindowSize(kind);
  const minimum = popupMinimumSize(kind);
  const platform = detectPlatform();
  // The attention pop-up keeps the size and place the main window gave it, near the tray.
  const placedByMain = kind === 'notify-popup';
  try {
    const restoredForHome = atBoot && kind === 'login-main' && (await ops.isResizable().catch(() => false));
    if (!restoredForHome) {
      await ops.setResizable(kind === 'settings-popup' || kind === 'about-popup');
      await ops.setMinSize(minimum.width, minimum.height);
      if (!placedByMain) await ops.setSize(size.width, size.height);
    }
    if (!placedByMain && kind !== 'login-main') await ops.center();
    if (platform === 'windows') {
      await ops.setDecorations(false);
      if (kind !== 'notify-popup') await ops.setShadow(true).catch(() => undefined);
      await ops.applyRoundedCorners().catch(() => undefined);
    } else if (platform === 'macos') {
      await ops.setDecorations(kind !== 'notify-popup');
      if (kind !== 'notify-popup') await ops.setTitleBarStyle('overlay').catch(() => undefined);
    }
  } catch {
    // A window that cannot be framed keeps its frame; the boot goes on.
  }
}

export async function applyViewWindowFrame(view: AppView, ops: WindowFrameOps = currentWindowOps): Promise<void> {
  if (!isDesktopShell() || popupKindFromQuery() !== 'login-main') return;
  if (view !== 'home') {
    await applyPopupWindowFrame(ops);
    return;
  }
  const size = storedHomeSize() ?? HOME_DEFAULT_SIZE;
  // Asked for all at once, in this order, which the shell keeps: the window takes the home
  // size while the home view's first mount still holds the page, instead of one answer later
  // each, after it, with the home view laid out and painted again at every size between. The
  // size goes before the minimum: a minimum above the sign-in size, met first, grew the window
  // to the minimum on its own whenever the shell drew a frame between the two.
  const framing = [
    ops.setDecorations(detectPlatform() === 'macos'),
    ops.setResizable(true),
    ops.setSize(size.width, size.height),
    ops.setMinSize(HOME_MIN_SIZE.width, HOME_MIN_SIZE.height),
  ];
  await Promise.all(framing.map((asked) => asked.catch(() => undefined)));
  // Centred once the size is known to the shell.
  await ops.center().catch(() => undefined);
}
