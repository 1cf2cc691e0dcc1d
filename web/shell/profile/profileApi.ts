import { ApiClient, type ApiClientService } from '../api/apiClient';
import { ApiPaths } from '../api/apiPaths';
import { checkEnvelope } from '../api/envelope';
import { AuthApi, type UserInfo } from '../auth/authApi';
import { IM_PROFILE_ANSWER_SOURCE, IM_PROFILE_REQUEST_SOURCES } from '../bridge-requests/imProfileBridge';
import { desktopShellEvents, type ShellEventBus } from '../bridge-requests/shellEvents';
import { asRecord, type ServerRecord } from '../config/serverRecordReading';
import { StorageKv, type StorageKvStore } from '../storage/storageKv';
import { StorageKeys } from '../storage/storageKeys';

export const USER_PROFILE_UPDATED_EVENT = 'vk:user-profile-updated';

/** The windows whose profile notices are taken: any local page can emit, and only these change the profile. */
export const USER_PROFILE_UPDATE_SOURCES: ReadonlySet<string> = new Set([IM_PROFILE_ANSWER_SOURCE, ...IM_PROFILE_REQUEST_SOURCES]);

export interface OssUploadResult {
  url: string;
  fileName: string;
  ossId: string;
}

export interface ProfileUpdateInput {
  nickname?: string | null;
  sex?: string | null;
  birthday?: string | null;
  province?: string | null;
  city?: string | null;
  address?: string | null;
  bio?: string | null;
  avatarOssId?: string | null;
  profileCardCoverOssId?: string | null;
}

/** The profile notice: the fresh user info, or nothing when none is at hand. */
export interface UserProfileUpdatedPayload {
  userInfo?: UserInfo;
}

export interface ProfileServiceDeps {
  client: Pick<ApiClientService, 'post' | 'put'>;
  storage: Pick<StorageKvStore, 'set'>;
  events: Pick<ShellEventBus, 'isDesktopShell' | 'emit'>;
  fetchUserInfo: () => Promise<UserInfo>;
  /** The calling page's window, which gets the DOM notice. */
  target: () => EventTarget;
}

function trimmedText(value: unknown): string {
  return value === undefined || value === null ? '' : String(value).trim();
}

/** The update body: members in a fixed order, each only under its condition. */
export function profileUpdateBody(input: ProfileUpdateInput): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  const given = (value: unknown) => value !== undefined && value !== null;
  if (given(input.nickname)) body['nickname'] = input.nickname;
  if (given(input.sex)) body['sex'] = input.sex;
  if (input.birthday !== undefined) body['birthday'] = input.birthday;
  for (const name of ['province', 'city', 'address', 'bio'] as const) {
    if (given(input[name])) body[name] = input[name];
  }
  const avatar = trimmedText(input.avatarOssId);
  if (avatar !== '') body['avatar'] = avatar;
  const cover = trimmedText(input.profileCardCoverOssId);
  if (cover !== '') body['profileCardCover'] = cover;
  return body;
}

export function createProfileServices(deps: ProfileServiceDeps) {
  async function broadcastUserProfileUpdated(payload: UserProfileUpdatedPayload = {}): Promise<void> {
    deps.target().dispatchEvent(new CustomEvent(USER_PROFILE_UPDATED_EVENT, { detail: payload }));
    if (!deps.events.isDesktopShell()) return;
    try {
      await deps.events.emit(USER_PROFILE_UPDATED_EVENT, payload);
    } catch {
      // A window the notice cannot reach reloads the info on its own later.
    }
  }

  const OssUploadApi = {
    async uploadFile(file: Blob): Promise<OssUploadResult> {
      const form = new FormData();
      if (file instanceof File) form.append('file', file, file.name);
      else form.append('file', file);
      const answer = await deps.client.post(ApiPaths.appOssUpload, form);
      const data = asRecord(checkEnvelope(answer.data, '上传失败', 'lenient').data);
      const result: OssUploadResult = { url: trimmedText(data['url']), fileName: trimmedText(data['fileName']), ossId: trimmedText(data['ossId']) };
      if (result.url === '' || result.ossId === '') throw new Error('上传接口缺少 url 或 ossId');
      return result;
    },
  };

  const ProfileApi = {
    async updateProfile(input: ProfileUpdateInput): Promise<ServerRecord> {
      const answer = await deps.client.put(ApiPaths.appUserProfileUpdate, profileUpdateBody(input));
      return asRecord(checkEnvelope(answer.data, '更新资料失败', 'lenient').data);
    },
  };

  async function refreshUserInfoAndBroadcast(): Promise<UserInfo | null> {
    let userInfo: UserInfo;
    try {
      userInfo = await deps.fetchUserInfo();
      deps.storage.set(StorageKeys.userInfoCache, JSON.stringify(userInfo));
    } catch {
      await broadcastUserProfileUpdated({});
      return null;
    }
    await broadcastUserProfileUpdated({ userInfo });
    return userInfo;
  }

  return { OssUploadApi, ProfileApi, broadcastUserProfileUpdated, refreshUserInfoAndBroadcast };
}

const pageProfileServices = createProfileServices({
  client: ApiClient,
  storage: StorageKv,
  events: desktopShellEvents,
  fetchUserInfo: () => AuthApi.getUserInfoWithAutoRefresh(),
  target: () => window,
});

export const OssUploadApi = pageProfileServices.OssUploadApi;
export const ProfileApi = pageProfileServices.ProfileApi;
export const broadcastUserProfileUpdated = pageProfileServices.broadcastUserProfileUpdated;
export const refreshUserInfoAndBroadcast = pageProfileServices.refreshUserInfoAndBroadcast;
