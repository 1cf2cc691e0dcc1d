import { asRecord, firstPresent, firstPresentOf, isRecord, toNumber, toTrimmedText, type SdkRecord } from '../pickers/pickers';

/**
 * The records the profile, friend, group and blacklist events carry, read as far as the event
 * fan-out needs them.
 */

export interface UserProfile {
  userID: string;
  nick: string;
  avatar: string;
  signature: string;
  gender: string;
  location: string;
}

export interface UserStatus {
  userID: string;
  statusType: number;
}

export interface FriendEntry {
  userID: string;
  remark: string;
  nick: string;
  avatar: string;
  signature: string;
}

export interface FriendApplicationSnapshot {
  unreadCount: number;
}

export interface GroupEntry {
  groupID: string;
  name: string;
  avatar: string;
  memberCount: number;
  groupType: string;
}

export interface GroupApplicationSnapshot {
  pendingCount: number;
}

function dataOf(payload: unknown): unknown {
  const record = asRecord(payload);
  return 'data' in record && record['data'] !== undefined ? record['data'] : payload;
}

function listOf(value: unknown, keys: readonly string[]): unknown[] {
  if (Array.isArray(value)) return value;
  const record = asRecord(value);
  for (const key of keys) if (Array.isArray(record[key])) return record[key] as unknown[];
  return [];
}

function presentText(record: SdkRecord, keys: readonly string[]): string {
  return toTrimmedText(firstPresentOf(record, keys));
}

function count(value: unknown): number {
  const number = toNumber(value);
  return Number.isFinite(number) && number > 0 ? Math.floor(number) : 0;
}

export function normalizeProfileList(payload: unknown): UserProfile[] {
  const data = asRecord(payload)['data'];
  const list = Array.isArray(data) ? data : listOf(data, ['profileList']);
  return list.filter(isRecord).flatMap((entry) => {
    const userID = presentText(entry, ['userID', 'userId']);
    if (userID === '') return [];
    const custom = asRecord(entry['customInfo']);
    return [
      {
        userID,
        nick: presentText(entry, ['nick', 'nickName']),
        avatar: presentText(entry, ['avatar', 'avatarUrl', 'faceUrl']),
        signature: presentText(entry, ['selfSignature', 'signature']),
        gender: presentText(entry, ['gender']),
        location: toTrimmedText(
          firstPresent(
            entry['location'],
            entry['region'],
            entry['city'],
            entry['province'],
            custom['location'],
            custom['region'],
            custom['city'],
            custom['province'],
          ),
        ),
      },
    ];
  });
}

export function normalizeUserStatusList(payload: unknown): UserStatus[] {
  const record = asRecord(payload);
  const data = record['data'];
  const found = Array.isArray(data) ? data : firstPresent(asRecord(data)['successUserList'], asRecord(data)['userStatusList'], record['dataList']);
  const list = Array.isArray(found) ? found : [];
  return list.filter(isRecord).flatMap((entry) => {
    const userID = toTrimmedText(entry['userID']);
    const statusType = toNumber(entry['statusType']);
    return userID === '' ? [] : [{ userID, statusType: Number.isFinite(statusType) ? statusType : 0 }];
  });
}

export function normalizeFriendList(payload: unknown): FriendEntry[] {
  return listOf(dataOf(payload), ['friendList'])
    .filter(isRecord)
    .flatMap((entry) => {
      const profile = asRecord(entry['profile']);
      const userID = toTrimmedText(firstPresent(entry['userID'], profile['userID'], profile['userId']));
      if (userID === '') return [];
      return [
        {
          userID,
          remark: toTrimmedText(entry['remark']),
          nick: presentText(profile, ['nick', 'nickName']),
          avatar: presentText(profile, ['avatar', 'avatarUrl', 'faceUrl']),
          signature: presentText(profile, ['selfSignature', 'signature']),
        },
      ];
    });
}

export function normalizeFriendApplicationSnapshot(payload: unknown): FriendApplicationSnapshot {
  return { unreadCount: count(firstPresentOf(asRecord(dataOf(payload)), ['unreadCount', 'totalUnreadCount'])) };
}

export function normalizeGroupList(payload: unknown): GroupEntry[] {
  return listOf(dataOf(payload), ['groupList', 'list'])
    .filter(isRecord)
    .flatMap((item) => {
      const nested = asRecord(firstPresent(item['groupProfile'], item['profile']));
      const groupID = toTrimmedText(firstPresent(item['groupID'], item['groupId'], nested['groupID'], nested['groupId']));
      if (groupID === '') return [];
      return [
        {
          groupID,
          name: toTrimmedText(firstPresent(item['name'], nested['name'], nested['groupName'])) || groupID,
          avatar: toTrimmedText(firstPresent(item['avatar'], item['faceUrl'], nested['avatar'], nested['faceUrl'])),
          memberCount: count(firstPresent(item['memberCount'], nested['memberCount'])),
          groupType: toTrimmedText(firstPresent(item['type'], item['groupType'], nested['type'], nested['groupType'])),
        },
      ];
    });
}

export function resolveGroupIdFromPayload(payload: unknown): string {
  const data = dataOf(payload);
  if (!isRecord(data)) return '';
  const own = toTrimmedText(data['groupID']) || toTrimmedText(data['groupId']);
  if (own !== '') return own;
  const nested = [data['group'], data['groupInfo']].find(isRecord);
  return nested ? toTrimmedText(nested['groupID']) || toTrimmedText(nested['groupId']) : '';
}

