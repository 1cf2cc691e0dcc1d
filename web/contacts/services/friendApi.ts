import { ApiClient, type ApiClientService } from '../../shell/api/apiClient';
import { ApiPaths } from '../../shell/api/apiPaths';
import { checkEnvelope } from '../../shell/api/envelope';
import { asRecord, pickText } from '../../shell/config/serverRecordReading';
import { requestContactRefresh, type ContactRefreshRequest } from './contactRefresh';

/** One handled friend request of the backend's history; optional texts are absent when empty. */
export interface FriendRequestRecord {
  id: string;
  fromUserId: string;
  /** "1" accepted; anything else counts as rejected ("2" carries a message). */
  status: string;
  wording?: string;
  rejectMessage?: string;
  remark?: string;
  source?: string;
  handleTime?: string;
  fromUsername?: string;
  fromNickname?: string;
  fromAvatar?: string;
}

export interface SendFriendRequestInput {
  toUserId: unknown;
  wording?: unknown;
  remark?: unknown;
  searchBy?: unknown;
  searchValue?: unknown;
}

export interface FriendApiDeps {
  client: Pick<ApiClientService, 'get' | 'post' | 'put'>;
  requestRefresh: (request: ContactRefreshRequest) => Promise<void>;
}

const REFRESH_AFTER_CHANGE_MS = 80;

function text(value: unknown): string {
  return value === undefined || value === null ? '' : String(value).trim();
}

function withOptional(body: Record<string, unknown>, optional: Record<string, unknown>): Record<string, unknown> {
  for (const [key, value] of Object.entries(optional)) {
    const trimmed = text(value);
    if (trimmed !== '') body[key] = trimmed;
  }
  return body;
}

const OPTIONAL_FIELDS: [keyof FriendRequestRecord, string[]][] = [
  ['wording', ['wording']],
  ['rejectMessage', ['rejectMessage', 'reject_message']],
  ['remark', ['remark']],
  ['source', ['source']],
  ['handleTime', ['handleTime', 'handle_time']],
  ['fromUsername', ['fromUsername', 'from_username']],
  ['fromNickname', ['fromNickname', 'from_nickname']],
  ['fromAvatar', ['fromAvatar', 'from_avatar']],
];

export function friendRequestRecordOf(value: unknown): FriendRequestRecord {
  const record = asRecord(value);
  const result: FriendRequestRecord = {
    id: pickText(record, ['id']),
    fromUserId: pickText(record, ['fromUserId', 'from_user_id']),
    status: pickText(record, ['status']),
  };
  for (const [field, names] of OPTIONAL_FIELDS) {
    const found = pickText(record, names);
    if (found !== '') (result as unknown as Record<string, string>)[field] = found;
  }
  return result;
}

