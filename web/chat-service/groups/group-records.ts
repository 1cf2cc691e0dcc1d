import {
  asRecord,
  firstPresent,
  firstPresentOf,
  isPresent,
  isRecord,
  normalizeGroupCustomField,
  normalizeStringRecord,
  pickFirstString,
  toBoolean,
  toNumber,
  toTrimmedText,
  tryParseJsonRecord,
  type SdkRecord,
} from '../pickers/pickers';

/** The program's own group records, read from the SDK's group, member and application records. */

export interface GroupOngoingCall {
  callId: string;
  roomId: string;
  participantCount: number;
  mediaType: 'video' | 'audio' | 'unknown';
  sourceKey: string;
}

export interface GroupProfile {
  groupID: string;
  name: string;
  avatar: string;
  groupType: string;
  notice: string;
  introduction: string;
  memberCount: number;
  role: string;
  joinOption: string;
  inviteOption: string;
  callOpenForAllMembers: boolean;
  allowOpenProfile: boolean;
  muteAllMembers: boolean;
  selfMuteTime: number;
  selfNameCard: string;
  customInfo: Record<string, string>;
  groupAttributes: Record<string, string>;
  ongoingCall: GroupOngoingCall | null;
}

export interface GroupInfo {
  groupID: string;
  name: string;
  avatar: string;
  introduction: string;
  memberCount: number;
  joinOption: string;
}

export interface GroupMember {
  userID: string;
  nick: string;
  nameCard: string;
  avatar: string;
  role: string;
  muteTime: number;
}

export interface GroupMemberPage {
  list: GroupMember[];
  nextSeq: string;
  finished: boolean;
}

export interface GroupApplication {
  groupID: string;
  groupName: string;
  fromUser: string;
  toUser: string;
  fromUserNickName: string;
  fromUserFaceUrl: string;
  requestMsg: string;
  type: string;
  handleStatus: number;
  addTime: number;
  rawApplication: SdkRecord;
}

export const GROUP_CUSTOM_FIELD_KEYS = ['vk_call_scope', 'vk_open_profile'] as const;

/** The answer's `data` when present, else the answer. */
export function bodyOf(answer: unknown): unknown {
  const record = asRecord(answer);
  return isPresent(record['data']) ? record['data'] : answer;
}

export function countOf(value: unknown): number {
  const number = toNumber(value);
  return Number.isFinite(number) && number > 0 ? Math.floor(number) : 0;
}

function presentText(record: SdkRecord, keys: readonly string[]): string {
  return toTrimmedText(firstPresentOf(record, keys));
}

function numberOr0(value: unknown): number {
  const number = toNumber(value);
  return Number.isFinite(number) ? number : 0;
}

export function normalizeGroupMember(record: SdkRecord): GroupMember {
  return {
    userID: pickFirstString(record, ['userID', 'userId']),
    nick: pickFirstString(record, ['nick', 'nickName', 'nickname']),
    nameCard: pickFirstString(record, ['nameCard', 'cardName']),
    avatar: pickFirstString(record, ['avatar', 'faceUrl', 'faceURL', 'avatarUrl']),
    role: presentText(record, ['role', 'memberRole']),
    muteTime: numberOr0(firstPresentOf(record, ['muteTime', 'shutupTime', 'muteUntil'])),
  };
}

/** `customInfo` first, then `groupCustomField` pairs over it. */
export function readGroupCustomInfo(record: SdkRecord): Record<string, string> {
  return { ...normalizeStringRecord(record['customInfo']), ...normalizeGroupCustomField(record['groupCustomField']) };
}

export function readGroupAttributes(answer: unknown): Record<string, string> {
  const body = asRecord(bodyOf(answer));
  const map = [body['groupAttributes'], body['attributes'], body['groupAttribute'], body['groupAttrs']].find(isRecord) ?? body;
  return normalizeStringRecord(map);
}

export interface SelfStanding {
  role: string;
  selfMuteTime: number;
  selfNameCard: string;
}

