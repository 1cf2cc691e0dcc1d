import type { ChatMessage } from '../messages/chat-message';
import { countOf, normalizeGroupMember, type GroupMember } from '../groups/group-records';
import { asRecord, firstPresent, isRecord, pickFirstString, toNumber, toTrimmedText, type SdkRecord } from '../pickers/pickers';
import { extractSdkErrorMessage } from '../sdk/sdk-errors';
import { errorMessageOf, sdkMethod, type ServiceCore } from '../sdk/service-core';

export interface CloudSearchPage<T> {
  list: T[];
  nextCursor: string;
  finished: boolean;
  totalCount: number;
  cloudEnabled: boolean;
  unavailableReason: string;
}

export interface CloudUserHit {
  userID: string;
  nick: string;
  avatar: string;
  gender: string;
  birthday: number;
  selfSignature: string;
}

export interface CloudGroupHit {
  groupID: string;
  name: string;
  avatar: string;
  type: string;
  memberCount: number;
  introduction: string;
  ownerID: string;
}

export interface CloudMessageHit {
  conversationID: string;
  messageCount: number;
  messageList: ChatMessage[];
}

export interface MessageSearchOptions {
  conversationID?: string;
  count?: number;
  cursor?: string;
}

interface SearchWords {
  method: string;
  unsupported: string;
  notEnabled: string;
  failed: string;
}

const WORDS = {
  users: { method: 'searchCloudUsers', unsupported: '当前IM SDK不支持用户云端搜索', notEnabled: '云端搜索未开通或用户搜索开关未开启', failed: '用户云端搜索失败' },
  groups: { method: 'searchCloudGroups', unsupported: '当前IM SDK不支持群组云端搜索', notEnabled: '云端搜索未开通或群组搜索开关未开启', failed: '群组云端搜索失败' },
  members: {
    method: 'searchCloudGroupMembers',
    unsupported: '当前IM SDK不支持群成员云端搜索',
    notEnabled: '云端搜索未开通或群成员搜索开关未开启',
    failed: '群成员云端搜索失败',
  },
  messages: { method: 'searchCloudMessages', unsupported: '当前IM SDK不支持消息云端搜索', notEnabled: '云端搜索未开通或消息搜索开关未开启', failed: '消息云端搜索失败' },
} satisfies Record<string, SearchWords>;

const NOT_ENABLED = 60020;
const NOT_INTEGRATED = 2998;
const OVER_LIMIT = 60018;
/** The vendor SDK names these two refusals by word; they count like their numbers. */
const NAMED_CODES: Record<string, number> = { SearchUnable: NOT_ENABLED, SearchOverLimit: OVER_LIMIT };

export function emptySearchPage<T>(cloudEnabled = true, unavailableReason = ''): CloudSearchPage<T> {
  return { list: [], nextCursor: '', finished: true, totalCount: 0, cloudEnabled, unavailableReason };
}

function searchCount(count: unknown, fallback: number): number {
  const whole = Math.trunc(toNumber(count));
  return Math.min(100, Math.max(1, Number.isFinite(whole) && whole !== 0 ? whole : fallback));
}

export function searchErrorCode(error: unknown): number {
  const record = asRecord(error);
  const code = firstPresent(record['code'], asRecord(record['data'])['code'], record['ErrorCode']);
  const named = NAMED_CODES[toTrimmedText(code)];
  if (named !== undefined) return named;
  const number = toNumber(code);
  return Number.isFinite(number) ? number : 0;
}

function failedPage<T>(core: ServiceCore, words: SearchWords, error: unknown, detail: Record<string, unknown>): CloudSearchPage<T> {
  const code = searchErrorCode(error);
  if (code === NOT_ENABLED) return emptySearchPage(false, words.notEnabled);
  if (code === NOT_INTEGRATED) return emptySearchPage(false, '前端未集成云端搜索模块');
  if (code === OVER_LIMIT) return emptySearchPage(true, '搜索请求过于频繁，请稍后重试');
  // Keywords are phone numbers, addresses or words of messages: the detail names them by length.
  core.warn(`[imService] ${words.method} failed`, { ...detail, error: errorMessageOf(error) });
  const record = asRecord(error);
  const text = extractSdkErrorMessage(toTrimmedText(firstPresent(record['message'], record['ErrorInfo'], asRecord(record['data'])['message'])));
  return emptySearchPage(true, text || words.failed);
}

async function runSearch<T>(
  core: ServiceCore,
  words: SearchWords,
  options: Record<string, unknown>,
  detail: Record<string, unknown>,
  readHits: (body: SdkRecord) => T[],
): Promise<CloudSearchPage<T>> {
  if (!core.initialized && !(await core.init())) return emptySearchPage(false, 'IM初始化失败');
  if (!core.tim) return emptySearchPage(false, 'IM未初始化');
  const search = sdkMethod(core.tim, words.method);
  if (!search) return emptySearchPage(false, words.unsupported);
  try {
    const answer = await search(options);
    const outer = asRecord(answer);
    const body = isRecord(outer['data']) ? outer['data'] : outer;
    const list = readHits(body);
    const nextCursor = pickFirstString(body, ['cursor', 'nextCursor', 'next']);
    const total = toNumber(body['totalCount']);
    return {
      list,
      nextCursor,
      finished: nextCursor === '',
      totalCount: Number.isFinite(total) && total >= 0 ? Math.trunc(total) : list.length,
      cloudEnabled: true,
      unavailableReason: '',
    };
  } catch (error) {
    return failedPage(core, words, error, detail);
  }
}

