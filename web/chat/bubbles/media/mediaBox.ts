export interface BoxSize {
  width: number;
  height: number;
}

/** `size` scaled down, ratio kept, to fit the bounds; each side rounded and at least 1. Null without a usable size. */
export function fitBox(width: number, height: number, maxWidth: number, maxHeight: number): BoxSize | null {
  if (!Number.isFinite(width) || !Number.isFinite(height) || width <= 0 || height <= 0) return null;
  const scale = Math.min(1, maxWidth / width, maxHeight / height);
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/**
 * The smallest picture box that still holds its labels apart: the duration and time pills side by
 * side at the bottom, and the loading or failure note in the middle above them.
 */
export const MIN_MEDIA_BOX: BoxSize = { width: 136, height: 100 };

/** The box of an image or video bubble: `fitBox`, grown to `MIN_MEDIA_BOX` where smaller (the picture covers it). */
export function mediaBox(width: number, height: number, maxWidth: number, maxHeight: number): BoxSize | null {
  const box = fitBox(width, height, maxWidth, maxHeight);
  if (!box) return null;
  return { width: Math.max(box.width, MIN_MEDIA_BOX.width), height: Math.max(box.height, MIN_MEDIA_BOX.height) };
}

/** Voice bubble figures: the number of wave bars and the content width, by the clip's whole seconds. */
export function voiceBarCount(seconds: number): number {
  return Math.min(17, Math.max(7, 7 + Math.ceil(seconds / 4)));
}

export function voiceContentWidth(seconds: number, metaReserve: number): number {
  const label = `${seconds}"`;
  const width = 46 + 4 * voiceBarCount(seconds) + 10 + Math.max(16, 8 * label.length) + metaReserve;
  return Math.min(320, Math.max(148, Math.round(width)));
}
