import type { StorageKvStore, StorageWriteFailureKind } from './storageKv';

export const STORAGE_WRITE_WARNINGS: Readonly<Record<StorageWriteFailureKind, string>> = {
  full: '本地存储空间不足，设置可能无法保存',
  failed: '本地存储写入失败，设置可能无法保存',
};

/** Warns once per kind for this window's life when a native write is refused. */
export function warnOnStorageWriteFailures(storage: Pick<StorageKvStore, 'onWriteFailure'>, warn: (text: string) => void): () => void {
  const warned = new Set<StorageWriteFailureKind>();
  return storage.onWriteFailure(({ kind }) => {
    if (warned.has(kind)) return;
    warned.add(kind);
    warn(STORAGE_WRITE_WARNINGS[kind]);
  });
}
