import { ApiClient, type ApiClientService } from '../../shell/api/apiClient';
import { ApiPaths } from '../../shell/api/apiPaths';
import { checkEnvelope } from '../../shell/api/envelope';

export interface DefaultAvatar {
  id: string;
  url: string;
  ossId?: string;
  sort?: number;
  status?: string;
}

export const DEFAULT_AVATAR_CACHE_MS = 600_000;

function text(value: unknown): string {
  return value === undefined || value === null ? '' : String(value).trim();
}

function sortOf(value: unknown): number | undefined {
  const number = typeof value === 'number' ? value : typeof value === 'string' ? Number.parseInt(value, 10) : Number.NaN;
  return Number.isFinite(number) ? number : undefined;
}

export function normalizeDefaultAvatars(data: unknown): DefaultAvatar[] {
  if (!Array.isArray(data)) return [];
  const list: DefaultAvatar[] = [];
  for (const item of data) {
    if (typeof item !== 'object' || item === null || Array.isArray(item)) continue;
    const record = item as Record<string, unknown>;
    const url = text(record['url']);
    if (url === '') continue;
    const avatar: DefaultAvatar = { id: text(record['id']), url };
    if (record['ossId'] !== undefined && record['ossId'] !== null) avatar.ossId = text(record['ossId']);
    const sort = sortOf(record['sort']);
    if (sort !== undefined) avatar.sort = sort;
    if (record['status'] !== undefined && record['status'] !== null) avatar.status = text(record['status']);
    list.push(avatar);
  }
  // Array.prototype.sort is stable: equal sorts keep the server's order.
  return list.sort((a, b) => (a.sort ?? 0) - (b.sort ?? 0));
}

/** The ready-made avatars of the backend, kept for 600 s per page; failures are not kept. */
export function createDefaultAvatarApi(client: Pick<ApiClientService, 'get'>, now: () => number = Date.now) {
  let cache: { list: DefaultAvatar[]; at: number } | null = null;
  return {
    async fetch(): Promise<DefaultAvatar[]> {
      if (cache && now() - cache.at < DEFAULT_AVATAR_CACHE_MS) return cache.list.map((entry) => ({ ...entry }));
      const answer = await client.get(ApiPaths.appDefaultAvatarDefaults);
      const list = normalizeDefaultAvatars(checkEnvelope(answer.data, '获取默认头像失败', 'lenient').data);
      cache = { list, at: now() };
      return list.map((entry) => ({ ...entry }));
    },
  };
}

export type DefaultAvatarApiService = ReturnType<typeof createDefaultAvatarApi>;

export const DefaultAvatarApi = createDefaultAvatarApi(ApiClient);
