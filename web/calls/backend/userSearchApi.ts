import { ApiClient, type ApiClientService } from '../../shell/api/apiClient';
import { ApiPaths } from '../../shell/api/apiPaths';
import { checkEnvelope } from '../../shell/api/envelope';
import { pickText, type ServerRecord } from '../../shell/config/serverRecordReading';

export type UserSearchField = 'username' | 'phone' | 'email';

export interface UserSearchPolicy {
  enabledFields: UserSearchField[];
  resolveMode: 'auto' | 'manual';
}

/** One user's public profile as the backend's user search answers it; optional fields are absent when empty. */
export interface SearchedUserProfile {
  id: string;
  username: string;
  nickname: string;
  avatar?: string;
  momentsCover?: string;
  profileCardCover?: string;
  userLevel?: number;
  badgeId?: string;
  bio?: string;
  sex?: string;
  age?: number;
  province?: string;
  city?: string;
  vipLevel?: number;
  isPremiumId?: string;
  premiumLevel?: string;
  queryBy?: string;
  callSoundKey?: string;
}

export interface UserQuery {
  keyword?: unknown;
  type?: unknown;
  id?: unknown;
  phone?: unknown;
  username?: unknown;
  email?: unknown;
}

const SEARCH_FIELDS: readonly UserSearchField[] = ['username', 'phone', 'email'];
const QUERY_KEYS = ['keyword', 'type', 'id', 'phone', 'username', 'email'] as const;
const TEXT_FIELDS: [keyof SearchedUserProfile, string[]][] = [
  ['avatar', ['avatar']],
  ['momentsCover', ['moments_cover', 'momentsCover']],
  ['profileCardCover', ['profile_card_cover', 'profileCardCover']],
  ['badgeId', ['badge_id', 'badgeId']],
  ['bio', ['bio']],
  ['sex', ['sex']],
  ['province', ['province']],
  ['city', ['city']],
  ['isPremiumId', ['is_premium_id', 'isPremiumId']],
  ['premiumLevel', ['premium_level', 'premiumLevel']],
  ['queryBy', ['query_by', 'queryBy']],
  ['callSoundKey', ['call_sound_key', 'callSoundKey']],
];
const INTEGER_FIELDS: [keyof SearchedUserProfile, string[]][] = [
  ['userLevel', ['user_level', 'userLevel']],
  ['age', ['age']],
  ['vipLevel', ['vip_level', 'vipLevel']],
];

function text(value: unknown): string {
  return value === undefined || value === null ? '' : String(value).trim();
}

function isRecord(value: unknown): value is ServerRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function searchedUserProfileOf(record: ServerRecord): SearchedUserProfile {
  const profile: SearchedUserProfile = {
    id: pickText(record, ['id']),
    username: pickText(record, ['username']),
    nickname: pickText(record, ['nickname']),
  };
  const target = profile as unknown as Record<string, unknown>;
  for (const [field, names] of TEXT_FIELDS) {
    const value = pickText(record, names);
    if (value !== '') target[field] = value;
  }
  for (const [field, names] of INTEGER_FIELDS) {
    // Leading digits count ("12级" is 12), as a base-10 reading of the text does.
    const value = pickText(record, names);
    if (/^[-+]?\d/.test(value)) target[field] = Number.parseInt(value, 10);
  }
  return profile;
}

export function createUserSearchApi(deps: { client: Pick<ApiClientService, 'get'> }) {
  return {
    async getSearchPolicy(): Promise<UserSearchPolicy> {
      const answer = await deps.client.get(ApiPaths.appUserSearchPolicy);
      const data = checkEnvelope(answer.data, '加载搜索策略失败', 'business').data;
      if (!isRecord(data)) return { enabledFields: ['username'], resolveMode: 'auto' };
      const listed = Array.isArray(data['enabledFields']) ? data['enabledFields'].map((item) => text(item).toLowerCase()) : [];
      const enabledFields = SEARCH_FIELDS.filter((field) => listed.includes(field));
      return {
        enabledFields: enabledFields.length > 0 ? enabledFields : ['username'],
        resolveMode: text(data['resolveMode']).toLowerCase() === 'manual' ? 'manual' : 'auto',
      };
    },

    async query(input: UserQuery): Promise<SearchedUserProfile | null> {
      const params: Record<string, string> = {};
      for (const key of QUERY_KEYS) {
        const value = text(input[key]);
        if (value !== '') params[key] = value;
      }
      if (Object.keys(params).every((key) => key === 'type')) return null;
      const answer = await deps.client.get(ApiPaths.appUserQuery, { params });
      const data = checkEnvelope(answer.data, '查询用户资料失败', 'business').data;
      return isRecord(data) ? searchedUserProfileOf(data) : null;
    },
  };
}

export type UserSearchService = ReturnType<typeof createUserSearchApi>;

export const UserSearchApi: UserSearchService = createUserSearchApi({ client: ApiClient });
