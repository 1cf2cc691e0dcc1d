import { asRecord, firstPresent, firstPresentOf, isRecord, toNumber, toTrimmedText, type SdkRecord } from './pickers';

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