export function buildGroupProfile(
  askedID: string,
  record: SdkRecord,
  standing: SelfStanding,
  groupType: string,
  attributes: Record<string, string>,
  joinKeys: readonly string[],
): GroupProfile {
  const customInfo = readGroupCustomInfo(record);
  return {
    groupID: pickFirstString(record, ['groupID', 'groupId']) || askedID,
    name: pickFirstString(record, ['name', 'groupName']) || askedID,
    avatar: pickFirstString(record, ['avatar', 'faceUrl', 'faceURL', 'groupAvatar', 'groupFaceUrl', 'avatarUrl']),
    groupType,
    notice: pickFirstString(record, ['notification', 'announcement']),
    introduction: pickFirstString(record, ['introduction', 'description']),
    memberCount: countOf(firstPresentOf(record, ['memberCount', 'memberNum', 'groupMemberCount'])),
    role: standing.role,
    joinOption: pickFirstString(record, joinKeys),
    inviteOption: pickFirstString(record, ['inviteOption', 'approveOpt']),
    callOpenForAllMembers: (customInfo['vk_call_scope'] ?? '').toLowerCase() === 'all',
    allowOpenProfile: (customInfo['vk_open_profile'] ?? '').toLowerCase() === 'on',
    muteAllMembers: toBoolean(firstPresentOf(record, ['muteAllMembers', 'muteAll', 'isAllMuted'])),
    selfMuteTime: standing.selfMuteTime,
    selfNameCard: standing.selfNameCard,
    customInfo,
    groupAttributes: attributes,
    ongoingCall: parseGroupOngoingCallFromGroupAttributes(attributes),
  };
}

export function normalizeGroupInfo(item: SdkRecord): GroupInfo | null {
  const inner = [item['groupInfo'], item['groupProfile'], item['profile'], item['group']].find(isRecord) ?? item;
  const groupID = toTrimmedText(firstPresent(inner['groupID'], inner['groupId'], item['groupID'], item['groupId']));
  if (groupID === '') return null;
  const count = toNumber(firstPresentOf(inner, ['memberCount', 'memberNum', 'groupMemberCount']));
  return {
    groupID,
    name: presentText(inner, ['name', 'groupName']),
    avatar: presentText(inner, ['avatar', 'faceUrl']),
    introduction: presentText(inner, ['introduction', 'notification']),
    memberCount: Number.isFinite(count) ? Math.max(0, count) : 0,
    joinOption: presentText(inner, ['joinOption', 'groupAddOpt', 'addOpt']),
  };
}

// ----- ongoing group call -----

const COUNT_KEYS = [
  'participantCount',
  'participantsCount',
  'participantNum',
  'memberCount',
  'userCount',
  'onlineCount',
  'onlineUserCount',
  'currentMemberCount',
  'currentUserCount',
  'currentParticipantCount',
  'currentPeopleNum',
  'currentNum',
  'currentCount',
  'totalCount',
];
const LIST_KEYS = [
  'participantList',
  'participant_list',
  'participants',
  'userList',
  'user_list',
  'userIDList',
  'user_id_list',
  'memberList',
  'member_list',
  'onlineUserList',
  'online_user_list',
  'currentUserList',
  'current_user_list',
  'currentUsers',
  'joinedUserList',
  'joined_user_list',
  'joinedUsers',
  'inviteeList',
  'invitee_list',
];
const NESTED_KEYS = ['data', 'call', 'calling', 'payload', 'value'];

function isFilled(value: unknown): boolean {
  return value !== '' && value !== 0 && value !== false && value !== null && value !== undefined;
}

/** The people count of a list key: a number, or null to look at the next key (a JSON list ends the search). */
function listCount(value: unknown): { count: number; final: boolean } {
  if (Array.isArray(value)) return { count: value.filter(isFilled).length, final: false };
  if (typeof value !== 'string') return { count: 0, final: false };
  const text = value.trim();
  if (text.startsWith('[') && text.endsWith(']')) {
    try {
      const parsed: unknown = JSON.parse(text);
      if (Array.isArray(parsed) && parsed.length > 0) return { count: parsed.filter(isFilled).length, final: true };
    } catch {
      // not JSON: counted as separated ids below
    }
  }
  const pieces = text.split(/[,\s|;]+/).filter((piece) => piece !== '');
  return { count: pieces.length > 1 ? pieces.length : 0, final: false };
}

function participantCountOf(record: SdkRecord): number {
  for (const key of COUNT_KEYS) {
    const value = toNumber(record[key], Number.NaN);
    if (Number.isFinite(value) && value > 0) return Math.floor(value);
  }
  for (const key of LIST_KEYS) {
    if (!(key in record)) continue;
    const { count, final } = listCount(record[key]);
    if (final || count > 0) return count;
  }
  return 0;
}

function mediaTypeOf(record: SdkRecord): GroupOngoingCall['mediaType'] {
  const text = pickFirstString(record, ['mediaType', 'media_type', 'callMediaType', 'call_media_type', 'callType', 'call_type', 'type']).toLowerCase();
  if (text.includes('video') || text === '2') return 'video';
  if (text.includes('audio') || text.includes('voice') || text === '1') return 'audio';
  return 'unknown';
}

