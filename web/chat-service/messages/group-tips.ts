import {
  firstPresentOf,
  isRecord,
  parseLeadingInteger,
  pickFirstRecord,
  pickFirstString,
  pickMixedArray,
  pickRecordArray,
  toBoolean,
  toNumber,
  toTrimmedText,
  type SdkRecord,
} from '../pickers/pickers';
import { sanitizePreviewText } from '../pickers/text';

/** Operation types of the SDK's group tips; -1 when a tip names none. */
export const GROUP_TIP = {
  memberJoined: 1,
  memberInvited: 101,
  memberQuit: 2,
  memberRemoved: 3,
  adminSet: 4,
  adminRemoved: 5,
  profileChanged: 6,
  memberProfileChanged: 7,
  memberMuted: 10,
  memberUnmuted: 11,
  none: -1,
} as const;

const TYPE_WORDS: readonly [(text: string) => boolean, number][] = [
  [(t) => t.includes('INVITE'), 101],
  [(t) => t.includes('JOIN') || t.includes('ENTER'), 1],
  [(t) => t.includes('QUIT') || t.includes('LEAVE') || t.includes('EXIT'), 2],
  [(t) => t.includes('KICK'), 3],
  [(t) => t.includes('SET') && t.includes('ADMIN'), 4],
  [(t) => (t.includes('CANCEL') || t.includes('REVOKE') || t.includes('REMOVE')) && t.includes('ADMIN'), 5],
  [(t) => t.includes('GROUP') && /INFO|PROFILE|MODIFY|UPDATED/.test(t), 6],
  [(t) => t.includes('MEMBER') && /INFO|PROFILE|MODIFY|UPDATED/.test(t), 7],
  [(t) => t.includes('BAN') && !t.includes('UNBAN'), 10],
  [(t) => t.includes('UNBAN'), 11],
];

export function resolveGroupTipOperationType(tipSource: SdkRecord): number {
  const text = toTrimmedText(firstPresentOf(tipSource, ['operationType', 'opType', 'tipsType', 'groupTipsType']));
  if (text === '') return GROUP_TIP.none;
  const leading = parseLeadingInteger(text);
  if (leading !== null) return leading;
  const upper = text.toUpperCase();
  return TYPE_WORDS.find(([matches]) => matches(upper))?.[1] ?? GROUP_TIP.none;
}

const SOMEONE = '有人';

export function resolveGroupTipOperator(message: SdkRecord, tipSource: SdkRecord): string {
  const operator: SdkRecord = {
    ...(pickFirstRecord(tipSource, ['operatorProfile', 'operatorInfo', 'opMember']) ?? {}),
    ...(pickFirstRecord(message, ['opMember', 'operatorProfile', 'operatorInfo']) ?? {}),
    operatorID: pickFirstString(tipSource, ['operatorID', 'opUser', 'opUserID']),
  };
  return pickFirstString(operator, ['friendRemark', 'remark', 'nickName', 'nick', 'userID', 'userId', 'operatorID']) || SOMEONE;
}

export function resolveGroupTipMemberName(member: unknown): string {
  if (isRecord(member)) return pickFirstString(member, ['friendRemark', 'nameCard', 'nick', 'nickName', 'userID', 'userId']);
  return toTrimmedText(member);
}

const MEMBER_LIST_KEYS = ['memberInfoList', 'memberList', 'msgMemberInfo', 'userList'];

export function resolveGroupTipMemberNames(tipSource: SdkRecord): string {
  const names = pickMixedArray(tipSource, MEMBER_LIST_KEYS).map(resolveGroupTipMemberName).filter((name) => name !== '');
  if (names.length > 0) return names.join('、');
  const ids = pickMixedArray(tipSource, ['userIDList', 'userIdList']).map(toTrimmedText).filter((id) => id !== '');
  return ids.length > 0 ? ids.join('、') : SOMEONE;
}

const CHANGE_LABELS: Record<number, string> = {
  0: '自定义字段',
  1: '群头像',
  2: '群简介',
  3: '群名称',
  4: '群公告',
  5: '群主',
  6: '全员禁言状态',
  7: '消息接收方式',
  8: '加群方式',
};

const CHANGE_WORDS: readonly [(text: string) => boolean, string][] = [
  [(t) => t.includes('NAME'), '群名称'],
  [(t) => t.includes('FACE_URL'), '群头像'],
  [(t) => t.includes('NOTIFICATION'), '群公告'],
  [(t) => t.includes('INTRODUCTION'), '群简介'],
  [(t) => t.includes('OWNER'), '群主'],
  [(t) => t.includes('MUTE_ALL') || t.includes('SHUT_UP_ALL'), '全员禁言状态'],
  [(t) => t.includes('RECEIVE') && t.includes('MESSAGE'), '消息接收方式'],
  [(t) => t.includes('GROUP_ADD'), '加群方式'],
  [(t) => t.includes('CUSTOM'), '自定义字段'],
];

/** Label of a changed profile field; empty when the change names none. */
export function resolveGroupChangeLabel(typeText: string, typeNumber: number | null): string {
  if (typeNumber !== null && CHANGE_LABELS[typeNumber] !== undefined) return CHANGE_LABELS[typeNumber];
  const upper = typeText.toUpperCase();
  return CHANGE_WORDS.find(([matches]) => matches(upper))?.[1] ?? '';
}

