import { ref } from 'vue';

export const TRANSPARENT_PIXEL = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';

const running = new Map<string, Promise<Blob | null>>();
const live = new Set<string>();

/** Grows when every still made in the page was revoked; cells showing one make theirs again. */
export const stickerStillsCleared = ref(0);

async function drawStill(src: string): Promise<Blob | null> {
  try {
    const response = await fetch(src);
    if (!response.ok) return null;
    const bitmap = await createImageBitmap(await response.blob());
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, bitmap.width);
    canvas.height = Math.max(1, bitmap.height);
    const context = canvas.getContext('2d');
    if (!context) return null;
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    return await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/webp', 0.92));
  } catch {
    return null;
  }
}

/**
 * A still picture (the first frame) of an animated sticker as a blob address of the caller's
 * own, to be given back with `releaseStickerStill`; "" when it cannot be made. The drawing is
 * shared per address while it runs.
 */
export async function generateStickerStill(src: string): Promise<string> {
  let drawing = running.get(src);
  if (!drawing) {
    drawing = drawStill(src).finally(() => running.delete(src));
    running.set(src, drawing);
  }
  const blob = await drawing;
  if (!blob) return '';
  const url = URL.createObjectURL(blob);
  live.add(url);
  return url;
}

export function releaseStickerStill(url: string): void {
  if (live.delete(url)) URL.revokeObjectURL(url);
}

/** The sticker caches were cleared: every still made in the page goes. */
export function releaseAllStickerStills(): void {
  for (const url of live) URL.revokeObjectURL(url);
  live.clear();
  stickerStillsCleared.value += 1;
}