export function createFriendApi(deps: FriendApiDeps) {
  // How each requester found the signed-in user; null: the backend has no record. Emptied at sign-out.
  const searchBySource = new Map<string, string | null>();
  const searchByLookups = new Map<string, Promise<string | null>>();
  // A lookup still running at sign-out must not fill the emptied cache.
  let cacheGeneration = 0;

  async function post(path: string, body: Record<string, unknown>, fallback: string): Promise<void> {
    const answer = await deps.client.post(path, body);
    checkEnvelope(answer.data, fallback, 'business');
  }

  async function lookUpSearchBy(fromUserId: string): Promise<string | null> {
    const answer = await deps.client.get(ApiPaths.appFriendRequestPendingMeta, { params: { fromUserId } });
    const envelope = checkEnvelope(answer.data, '加载好友申请来源失败', 'business');
    const value = pickText(asRecord(envelope.data), ['searchBy', 'search_by']);
    return value === '' ? null : value;
  }

  return {
    async sendRequest(input: SendFriendRequestInput): Promise<void> {
      const toUserId = text(input.toUserId);
      if (toUserId === '') return;
      const body = withOptional({ toUserId }, { wording: input.wording, remark: input.remark, searchBy: input.searchBy, searchValue: input.searchValue });
      await post(ApiPaths.appFriendRequest, body, '发送好友申请失败');
    },

    async listRequestHistory(size = 50): Promise<FriendRequestRecord[]> {
      const answer = await deps.client.get(ApiPaths.appFriendRequestHistory, { params: { size } });
      const data = checkEnvelope(answer.data, '加载好友申请记录失败', 'business').data;
      if (!Array.isArray(data)) return [];
      return data.filter((item) => typeof item === 'object' && item !== null && !Array.isArray(item)).map(friendRequestRecordOf);
    },

    async getPendingRequestSearchBy(fromUserIdInput: unknown): Promise<string | null> {
      const fromUserId = text(fromUserIdInput);
      if (fromUserId === '') return null;
      if (searchBySource.has(fromUserId)) return searchBySource.get(fromUserId) ?? null;
      const running = searchByLookups.get(fromUserId);
      if (running) return running;
      const generation = cacheGeneration;
      const lookup = lookUpSearchBy(fromUserId)
        .then((value) => {
          if (generation === cacheGeneration) searchBySource.set(fromUserId, value);
          return value;
        })
        .finally(() => {
          if (searchByLookups.get(fromUserId) === lookup) searchByLookups.delete(fromUserId);
        });
      searchByLookups.set(fromUserId, lookup);
      return lookup;
    },

    async acceptFriendRequest(fromUserIdInput: unknown, remark?: unknown): Promise<void> {
      const fromUserId = text(fromUserIdInput);
      if (fromUserId === '') return;
      await post(ApiPaths.appFriendAccept, withOptional({ fromUserId }, { remark }), '通过好友申请失败');
      searchBySource.delete(fromUserId);
    },

    async rejectFriendRequest(fromUserIdInput: unknown, message?: unknown): Promise<void> {
      const fromUserId = text(fromUserIdInput);
      if (fromUserId === '') return;
      await post(ApiPaths.appFriendReject, withOptional({ fromUserId }, { message }), '拒绝好友申请失败');
      searchBySource.delete(fromUserId);
    },

    async unblock(friendIdInput: unknown): Promise<void> {
      const friendId = text(friendIdInput);
      if (friendId === '') return;
      await post(ApiPaths.appFriendUnblock, { friendId }, '移出黑名单失败');
    },

    async syncAccepted(friendIdInput: unknown, source?: unknown, remark?: unknown): Promise<void> {
      const friendId = text(friendIdInput);
      if (friendId === '') return;
      await post(ApiPaths.appFriendSyncAccepted, withOptional({ friendId }, { source, remark }), '同步自动通过好友关系失败');
    },

    async updateRemark(friendIdInput: unknown, remark: unknown): Promise<void> {
      const friendId = text(friendIdInput);
      if (friendId === '') return;
      const answer = await deps.client.put(ApiPaths.appFriendRemarkUpdate, { friendId, remark: text(remark) });
      checkEnvelope(answer.data, '更新好友备注失败', 'business');
      await deps.requestRefresh({ scopes: ['friends'], delayMs: REFRESH_AFTER_CHANGE_MS, reason: 'friend-remark-updated' });
    },

    async deleteFriend(friendIdInput: unknown): Promise<void> {
      const friendId = text(friendIdInput);
      if (friendId === '') return;
      await post(ApiPaths.appFriendDelete, { friendId }, '删除好友失败');
      await deps.requestRefresh({ scopes: ['friends', 'blocks'], delayMs: REFRESH_AFTER_CHANGE_MS, reason: 'friend-deleted' });
    },

    async block(friendIdInput: unknown): Promise<void> {
      const friendId = text(friendIdInput);
      if (friendId === '') return;
      await post(ApiPaths.appFriendBlock, { friendId }, '拉黑好友失败');
      await deps.requestRefresh({ scopes: ['friends', 'blocks'], delayMs: REFRESH_AFTER_CHANGE_MS, reason: 'friend-blocked' });
    },

    /** Forgets how requesters found the user, so that the next account starts with nothing. */
    clearSearchCaches(): void {
      cacheGeneration += 1;
      searchBySource.clear();
      searchByLookups.clear();
    },
  };
}

export type FriendApiService = ReturnType<typeof createFriendApi>;

export const FriendApi: FriendApiService = createFriendApi({ client: ApiClient, requestRefresh: requestContactRefresh });
