import type { StorageKvStore } from '../shell/storage/storageKv';
import { StorageKeys } from '../shell/storage/storageKeys';
import { pickText } from '../shell/config/serverRecordReading';
import type { MomentsSelf } from './useMomentInteractions';

/** The signed-in user as the moments pane shows it: the id from the session, name and avatar from the cached user info. */
export function readMomentsSelf(storage: Pick<StorageKvStore, 'get'>): MomentsSelf {
  const userId = (storage.get(StorageKeys.activeUserId) ?? '').trim();
  let info: Record<string, unknown> = {};
  try {
    const parsed: unknown = JSON.parse(storage.get(StorageKeys.userInfoCache) ?? '{}');
    if (typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)) info = parsed as Record<string, unknown>;
  } catch {
    // An unreadable record leaves name and avatar empty.
  }
  return {
    userId,
    name: pickText(info, ['nickname', 'nickName', 'name', 'username', 'userName', 'account']),
    avatar: pickText(info, ['avatar', 'avatarUrl', 'avatar_url']),
  };
}
