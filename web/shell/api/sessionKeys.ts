import type { StorageKvStore } from '../storage/storageKv';
import { SESSION_KEYS } from '../storage/storageKeys';

/** Forgets the stored sign-in; best_base_url and every setting stay. */
export function clearAuthKeys(storage: Pick<StorageKvStore, 'remove'>): void {
  for (const key of SESSION_KEYS) storage.remove(key);
}
