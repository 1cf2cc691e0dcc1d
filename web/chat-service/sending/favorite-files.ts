import type { AudioAsset, VoicePayloadFile } from './media-assets';
import { MAX_SENDABLE_FILE_BYTES } from './media-pickers';
import { toNumber } from '../pickers/pickers';

export interface DownloadOptions {
  fileName: string;
  fallbackBaseName: string;
  fallbackExtension: string;
}

export type FetchLike = (url: string, init?: RequestInit) => Promise<Response>;

const EXTENSION_RULES: [string[], string][] = [
  [['jpeg'], 'jpg'],
  [['png'], 'png'],
  [['webp'], 'webp'],
  [['gif'], 'gif'],
  [['bmp'], 'bmp'],
  [['aac', 'mp4a', 'x-m4a'], 'm4a'],
  [['mp4'], 'mp4'],
  [['quicktime'], 'mov'],
  [['webm'], 'webm'],
  [['ogg'], 'ogg'],
  [['mpeg'], 'mp3'],
  [['wav'], 'wav'],
  [['pdf'], 'pdf'],
  [['json'], 'json'],
  [['zip'], 'zip'],
];

const MIME_RULES: [string[], string][] = [
  [['.png'], 'image/png'],
  [['.jpg', '.jpeg'], 'image/jpeg'],
  [['.webp'], 'image/webp'],
  [['.gif'], 'image/gif'],
  [['.bmp'], 'image/bmp'],
  [['.mp4'], 'video/mp4'],
  [['.mov'], 'video/quicktime'],
  [['.webm'], 'video/webm'],
  [['.ogg'], 'audio/ogg'],
  [['.mp3'], 'audio/mpeg'],
  [['.m4a'], 'audio/mp4'],
  [['.wav'], 'audio/wav'],
  [['.pdf'], 'application/pdf'],
  [['.json'], 'application/json'],
  [['.zip'], 'application/zip'],
];

export function inferExtensionFromMimeType(contentType: string): string {
  const text = contentType.trim().toLowerCase();
  if (text === '') return '';
  return EXTENSION_RULES.find(([words]) => words.some((word) => text.includes(word)))?.[1] ?? '';
}

export function inferMimeTypeFromExtension(fileName: string): string {
  const text = fileName.trim().toLowerCase();
  return MIME_RULES.find(([endings]) => endings.some((ending) => text.endsWith(ending)))?.[1] ?? 'application/octet-stream';
}

export function extractFileNameFromUrl(address: string): string {
  try {
    const path = new URL(address.trim()).pathname;
    return decodeURIComponent(path.slice(path.lastIndexOf('/') + 1).trim());
  } catch {
    return '';
  }
}

export function normalizeFavoriteTransferFileName(preferred: string, address: string, contentType: string, fallbackBaseName: string, fallbackExtension: string): string {
  const fallback = `${fallbackBaseName}.${fallbackExtension}`;
  const candidate = preferred.trim() || extractFileNameFromUrl(address) || fallback;
  const cleaned = candidate.replace(/[\\/:*?"<>|]/g, '_').trim() || fallback;
  if (/\.[A-Za-z0-9]+$/.test(cleaned)) return cleaned;
  return `${cleaned}.${inferExtensionFromMimeType(contentType) || fallbackExtension}`;
}

/** The whole body, refused once it grows past the send limit; the pickers' checks are skipped here. */
async function readCapped(response: Response): Promise<Blob> {
  const declared = Number(response.headers.get('content-length'));
  if (Number.isFinite(declared) && declared >= MAX_SENDABLE_FILE_BYTES) throw new Error('文件大小超出限制（100MB）');
  if (!response.body) return response.blob();
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    received += value.byteLength;
    if (received >= MAX_SENDABLE_FILE_BYTES) {
      await reader.cancel();
      throw new Error('文件大小超出限制（100MB）');
    }
    chunks.push(value);
  }
  return new Blob(chunks as BlobPart[]);
}

/** Favorite media comes from stored addresses; only http and https are fetched. */
export async function downloadUrlAsFile(address: string, options: DownloadOptions, fetcher: FetchLike = (url, init) => fetch(url, init)): Promise<File> {
  const url = address.trim();
  if (url === '') throw new Error('下载资源失败：地址缺失');
  let protocol = '';
  try {
    protocol = new URL(url).protocol;
  } catch {
    protocol = '';
  }
  if (protocol !== 'http:' && protocol !== 'https:') throw new Error('下载资源失败：地址无效');
  const response = await fetcher(url, { method: 'GET' });
  if (response.status < 200 || response.status > 299) throw new Error(`下载资源失败：${response.status}`);
  const body = await readCapped(response);
  const contentType = (response.headers.get('content-type') ?? '').trim().toLowerCase();
  const name = normalizeFavoriteTransferFileName(options.fileName, url, contentType, options.fallbackBaseName, options.fallbackExtension);
  return new File([body], name, { type: contentType || body.type || inferMimeTypeFromExtension(name) });
}

export function buildPreparedAudioAssetFromFile(file: File, durationSeconds: unknown): AudioAsset {
  const rounded = Math.round(toNumber(durationSeconds));
  const seconds = Number.isFinite(rounded) && rounded >= 1 ? rounded : 1;
  const mimeType = file.type.trim() || 'audio/mp4';
  const url = URL.createObjectURL(file);
  const fileSize = Math.max(1, file.size);
  const payloadFile = Object.assign(file, { duration: seconds * 1000, fileSize, uri: url, tempFilePath: url, fileName: file.name }) as VoicePayloadFile;
  return {
    file,
    sdkPayloadFile: payloadFile,
    fileName: file.name,
    fileSize,
    mimeType,
    extension: inferExtensionFromMimeType(mimeType) || 'm4a',
    durationMs: seconds * 1000,
    durationSeconds: seconds,
    localAudioUrl: url,
  };
}
