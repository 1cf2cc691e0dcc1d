import type { StorageKvStore } from '../../shell/storage/storageKv';
import { StorageKeys } from '../../shell/storage/storageKeys';
import { pickText } from '../../shell/config/serverRecordReading';
import type { MomentsSelf } from '../interactions/useMomentInteractions';

function parsedUserInfo(text: string | null): Record<string, unknown> {
  try {
    const parsed: unknown = JSON.parse(text ?? '{}');
    if (typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)) return parsed as Record<string, unknown>;
  } catch {
    // An unreadable record leaves name and avatar empty.
  }
  return {};
}

/** The signed-in user as the moments pane shows it, with name and avatar from this user information. */
export function momentsSelfOf(userId: string, info: Record<string, unknown>): MomentsSelf {
  return {
    userId,
    name: pickText(info, ['nickname', 'nickName', 'name', 'username', 'userName', 'account']),
    avatar: pickText(info, ['avatar', 'avatarUrl', 'avatar_url']),
  };
}

/** The signed-in user as the moments pane shows it: the id from the session, name and avatar from the cached user info. */
export function readMomentsSelf(storage: Pick<StorageKvStore, 'get'>): MomentsSelf {
  return momentsSelfOf((storage.get(StorageKeys.activeUserId) ?? '').trim(), parsedUserInfo(storage.get(StorageKeys.userInfoCache)));
}
