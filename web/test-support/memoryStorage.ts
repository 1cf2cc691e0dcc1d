import { StorageKvStore } from '../shell/storage/storageKv';

/** A Map behind the Web Storage interface, for tests that run in Node. */
export class MemoryStorage implements Storage {
  private readonly items = new Map<string, string>();
  get length(): number {
    return this.items.size;
  }
  clear(): void {
    this.items.clear();
  }
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
  setItem(key: string, value: string): void {
    this.items.set(key, String(value));
  }
}

/** A storage facade in browser mode over a fresh local storage. */
export function browserStorage(): StorageKvStore {
  const local = new MemoryStorage();
  return new StorageKvStore({
    invoke: () => Promise.reject('no shell'),
    localStorage: () => local,
    storagePlatform: () => 'browser',
  });
}
