export const TRANSPARENT_PIXEL = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';

const running = new Map<string, Promise<string>>();

async function drawStill(src: string): Promise<string> {
  try {
    const response = await fetch(src);
    if (!response.ok) return '';
    const bitmap = await createImageBitmap(await response.blob());
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, bitmap.width);
    canvas.height = Math.max(1, bitmap.height);
    const context = canvas.getContext('2d');
    if (!context) return '';
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/webp', 0.92));
    return blob ? URL.createObjectURL(blob) : '';
  } catch {
    return '';
  }
}

/** A still picture (the first frame) of an animated sticker as a blob address; "" when it cannot be made. */
export function generateStickerStill(src: string): Promise<string> {
  const shared = running.get(src);
  if (shared) return shared;
  const still = drawStill(src).finally(() => running.delete(src));
  running.set(src, still);
  return still;
}
