import { ApiClient, type ApiClientService } from '../../shell/api/apiClient';
import { ApiPaths } from '../../shell/api/apiPaths';
import { checkEnvelope } from '../../shell/api/envelope';
import { exactIntegerId } from '../../shell/api/jsonText';

export interface VoipInviteRequest {
  toUserIds: readonly unknown[];
  callType: string;
  groupId?: string | null;
  callId?: string | null;
}

export interface VoipCancelRequest {
  callId: string;
  toUserIds: readonly unknown[];
}

function text(value: unknown): string {
  return value === undefined || value === null ? '' : String(value).trim();
}

/** User ids as exact integers; ids that are no integer cannot be pushed to and are left out. */
function integerIds(ids: readonly unknown[]): bigint[] {
  return ids.map(exactIntegerId).filter((id): id is bigint => id !== null);
}

export function createVoipPushApi(deps: { client: Pick<ApiClientService, 'post'> }) {
  return {
    /** Asks the backend to wake the callees' phones; answers the id it pushed under, or null. */
    async inviteVoipPush(request: VoipInviteRequest): Promise<string | null> {
      const toUserIds = integerIds(request.toUserIds);
      if (toUserIds.length === 0) return null;
      const body = {
        toUserIds,
        callType: request.callType === 'video' ? 'video' : 'audio',
        groupId: text(request.groupId) || null,
        callId: text(request.callId) || null,
      };
      const answer = await deps.client.post(ApiPaths.appCallVoipInvite, body);
      const data = checkEnvelope(answer.data, '触发来电推送失败', 'business').data;
      if (typeof data !== 'object' || data === null || Array.isArray(data)) return null;
      return text((data as Record<string, unknown>)['callId']) || null;
    },

    async cancelVoipPush(request: VoipCancelRequest): Promise<void> {
      const callId = text(request.callId);
      const toUserIds = integerIds(request.toUserIds);
      if (callId === '' || toUserIds.length === 0) return;
      const answer = await deps.client.post(ApiPaths.appCallVoipCancel, { callId, toUserIds });
      checkEnvelope(answer.data, '取消来电推送失败', 'business');
    },
  };
}

export type VoipPushService = ReturnType<typeof createVoipPushApi>;

export const VoipPushApi: VoipPushService = createVoipPushApi({ client: ApiClient });
