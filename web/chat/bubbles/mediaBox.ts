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

/** Voice bubble figures: the number of wave bars and the content width, by the clip's whole seconds. */
export function voiceBarCount(seconds: number): number {
  return Math.min(17, Math.max(7, 7 + Math.ceil(seconds / 4)));
}

export function voiceContentWidth(seconds: number, metaReserve: number): number {
  const label = `${seconds}"`;
  const width = 46 + 4 * voiceBarCount(seconds) + 10 + Math.max(16, 8 * label.length) + metaReserve;
  return Math.min(320, Math.max(148, Math.round(width)));
}
