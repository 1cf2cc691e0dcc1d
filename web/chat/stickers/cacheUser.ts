import { StorageKeys } from '../../shell/storage/storageKeys';

export interface KeyValueReader {
  get(key: string): string | null;
}

export const GUEST_CACHE_USER = 'guest';

/** Whose sticker and emoji caches the page uses: the active user, else the chat user, else "guest". */
export function emojiCacheUser(storage: KeyValueReader): string {
  const active = (storage.get(StorageKeys.activeUserId) ?? '').trim();
  if (active !== '') return active;
  const chatUser = (storage.get(StorageKeys.imUserId) ?? '').trim();
  return chatUser !== '' ? chatUser : GUEST_CACHE_USER;
}

/**
 * Notices when the cache user differs from the one seen last, so that memory caches filled for one
 * account are never served to the next one signed in within the same page.
 */
export function createUserChangeWatch(currentUser: () => string, onChange: () => void): () => string {
  let seen: string | null = null;
  return () => {
    const user = currentUser();
    if (seen !== null && seen !== user) onChange();
    seen = user;
    return user;
  };
}