export function normalizeGroupApplicationSnapshot(payload: unknown): GroupApplicationSnapshot {
  const data = dataOf(payload);
  const list = listOf(data, ['applicationList', 'groupApplicationList', 'list']);
  if (list.length === 0) return { pendingCount: count(firstPresentOf(asRecord(data), ['pendingCount', 'unreadCount'])) };
  return {
    pendingCount: list.filter(isRecord).filter((entry) => firstPresentOf(entry, ['handleStatus', 'status', 'applicationStatus']) === 0).length,
  };
}

export function normalizeBlacklistUserIds(payload: unknown): string[] {
  return listOf(dataOf(payload), ['list', 'userIDList']).flatMap((element) => {
    if (typeof element === 'string') return element.trim() === '' ? [] : [element.trim()];
    if (!isRecord(element)) return [];
    const id = toTrimmedText(firstPresent(element['userID'], element['userId'], element['to']));
    return id === '' ? [] : [id];
  });
}

export interface FriendApplication {
  userID: string;
  avatar: string;
  nick: string;
  wording: string;
  source: string;
  /** Seconds since the epoch, as the chat service reports it. */
  time: number;
  type: string;
  direction: 'received' | 'sent';
}

export function normalizeFriendApplicationList(payload: unknown, sentToMeType: string): FriendApplication[] {
  const data = dataOf(payload);
  const found = [data, asRecord(data)['friendApplicationList'], asRecord(data)['applicationList'], asRecord(data)['list']].find(Array.isArray);
  return ((found ?? []) as unknown[]).filter(isRecord).flatMap((entry) => {
    const userID = presentText(entry, ['userID', 'userId']);
    if (userID === '') return [];
    const type = toTrimmedText(entry['type']);
    return [
      {
        userID,
        avatar: presentText(entry, ['avatar', 'faceUrl']),
        nick: presentText(entry, ['nick', 'nickname']),
        wording: presentText(entry, ['wording', 'addWording']),
        source: toTrimmedText(entry['source']),
        time: count(firstPresentOf(entry, ['time', 'addTime'])),
        type,
        direction: type === sentToMeType || type.includes('SENT_TO_ME') ? ('received' as const) : ('sent' as const),
      },
    ];
  });
}

export interface ProfileTagFields {
  nick?: unknown;
  avatar?: unknown;
  selfSignature?: unknown;
  gender?: unknown;
  location?: unknown;
}

const TAG_FIELDS: readonly [readonly string[], keyof ProfileTagFields][] = [
  [['Tag_Profile_IM_Nick'], 'nick'],
  [['Tag_Profile_IM_Image', 'Tag_Profile_IM_Avatar'], 'avatar'],
  [['Tag_Profile_IM_SelfSignature'], 'selfSignature'],
  [['Tag_Profile_IM_Gender'], 'gender'],
  [['Tag_Profile_IM_Location'], 'location'],
];

export function normalizeProfileTagFields(list: unknown): ProfileTagFields {
  const fields: ProfileTagFields = {};
  if (!Array.isArray(list)) return fields;
  for (const element of list.filter(isRecord)) {
    const tag = toTrimmedText(element['tag']);
    if (tag === '') continue;
    const match = TAG_FIELDS.find(([tags]) => tags.some((name) => tag.includes(name)));
    if (match) fields[match[1]] = element['value'];
  }
  return fields;
}

function firstFilled(...values: unknown[]): string {
  for (const value of values) {
    const text = toTrimmedText(value);
    if (text !== '') return text;
  }
  return '';
}

/** Profiles of the friend-profile and user-profile answers; empty texts do not stop the search here. */
export function normalizeUserProfileDetails(payload: unknown): UserProfile[] {
  const data = dataOf(payload);
  const record = asRecord(data);
  const found = [data, record['profileList'], record['userProfileItem'], record['list'], record['friendList']].find(Array.isArray);
  return ((found ?? []) as unknown[]).filter(isRecord).flatMap((entry) => {
    const friend = asRecord(entry['friendInfo']);
    const profile = asRecord(firstPresent(entry['userProfile'], friend['userProfile']));
    const tagList = Array.isArray(entry['profileList']) ? entry['profileList'] : profile['profileList'];
    const tags = normalizeProfileTagFields(tagList);
    const work: SdkRecord = { ...profile, ...entry };
    const custom = asRecord(work['customInfo']);
    const remark = toTrimmedText(firstPresent(friend['friendRemark'], entry['friendRemark']));
    const userID = toTrimmedText(firstPresent(work['userID'], work['userId'], friend['userID'], friend['userId']));
    if (userID === '') return [];
    return [
      {
        userID,
        nick: firstFilled(remark, work['nick'], work['nickName'], tags.nick),
        avatar: firstFilled(work['avatar'], work['avatarUrl'], work['faceUrl'], tags.avatar),
        signature: firstFilled(work['selfSignature'], work['signature'], tags.selfSignature),
        gender: firstFilled(work['gender'], tags.gender),
        location: firstFilled(
          work['location'],
          work['region'],
          work['city'],
          work['province'],
          tags.location,
          custom['location'],
          custom['region'],
          custom['city'],
          custom['province'],
        ),
      },
    ];
  });
}
