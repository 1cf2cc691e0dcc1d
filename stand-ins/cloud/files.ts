/** Where uploaded media bytes live: memory in unit tests, the data folder in the server. */
export interface FileStore {
  write(fileID: string, bytes: Uint8Array): void;
  read(fileID: string): Uint8Array | null;
}

export class MemoryFileStore implements FileStore {
  private readonly files = new Map<string, Uint8Array>();

  write(fileID: string, bytes: Uint8Array): void {
    this.files.set(fileID, bytes);
  }

  read(fileID: string): Uint8Array | null {
    return this.files.get(fileID) ?? null;
  }
}

export const MAX_UPLOAD_BYTES = 100 * 1024 * 1024;