function candidateOf(record: SdkRecord, sourceKey: string): GroupOngoingCall | null {
  const callId = pickFirstString(record, ['callId', 'callID', 'call_id', 'currentCallId']);
  const roomId = pickFirstString(record, ['roomID', 'roomId', 'room_id', 'strRoomID', 'strRoomId']);
  if (callId === '' && roomId === '') return null;
  return { callId, roomId, participantCount: participantCountOf(record), mediaType: mediaTypeOf(record), sourceKey };
}

function scoreOf(call: GroupOngoingCall): number {
  return (call.callId ? 4 : 0) + (call.roomId ? 3 : 0) + (call.mediaType !== 'unknown' ? 2 : 0) + (call.participantCount > 0 ? 1 : 0);
}

export function parseGroupOngoingCallFromGroupAttributes(attributes: Record<string, string>): GroupOngoingCall | null {
  let best: GroupOngoingCall | null = null;
  let bestScore = -1;
  const consider = (record: SdkRecord, key: string) => {
    const candidate = candidateOf(record, key);
    if (!candidate) return;
    const score = scoreOf(candidate);
    if (score > bestScore) {
      best = candidate;
      bestScore = score;
    }
  };
  for (const [rawKey, rawValue] of Object.entries(attributes)) {
    const key = rawKey.trim();
    const value = toTrimmedText(rawValue);
    if (key === '' || value === '') continue;
    const lowerKey = key.toLowerCase();
    const lowerValue = value.toLowerCase();
    const relevant = lowerKey.includes('call') || lowerKey.includes('room') || ['call', 'room', 'rtc', 'trtc'].some((word) => lowerValue.includes(word));
    if (!relevant) continue;
    const parsed = tryParseJsonRecord(value);
    if (parsed) {
      consider(parsed, rawKey);
      const nested = NESTED_KEYS.map((nestedKey) => parsed[nestedKey]).find(isRecord);
      if (nested) consider(nested, rawKey);
    } else if (['callid', 'call_id', 'currentcallid'].some((word) => lowerKey.includes(word))) {
      consider({ callId: value }, rawKey);
    } else if (['roomid', 'room_id', 'strroomid', 'strroom_id'].some((word) => lowerKey.includes(word))) {
      consider({ roomId: value }, rawKey);
    }
  }
  return best;
}

// ----- applications -----

function applicationListOf(answer: unknown): unknown[] {
  const body = bodyOf(answer);
  if (Array.isArray(body)) return body;
  const record = asRecord(body);
  for (const key of ['groupApplicationList', 'applicationList', 'list']) if (Array.isArray(record[key])) return record[key] as unknown[];
  return [];
}

export function normalizeGroupApplicationList(answer: unknown): GroupApplication[] {
  return applicationListOf(answer)
    .filter(isRecord)
    .flatMap((entry) => {
      const group = asRecord(entry['groupProfile']);
      const profile = asRecord(entry['fromUserProfile']);
      const groupID = toTrimmedText(firstPresent(entry['groupID'], entry['groupId'], group['groupID']));
      const fromUser = presentText(entry, ['fromUser', 'applicant']);
      if (groupID === '' || fromUser === '') return [];
      const status = toNumber(firstPresentOf(entry, ['handleStatus', 'status']), Number.NaN);
      return [
        {
          groupID,
          groupName: toTrimmedText(firstPresent(entry['groupName'], group['groupName'], group['name'])),
          fromUser,
          toUser: presentText(entry, ['toUser', 'userID']),
          fromUserNickName: toTrimmedText(firstPresent(entry['fromUserNickName'], profile['nick'], profile['nickName'], entry['applicantNick'])),
          fromUserFaceUrl: toTrimmedText(firstPresent(entry['fromUserFaceUrl'], profile['avatar'], profile['faceUrl'])),
          requestMsg: presentText(entry, ['requestMsg', 'note']),
          type: presentText(entry, ['type', 'applicationType']),
          handleStatus: Number.isFinite(status) ? status : 0,
          addTime: countOf(firstPresentOf(entry, ['addTime', 'time'])),
          rawApplication: entry,
        },
      ];
    });
}

/** The owners named by group or conversation records (`ownerID`, directly or in `groupProfile`). */
export function readGroupOwners(records: unknown): [string, string][] {
  const list = Array.isArray(records) ? records : [records];
  return list.filter(isRecord).flatMap((record) => {
    const nested = [record['groupProfile'], record['profile']].find(isRecord) ?? {};
    const groupID = toTrimmedText(firstPresent(record['groupID'], record['groupId'], nested['groupID'], nested['groupId']));
    const ownerID = toTrimmedText(firstPresent(record['ownerID'], record['ownerId'], nested['ownerID'], nested['ownerId']));
    return groupID !== '' && ownerID !== '' ? [[groupID, ownerID] as [string, string]] : [];
  });
}