function changeTypeNumber(typeText: string): number | null {
  if (typeText === '') return -1;
  return parseLeadingInteger(typeText);
}

function resolveProfileChangeText(op: string, changes: SdkRecord[]): string {
  const entries: string[] = [];
  let anyFlag = false;
  for (const change of changes) {
    const typeText = toTrimmedText(change['type']);
    const typeNumber = changeTypeNumber(typeText);
    const value = sanitizePreviewText(toTrimmedText(change['value']));
    anyFlag = anyFlag || toBoolean(change['boolValue']);
    if (typeText.includes('FACE_URL') || typeNumber === 1) return `${op} 修改了群头像`;
    const label = resolveGroupChangeLabel(typeText, typeNumber);
    if (label === '') continue;
    entries.push(value !== '' ? `${label}为 ${value}` : label);
  }
  const joined = entries.length > 0 ? entries.join(' / ') : '群资料';
  if (joined === '全员禁言状态') return anyFlag ? `${op} 开启全员禁言` : `${op} 取消全员禁言`;
  return `${op}修改${joined}`;
}

/** Mute texts of a member-profile tip (type 7). */
export function resolveGroupTipMemberChangeText(tipSource: SdkRecord): string {
  const members = pickMixedArray(tipSource, ['memberInfoList', 'memberList', 'userList', 'msgMemberInfo']);
  const changes = pickRecordArray(tipSource, [
    'memberChangeInfoList',
    'memberChangeList',
    'memberExtraInfoList',
    'msgMemberInfo',
    'memberInfoList',
    'memberList',
  ]);
  if (isRecord(tipSource['memberExtraInfo'])) changes.push(tipSource['memberExtraInfo']);
  if (members.length === 0 || changes.length === 0) return '';
  const entries: string[] = [];
  for (const member of members) {
    const id = isRecord(member) ? pickFirstString(member, ['userID', 'userId']) : toTrimmedText(member);
    if (id === '') continue;
    let change = changes.find((candidate) => pickFirstString(candidate, ['userID', 'userId']) === id);
    if (!change && members.length === 1 && changes.length === 1) change = changes[0];
    if (!change) continue;
    const muteTime = toNumber(firstPresentOf(change, ['muteTime', 'shutupTime']));
    const name = resolveGroupTipMemberName(member);
    if (name === '') continue;
    entries.push(`${name} 被${Number.isFinite(muteTime) && muteTime !== 0 ? '禁言' : '解除禁言'}`);
  }
  return entries.join('、');
}

/** The one-line Chinese text of a tip from its structured fields; empty when nothing can be said. */
export function resolveStructuredGroupTipText(message: SdkRecord, tipSource: SdkRecord): string {
  const type = resolveGroupTipOperationType(tipSource);
  const op = () => resolveGroupTipOperator(message, tipSource);
  const members = () => resolveGroupTipMemberNames(tipSource);
  if (type === GROUP_TIP.profileChanged) {
    const changes = pickRecordArray(tipSource, ['groupChangeInfoList', 'groupChangeList']);
    if (changes.length > 0) return resolveProfileChangeText(op(), changes);
  }
  switch (type) {
    case GROUP_TIP.memberJoined:
      return `用户${members()}加入了群聊`;
    case GROUP_TIP.memberInvited:
      return `${op()}邀请${members()}加入群组`;
    case GROUP_TIP.memberQuit:
      return `${op()}退出群聊`;
    case GROUP_TIP.memberRemoved:
      return `${op()}将${members()}踢出群组`;
    case GROUP_TIP.adminSet:
      return `${op()}将 ${members()} 设置为管理员`;
    case GROUP_TIP.adminRemoved:
      return `${op()}将 ${members()} 取消管理员`;
    case GROUP_TIP.profileChanged:
      return `${op()}修改群资料`;
    case GROUP_TIP.memberProfileChanged:
      return resolveGroupTipMemberChangeText(tipSource);
    case GROUP_TIP.memberMuted:
      return `${members()} 被禁言`;
    case GROUP_TIP.memberUnmuted:
      return `${members()} 被解除禁言`;
    default:
      return type >= 0 ? `系统消息 ${type}` : '';
  }
}

/** "群提示" or "群提示消息", each bracket optional on its own. */
export function isGenericGroupTipText(text: string): boolean {
  return /^\[?群提示(消息)?\]?$/.test(sanitizePreviewText(text));
}

const TIP_TYPES: ReadonlySet<string> = new Set(['TIMGroupTipElem', 'TIMGroupSystemNoticeElem']);
const SYSTEM_SENDER = '@TIM#SYSTEM';
const OPERATOR_KEYS = ['operatorID', 'opUser', 'opUserID'];

/**
 * A group tip or system notice that its sender could not have written. The cloud writes tips
 * from their operator or from the system account, and clients cannot send them at all; one from
 * anybody else is that sender's own message, not a tip. A record that names no sender is the
 * SDK's own and stands.
 */
export function isForgedGroupTip(source: SdkRecord, payload: SdkRecord): boolean {
  if (!TIP_TYPES.has(toTrimmedText(source['type']))) return false;
  const sender = pickFirstString(source, ['from', 'fromAccount', 'sender']);
  if (sender === '' || sender.toUpperCase() === SYSTEM_SENDER) return false;
  return sender !== (pickFirstString(payload, OPERATOR_KEYS) || pickFirstString(source, OPERATOR_KEYS));
}
