import type { StorageKvStore } from '../storage/storageKv';
import { SESSION_KEYS } from '../storage/storageKeys';
import { SESSION_NOT_STORED_TEXT } from './storeNotices';

/** After a sign-in: tells the user when its session could not be stored, so the next start asks again. */
export async function warnWhenSessionNotStored(storage: Pick<StorageKvStore, 'stored'>, warn: (text: string) => void): Promise<void> {
  if (!(await storage.stored(SESSION_KEYS))) warn(SESSION_NOT_STORED_TEXT);
}
