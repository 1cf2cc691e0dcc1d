import { invokeNative, type NativeInvoke } from '../native/invokeNative';
import { shellPageInterface } from '../native/shellGlobal';
import { PROTECTED_KEYS } from './storageKeys';

type StoragePlatform = 'windows' | 'macos' | 'browser';

export interface StorageKvDeps {
  invoke: NativeInvoke;
  /** The web view's local storage; read lazily since tests swap the page. */
  localStorage: () => Storage;
  storagePlatform: () => StoragePlatform;
}

interface AuthStorageEntry {
  key?: unknown;
  value?: unknown;
}

/** The storage's own test: the shell must be injected, and its platform must be one we store natively on. */
export function detectStoragePlatform(): StoragePlatform {
  const shell = shellPageInterface();
  if (!shell) return 'browser';
  if (shell.platformFamily === 'windows' || shell.platformFamily === 'macos') return shell.platformFamily;
  const text = `${navigator.userAgent} ${navigator.platform ?? ''}`.toLowerCase();
  if (text.includes('win')) return 'windows';
  if (text.includes('mac')) return 'macos';
  return 'browser';
}

export class StorageKvStore {
  private readonly memory = new Map<string, string>();
  /** Protected values after a failed hydration inside the shell: kept only for this page's life. */
  private readonly protectedFallback = new Map<string, string>();
  private hydrated = false;
  private hydration: Promise<void> | null = null;

  constructor(private readonly deps: StorageKvDeps) {}

  private get nativeMode(): boolean {
    return this.hydrated && this.deps.storagePlatform() !== 'browser';
  }

  /** Inside the shell but without the native table: secrets must not reach local storage. */
  private holdsProtectedInMemory(key: string): boolean {
    return !this.hydrated && this.deps.storagePlatform() !== 'browser' && PROTECTED_KEYS.has(key);
  }

  get(key: string): string | null {
    if (this.nativeMode) return this.memory.get(key) ?? null;
    if (this.holdsProtectedInMemory(key)) return this.protectedFallback.get(key) ?? null;
    return this.deps.localStorage().getItem(key);
  }

  set(key: string, value: string): void {
    if (this.nativeMode) {
      this.memory.set(key, value);
      this.deps.invoke('set_auth_storage_value', { key, value }).catch(() => undefined);
      return;
    }
    if (this.holdsProtectedInMemory(key)) {
      this.protectedFallback.set(key, value);
      return;
    }
    this.deps.localStorage().setItem(key, value);
  }

  /** As set, and resolves once the native table holds the value (rejects when it cannot). */
  async setDurably(key: string, value: string): Promise<void> {
    if (!this.nativeMode) return this.set(key, value);
    this.memory.set(key, value);
    await this.deps.invoke('set_auth_storage_value', { key, value });
  }

  remove(key: string): void {
    if (this.nativeMode) {
      this.memory.delete(key);
      this.deps.invoke('remove_auth_storage_key', { key }).catch(() => undefined);
      return;
    }
    if (this.holdsProtectedInMemory(key)) {
      this.protectedFallback.delete(key);
      return;
    }
    this.deps.localStorage().removeItem(key);
  }

  keys(): string[] {
    if (this.nativeMode) return [...this.memory.keys()];
    const storage = this.deps.localStorage();
    const keys: string[] = [];
    for (let index = 0; index < storage.length; index += 1) {
      const key = storage.key(index);
      if (key !== null) keys.push(key);
    }
    return [...keys, ...this.protectedFallback.keys()];
  }

  removeByPrefix(prefix?: string | null): void {
    const text = prefix ?? '';
    if (text === '') return;
    for (const key of this.keys().filter((candidate) => candidate.startsWith(text))) this.remove(key);
  }

  hydrate(): Promise<void> {
    if (this.deps.storagePlatform() === 'browser' || this.hydrated) return Promise.resolve();
    this.hydration ??= this.loadNativeTable();
    return this.hydration;
  }

  /** Reads the native table again, for keys that another window of the program wrote. */
  async refresh(): Promise<void> {
    if (!this.hydrated) return this.hydrate();
    await this.loadNativeTable();
  }

  private async loadNativeTable(): Promise<void> {
    try {
      const answer = await this.deps.invoke('list_auth_storage_entries');
      if (!Array.isArray(answer)) throw new Error('list_auth_storage_entries answered no list');
      this.memory.clear();
      for (const entry of answer as AuthStorageEntry[]) {
        const key = String(entry?.key ?? '').trim();
        if (key === '') continue;
        this.memory.set(key, String(entry?.value ?? ''));
      }
      this.hydrated = true;
    } catch (error) {
      const message = JSON.stringify({
        scope: 'storage-kv',
        event: 'hydrate-failed',
        detail: 'native key/value table unavailable; protected keys kept in memory only',
        error: error instanceof Error ? error.message : String(error),
      });
      this.deps.invoke('frontend_debug_log', { message }).catch(() => undefined);
    }
  }
}

export const StorageKv = new StorageKvStore({
  invoke: invokeNative,
  localStorage: () => window.localStorage,
  storagePlatform: detectStoragePlatform,
});

export function hydrateStorageKv(): Promise<void> {
  return StorageKv.hydrate();
}
