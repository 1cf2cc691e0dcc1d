import { MIN_SAVED_WINDOW_HEIGHT, MIN_SAVED_WINDOW_WIDTH } from '../state/homeState';

export interface PersistedWindowSize {
  width: number;
  height: number;
}

export const WINDOW_SIZE_SAVE_DELAY_MS = 120;

/** The stored main-window size, when it is JSON with a finite size of at least 980 × 680. */
export function parseMainWindowSize(text: string | null): PersistedWindowSize | null {
  if (text === null) return null;
  let record: unknown;
  try {
    record = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof record !== 'object' || record === null) return null;
  const width = Number((record as Record<string, unknown>)['width'] ?? 0);
  const height = Number((record as Record<string, unknown>)['height'] ?? 0);
  if (!Number.isFinite(width) || !Number.isFinite(height)) return null;
  if (width < MIN_SAVED_WINDOW_WIDTH || height < MIN_SAVED_WINDOW_HEIGHT) return null;
  return { width: Math.round(width), height: Math.round(height) };
}

/** The size to store for a resize, or null when it is too small to keep. */
export function sizeWorthSaving(size: { width: number; height: number }): PersistedWindowSize | null {
  const width = Math.round(size.width);
  const height = Math.round(size.height);
  if (!Number.isFinite(width) || !Number.isFinite(height) || width <= 0 || height <= 0) return null;
  if (width < MIN_SAVED_WINDOW_WIDTH || height < MIN_SAVED_WINDOW_HEIGHT) return null;
  return { width, height };
}

export function formatMainWindowSize(size: PersistedWindowSize): string {
  return JSON.stringify({ width: size.width, height: size.height });
}
