import { ApiClient, type ApiClientService } from '../shell/api/apiClient';
import { ApiPaths } from '../shell/api/apiPaths';
import { asRecord } from '../shell/config/serverRecordReading';
import { friendAllowTypeText, normalizeMomentsVisibleDays, type MomentsVisibleDays } from './privacySettings';

type Client = Pick<ApiClientService, 'get' | 'put'>;

function envelopeCode(envelope: Record<string, unknown>): number {
  const code = envelope['code'];
  if (typeof code === 'number') return code;
  if (typeof code === 'string' && /^\s*-?\d+\s*$/.test(code)) return Number.parseInt(code, 10);
  return -1;
}

/** The envelope's data when its code is 200 or 0; else its message, or the fallback when it has none. */
function checked(answer: { data: unknown }, fallback: string): unknown {
  const envelope = asRecord(answer.data);
  const code = envelopeCode(envelope);
  if (code === 200 || code === 0) return envelope['data'];
  const msg = envelope['msg'];
  throw new Error(typeof msg === 'string' && msg.trim() !== '' ? msg : fallback);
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
