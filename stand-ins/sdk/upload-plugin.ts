import type { CloudMethod } from '../cloud/methods.js';
import type { MediaFile, UploadedFile } from './media.js';

export const UPLOAD_PLUGIN_NAME = 'tim-upload-plugin';
const CHUNK_BYTES = 192 * 1024;

export interface UploadChannel {
  call(method: CloudMethod, params: unknown): Promise<unknown>;
}

export interface UploadRequest {
  file: MediaFile;
  channel: UploadChannel;
  /** Fraction of the bytes sent so far, from 0 to 1. */
  onProgress?: (fraction: number) => void;
}

function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let offset = 0; offset < bytes.length; offset += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(offset, offset + 0x8000));
  }
  return btoa(binary);
}

function answerRecord(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
}

/** The upload plug-in: carries a message's media to the cloud in chunks and reports the progress. */
export default class TIMUploadPlugin {
  static readonly version = '1.4.3';

  async upload({ file, channel, onProgress }: UploadRequest): Promise<UploadedFile> {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const begun = answerRecord(
      await channel.call('uploadBegin', {
        fileName: typeof file.name === 'string' && file.name !== '' ? file.name : 'file',
        contentType: file.type,
        size: bytes.byteLength,
      }),
    );
    const uploadID = String(begun['uploadID'] ?? '');
    onProgress?.(0);
    for (let offset = 0; offset < bytes.byteLength; offset += CHUNK_BYTES) {
      const chunk = bytes.subarray(offset, offset + CHUNK_BYTES);
      await channel.call('uploadChunk', { uploadID, base64: bytesToBase64(chunk) });
      onProgress?.(Math.min(1, (offset + chunk.byteLength) / bytes.byteLength));
    }
    const done = answerRecord(await channel.call('uploadEnd', { uploadID }));
    onProgress?.(1);
    return {
      url: String(done['url'] ?? ''),
      fileID: String(done['fileID'] ?? ''),
      fileName: String(done['fileName'] ?? ''),
      size: Number(done['size'] ?? bytes.byteLength),
    };
  }
}
