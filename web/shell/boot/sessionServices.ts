import { ApiClient } from '../api/apiClient';
import { ApiPaths } from '../api/apiPaths';
import { checkEnvelope } from '../api/envelope';
import { clearAuthKeys } from '../api/sessionKeys';
import { asRecord, pickText } from '../config/serverRecordReading';
import { StorageKv } from '../storage/storageKv';
import { StorageKeys } from '../storage/storageKeys';

/** What the boot and the root view need of the authentication service. */
export interface SessionAuth {
  getUserInfoWithAutoRefresh(): Promise<Record<string, unknown>>;
  logout(): Promise<void>;
  resolveUserIdFromUserInfo(info: Record<string, unknown>): string | null;
  resolveImUserIdFromUserInfo(info: Record<string, unknown>): string | null;
  /** Fetches the sign-in view's register options and captcha while the splash is up. */
  prefetchLoginConfig(): Promise<void>;
}

/** What the boot and the root view need of the chat service. */
export interface SessionChat {
  init(): Promise<boolean>;
  login(userId: string, userSig: string): Promise<boolean>;
  logout(): Promise<void>;
}

export interface SessionServices {
  auth: SessionAuth;
  chat: SessionChat;
  destroyCalls(): Promise<void>;
  clearAttentionBadges(): Promise<void>;
}

function textOrNull(info: Record<string, unknown>, names: readonly string[]): string | null {
  const text = pickText(info, names);
  return text === '' ? null : text;
}

/**
 * The business sign-out. It goes without the refresh road: it is best effort, the keys go
 * anyway, and the user's own sign-out must never set off "session expired".
 */
export async function signOutOfBackend(): Promise<void> {
  const refreshToken = (StorageKv.get(StorageKeys.refreshToken) ?? '').trim();
  try {
    await ApiClient.post(ApiPaths.authLogout, refreshToken === '' ? undefined : { refresh_token: refreshToken }, { skipAuthRefresh: true });
  } finally {
    clearAuthKeys(StorageKv);
  }
}

export const backendSessionAuth: SessionAuth = {
  async getUserInfoWithAutoRefresh() {
    const answer = await ApiClient.get(ApiPaths.appUserInfo);
    return asRecord(checkEnvelope(answer.data, '获取用户信息失败', 'auth').data);
  },
  logout: signOutOfBackend,
  resolveUserIdFromUserInfo: (info) => textOrNull(info, ['id', 'userId', 'user_id', 'uid']),
  resolveImUserIdFromUserInfo: (info) => textOrNull(info, ['imUserId', 'im_user_id', 'imUid', 'im_uid', 'uid', 'userId', 'id']),
  // The sign-in view is not part of this page yet, so there is nothing to prefetch for it.
  prefetchLoginConfig: async () => undefined,
};

/** No chat service is part of this page yet: a stored session cannot be resumed. */
export const unavailableChat: SessionChat = {
  init: async () => false,
  login: async () => false,
  logout: async () => undefined,
};

export const sessionServices: SessionServices = {
  auth: backendSessionAuth,
  chat: unavailableChat,
  destroyCalls: async () => undefined,
  clearAttentionBadges: async () => undefined,
};