function resultList(body: SdkRecord, keys: readonly string[]): SdkRecord[] {
  for (const key of keys) if (Array.isArray(body[key])) return (body[key] as unknown[]).filter(isRecord);
  return [];
}

function baseOptions(keyword: string, count: number, cursor: string): Record<string, unknown> {
  return { keywordList: [keyword], keywordListMatchType: 'or', count, ...(cursor !== '' ? { cursor } : {}) };
}

export async function searchCloudUsers(core: ServiceCore, keyword: string, count = 100, cursor = ''): Promise<CloudSearchPage<CloudUserHit>> {
  const word = toTrimmedText(keyword);
  if (word === '') return emptySearchPage();
  return runSearch(core, WORDS.users, baseOptions(word, searchCount(count, 100), toTrimmedText(cursor)), { keywordLength: word.length }, (body) =>
    resultList(body, ['searchResultList', 'userList', 'list']).flatMap((hit) => {
      const userID = pickFirstString(hit, ['userID', 'userId']);
      const birthday = toNumber(hit['birthday']);
      return userID === ''
        ? []
        : [
            {
              userID,
              nick: pickFirstString(hit, ['nick', 'nickName', 'nickname']),
              avatar: pickFirstString(hit, ['avatar', 'faceUrl', 'faceURL', 'avatarUrl']),
              gender: toTrimmedText(hit['gender']),
              birthday: Number.isFinite(birthday) ? birthday : 0,
              selfSignature: pickFirstString(hit, ['selfSignature', 'signature']),
            },
          ];
    }),
  );
}

export async function searchCloudGroups(core: ServiceCore, keyword: string, count = 100, cursor = ''): Promise<CloudSearchPage<CloudGroupHit>> {
  const word = toTrimmedText(keyword);
  if (word === '') return emptySearchPage();
  return runSearch(core, WORDS.groups, baseOptions(word, searchCount(count, 100), toTrimmedText(cursor)), { keywordLength: word.length }, (body) =>
    resultList(body, ['searchResultList', 'groupList', 'list']).flatMap((hit) => {
      const groupID = pickFirstString(hit, ['groupID', 'groupId']);
      return groupID === ''
        ? []
        : [
            {
              groupID,
              name: pickFirstString(hit, ['name', 'groupName']),
              avatar: pickFirstString(hit, ['avatar', 'faceUrl', 'faceURL', 'groupAvatar', 'groupFaceUrl', 'avatarUrl']),
              type: pickFirstString(hit, ['type', 'groupType']),
              memberCount: countOf(firstPresent(hit['memberCount'], hit['memberNum'])),
              introduction: pickFirstString(hit, ['introduction', 'description']),
              ownerID: pickFirstString(hit, ['ownerID', 'ownerId']),
            },
          ];
    }),
  );
}

export async function searchCloudGroupMembers(core: ServiceCore, groupID: string, keyword: string, count = 100, cursor = ''): Promise<CloudSearchPage<GroupMember>> {
  const word = toTrimmedText(keyword);
  const group = toTrimmedText(groupID);
  if (word === '' || group === '') return emptySearchPage();
  const options = { ...baseOptions(word, searchCount(count, 100), toTrimmedText(cursor)), groupIDList: [group] };
  return runSearch(core, WORDS.members, options, { groupID: group, keywordLength: word.length }, (body) =>
    resultList(body, ['searchResultList'])
      .filter((entry) => (pickFirstString(entry['groupInfo'], ['groupID', 'groupId']) || group) === group)
      .flatMap((entry) => resultList(entry, ['memberList', 'userList']).map(normalizeGroupMember))
      .filter((member) => member.userID !== ''),
  );
}

export async function searchCloudMessages(core: ServiceCore, keyword: string, options: MessageSearchOptions = {}): Promise<CloudSearchPage<CloudMessageHit>> {
  const word = toTrimmedText(keyword);
  if (word === '') return emptySearchPage();
  const conversationID = toTrimmedText(options.conversationID);
  const request = { ...baseOptions(word, searchCount(options.count, 20), toTrimmedText(options.cursor)), ...(conversationID !== '' ? { conversationID } : {}) };
  return runSearch(core, WORDS.messages, request, { keywordLength: word.length, conversationID }, (body) =>
    resultList(body, ['searchResultList', 'list']).flatMap((hit) => {
      const id = pickFirstString(hit, ['conversationID', 'conversationId']) || conversationID;
      if (id === '') return [];
      const raw = Array.isArray(hit['messageList']) ? hit['messageList'] : [];
      const count = toNumber(hit['messageCount']);
      return [
        {
          conversationID: id,
          messageCount: Number.isFinite(count) && count >= 0 ? Math.trunc(count) : raw.length,
          messageList: core.normalizeChatMessageList(raw, { includeTypingWeakSignal: false }),
        },
      ];
    }),
  );
}
