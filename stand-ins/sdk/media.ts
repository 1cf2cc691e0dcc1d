import type { ElementType } from '../cloud/records.js';
import { isRecord } from './messages.js';

/** A file as the page hands it over: a File, or a Blob that carries a name (and for voice, a duration). */
export type MediaFile = Blob & { name?: string; duration?: unknown };

export type MediaKind = 'image' | 'video' | 'audio' | 'file';

export const MEDIA_TYPES: Record<MediaKind, ElementType> = {
  image: 'TIMImageElem',
  video: 'TIMVideoFileElem',
  audio: 'TIMSoundElem',
  file: 'TIMFileElem',
};

export interface UploadedFile {
  url: string;
  fileID: string;
  fileName: string;
  size: number;
}

/** The file of a media payload: `payload.file` as a Blob, or the first file of an `<input>` element. */
export function fileOfPayload(payload: unknown): MediaFile | null {
  if (!isRecord(payload)) return null;
  const source = payload['file'];
  if (typeof Blob !== 'undefined' && source instanceof Blob) return source as MediaFile;
  if (isRecord(source) && 'files' in source) {
    const files = source['files'] as ArrayLike<unknown> | null | undefined;
    const first = files && files.length > 0 ? files[0] : undefined;
    if (typeof Blob !== 'undefined' && first instanceof Blob) return first as MediaFile;
  }
  return null;
}

function nameOf(file: MediaFile): string {
  return typeof file.name === 'string' && file.name !== '' ? file.name : 'file';
}

function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

/** The payload a media message carries before its upload, with what is known locally. */
export function localPayload(kind: MediaKind, file: MediaFile): Record<string, unknown> {
  const name = nameOf(file);
  switch (kind) {
    case 'image':
      return { uuid: '', imageFormat: extensionOf(name), imageInfoArray: [] };
    case 'video':
      return { videoUrl: '', videoSecond: 0, videoFormat: extensionOf(name), videoSize: file.size, snapshotUrl: '', snapshotWidth: 0, snapshotHeight: 0 };
    case 'audio': {
      const durationMs = typeof file.duration === 'number' && Number.isFinite(file.duration) ? file.duration : 0;
      return { uuid: '', url: '', second: Math.round(durationMs / 1000), size: file.size, downloadFlag: 2 };
    }
    case 'file':
      return { uuid: '', fileName: name, fileSize: file.size, fileUrl: '' };
  }
}

export interface PixelSize {
  width: number;
  height: number;
}

/**
 * The picture's size in pixels, as the vendor SDK reads it from the file before the upload, so
 * that every side draws the bubble in the picture's proportions; 0 × 0 where the page cannot
 * decode it.
 */
export async function imageSizeOf(file: MediaFile): Promise<PixelSize> {
  if (typeof createImageBitmap !== 'function') return { width: 0, height: 0 };
  try {
    const bitmap = await createImageBitmap(file);
    const size = { width: bitmap.width, height: bitmap.height };
    bitmap.close();
    return size;
  } catch {
    return { width: 0, height: 0 };
  }
}

/** The payload after the upload, with the remote address (and, for a picture, its size) filled in. */
export function uploadedPayload(kind: MediaKind, local: Record<string, unknown>, uploaded: UploadedFile, picture: PixelSize = { width: 0, height: 0 }): Record<string, unknown> {
  switch (kind) {
    case 'image': {
      const info = (type: number) => ({ type, url: uploaded.url, width: picture.width, height: picture.height, size: uploaded.size });
      return { ...local, uuid: uploaded.fileID, imageInfoArray: [info(0), info(1), info(2)] };
    }
    case 'video':
      return { ...local, uuid: uploaded.fileID, videoUrl: uploaded.url, remoteVideoUrl: uploaded.url };
    case 'audio':
      return { ...local, uuid: uploaded.fileID, url: uploaded.url };
    case 'file':
      return { ...local, uuid: uploaded.fileID, fileUrl: uploaded.url };
  }
}
