import type { FileStore } from './files.js';
import type { CloudSnapshot, StoredFile } from './records.js';

/** What keeping uploaded files needs of the cloud. */
export interface UploadCore {
  readonly state: CloudSnapshot;
  readonly files: FileStore;
  readonly fileUrlBase: string;
  nextId(prefix: string): string;
  changed(): void;
}

/** Uploaded files: kept, and read back to be served. */
export const uploadCalls = {
  storeFile(this: UploadCore, bytes: Uint8Array, fileName: string, contentType: string): StoredFile & { url: string } {
    const file: StoredFile = { fileID: this.nextId('file'), fileName, contentType, size: bytes.byteLength };
    this.files.write(file.fileID, bytes);
    this.state.files.push(file);
    this.changed();
    return { ...file, url: `${this.fileUrlBase}/${file.fileID}/${encodeURIComponent(fileName)}` };
  },

  storedFile(this: UploadCore, fileID: string): { file: StoredFile; bytes: Uint8Array } | null {
    const file = this.state.files.find((candidate) => candidate.fileID === fileID);
    const bytes = file ? this.files.read(fileID) : null;
    return file && bytes ? { file, bytes } : null;
  },
};
