import { ApiClient, type ApiClientService } from '../../shell/api/apiClient';
import { ApiPaths } from '../../shell/api/apiPaths';
import { checkEnvelope } from '../../shell/api/envelope';
import { asRecord } from '../../shell/config/serverRecordReading';
import { friendAllowTypeText, normalizeMomentsVisibleDays, type MomentsVisibleDays } from './privacySettings';

type Client = Pick<ApiClientService, 'get' | 'put'>;

/** The envelope's data when its code is 200 or 0; else its message, or the fallback when it has none. */
function checked(answer: { data: unknown }, fallback: string): unknown {
  return checkEnvelope(answer.data, fallback, 'business').data;
}

export function createPrivacyApi(client: Client) {
  return {
    async updateFriendAllowType(type: number): Promise<void> {
      checked(await client.put(ApiPaths.appUserFriendAllowTypeUpdate, { allowType: friendAllowTypeText(type) }), '更新加好友方式失败');
    },
    async getMomentsVisibleDays(): Promise<MomentsVisibleDays> {
      const data = asRecord(checked(await client.get(ApiPaths.appMomentsSetting), '获取朋友圈设置失败'));
      const days = Number.parseInt(String(data['visibleDays'] ?? '0'), 10);
      return normalizeMomentsVisibleDays(days);
    },
    async updateMomentsVisibleDays(days: number): Promise<void> {
      checked(await client.put(ApiPaths.appMomentsSetting, { visibleDays: String(days) }), '更新朋友圈可见时长失败');
    },
  };
}

export type PrivacyApiService = ReturnType<typeof createPrivacyApi>;

export const PrivacyApi = createPrivacyApi(ApiClient);
