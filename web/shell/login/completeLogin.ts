import type { LoginResult, UserInfo } from '../auth/authApi';
import { asRecord, pickText } from '../config/serverRecordReading';
import { StorageKeys } from '../storage/storageKeys';
import type { LoginServices } from './loginServices';

/** Who signed in, as the sign-in view shows and remembers it; texts may be empty. */
export interface LoginIdentity {
  userId: string;
  avatar: string;
  name: string;
}

export interface CompletionTexts {
  incomplete: string;
  chatFailed: string;
}

export const LOGIN_COMPLETION_TEXTS: CompletionTexts = {
  incomplete: '登录信息不完整，请重新登录',
  chatFailed: '聊天服务登录失败，请重新登录',
};

const AVATAR_FIELDS = ['avatar', 'avatarUrl', 'avatar_url', 'headImg', 'headImgUrl', 'head_img', 'head_img_url'] as const;
const NAME_FIELDS = ['nickname', 'nickName', 'name', 'username', 'userName', 'account'] as const;

export interface CompleteLoginOptions {
  texts?: CompletionTexts;
}

async function signOutThen(services: LoginServices, error: unknown): Promise<never> {
  // A failing sign-out request is the failure then; the keys are gone either way.
  await services.auth.logout();
  throw error;
}

/**
 * Stores the session's user info and signs in to the chat service. The tokens of `result` are
 * already stored: whatever fails here signs the business session out again, so no sign-in view
 * is ever left with live tokens behind it.
 */
export async function completeLogin(services: LoginServices, result: LoginResult, options: CompleteLoginOptions = {}): Promise<LoginIdentity> {
  const texts = options.texts ?? LOGIN_COMPLETION_TEXTS;
  let info: UserInfo;
  try {
    info = await services.auth.getUserInfoWithAutoRefresh();
  } catch (error) {
    return signOutThen(services, error);
  }
  services.storage.set(StorageKeys.userInfoCache, JSON.stringify(info));
  const userId = services.auth.resolveUserIdFromUserInfo(info) ?? '';
  if (userId !== '') services.storage.set(StorageKeys.activeUserId, userId);

  const userSig = (result.userSig ?? '').trim();
  const imUserId = (result.imUserId || services.auth.resolveImUserIdFromUserInfo(info) || '').trim();
  if (userSig === '' || imUserId === '') return signOutThen(services, new Error(texts.incomplete));

  let signedIn = false;
  try {
    // A page entered at the register or forgot-password address skipped the boot that loads
    // the chat configuration; the chat sign-in needs it either way.
    await services.chat.prepare();
    signedIn = await services.chat.login(imUserId, userSig);
  } catch {
    signedIn = false;
  }
  if (!signedIn) return signOutThen(services, new Error(texts.chatFailed));

  const record = asRecord(info);
  return { userId, avatar: pickText(record, AVATAR_FIELDS), name: pickText(record, NAME_FIELDS) };
}
