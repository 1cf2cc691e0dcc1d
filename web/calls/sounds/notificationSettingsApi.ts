import { ApiClient } from '../../shell/api/apiClient';
import { ApiPaths } from '../../shell/api/apiPaths';
import { checkEnvelope } from '../../shell/api/envelope';
import { encodeNotificationSettings, isRecord, normalizeNotificationSettings, normalizeSoundOption, type NotificationSettings, type SoundOption } from './tones';

interface NotificationApiClient {
  get(path: string): Promise<{ data?: unknown }>;
  put(path: string, body: unknown): Promise<{ data?: unknown }>;
}

export interface NotificationSettingsApiService {
  listSounds(): Promise<SoundOption[]>;
  getSetting(): Promise<NotificationSettings>;
  updateSetting(settings: NotificationSettings): Promise<void>;
}

/** The backend's tone list and the user's notification settings. */
export function createNotificationSettingsApi(client: NotificationApiClient): NotificationSettingsApiService {
  return {
    async listSounds() {
      const { data } = checkEnvelope((await client.get(ApiPaths.appUserNotificationSounds)).data, '获取提示音列表失败');
      if (!Array.isArray(data)) return [];
      return data
        .filter(isRecord)
        .map(normalizeSoundOption)
        .filter((option) => option.soundKey !== '' && (option.status === '' || option.status === '0'));
    },
    async getSetting() {
      const { data } = checkEnvelope((await client.get(ApiPaths.appUserNotificationSetting)).data, '获取通知设置失败');
      return normalizeNotificationSettings(isRecord(data) ? data : {});
    },
    async updateSetting(settings) {
      checkEnvelope((await client.put(ApiPaths.appUserNotificationSetting, encodeNotificationSettings(settings))).data, '更新通知设置失败');
    },
  };
}

export const NotificationSettingsApi = createNotificationSettingsApi({
  get: (path) => ApiClient.get(path),
  put: (path, body) => ApiClient.put(path, body),
});
