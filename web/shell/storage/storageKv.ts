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

/** Why a native write was refused: the disk is full, or anything else the native side answered. */
export type StorageWriteFailureKind = 'full' | 'failed';

export interface StorageWriteFailure {
  kind: StorageWriteFailureKind;
  key: string;
  error: string;
}

export type StorageWriteFailureListener = (failure: StorageWriteFailure) => void;

/** The engine's and the system's words for a full disk, as they reach the native error text. */
const FULL_DISK_PATTERN = /database or disk is full|no space left on device|disk quota exceeded/i;

export function storageWriteFailureKind(error: unknown): StorageWriteFailureKind {
  const text = error instanceof Error ? error.message : String(error);
  return FULL_DISK_PATTERN.test(text) ? 'full' : 'failed';
}

/** A key's unsaved state: the value to write, or null for a removal. */
type PendingValue = string | null;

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
  /** Keys whose last native write was refused; written again after the next write that lands. */
  private readonly unsaved = new Map<string, PendingValue>();
  /** The number of each key's latest write, so that an older answer never decides its state. */
  private readonly latestWrite = new Map<string, number>();
  private writeCount = 0;
  private readonly inFlight = new Set<Promise<void>>();
  private readonly failureListeners = new Set<StorageWriteFailureListener>();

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
      this.sendNative(key, value);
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
      this.sendNative(key, null);
      return;
    }
    if (this.holdsProtectedInMemory(key)) {
      this.protectedFallback.delete(key);
      return;
    }
    this.deps.localStorage().removeItem(key);
  }

  /** Hears every refused native write; answers the way to stop hearing. */
  onWriteFailure(listener: StorageWriteFailureListener): () => void {
    this.failureListeners.add(listener);
    return () => this.failureListeners.delete(listener);
  }

  /**
   * Resolves, once the native writes sent so far have been answered, with whether every one of
   * the keys is durably where this page left it: false while a write of one was refused, and
   * inside the shell without the native table for the keys kept in memory only.
   */
  async stored(keys: readonly string[]): Promise<boolean> {
    while (this.inFlight.size > 0) await Promise.allSettled([...this.inFlight]);
    if (keys.some((key) => this.holdsProtectedInMemory(key))) return false;
    return !keys.some((key) => this.unsaved.has(key));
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

  private sendNative(key: string, value: PendingValue): void {
    const number = ++this.writeCount;
    this.latestWrite.set(key, number);
    const isLatest = () => this.latestWrite.get(key) === number;
    const sent = value === null ? this.deps.invoke('remove_auth_storage_key', { key }) : this.deps.invoke('set_auth_storage_value', { key, value });
    const settled = sent.then(
      () => {
        if (isLatest()) this.unsaved.delete(key);
        this.writeUnsavedAgain();
      },
      (error: unknown) => {
        if (isLatest()) this.unsaved.set(key, value);
        const failure: StorageWriteFailure = { kind: storageWriteFailureKind(error), key, error: String(error instanceof Error ? error.message : error) };
        for (const listener of this.failureListeners) listener(failure);
      },
    );
    this.inFlight.add(settled);
    void settled.finally(() => this.inFlight.delete(settled));
  }

  /** A write landed, so the native table takes writes again: the refused ones go once more. */
  private writeUnsavedAgain(): void {
    const again = [...this.unsaved];
    this.unsaved.clear();
    for (const [key, value] of again) this.sendNative(key, value);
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
