import type { GroupApplication } from '../../chat-service';
import type { FriendRequestRecord } from '../services/friendApi';
import type { GroupListItem } from '../../home/state/conversationRows';

const SECONDS_BELOW = 1_000_000_000_000;

function pad(value: number): string {
  return String(value).padStart(2, '0');
}

/** Local "YYYY-MM-DD HH:mm" of a time in seconds, milliseconds or as a date text; empty when unreadable. */
export function formatContactTime(value: unknown): string {
  let time: number;
  if (typeof value === 'number') time = value;
  else if (typeof value === 'string' && value.trim() !== '') {
    const trimmed = value.trim();
    time = Number.isFinite(Number(trimmed)) ? Number(trimmed) : Date.parse(trimmed);
  } else return '';
  if (!Number.isFinite(time) || time <= 0) return '';
  const date = new Date(time < SECONDS_BELOW ? time * 1000 : time);
  if (Number.isNaN(date.getTime())) return '';
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

const SOURCE_LINES: Record<string, string> = {
  phone: '对方通过手机号搜索添加',
  email: '对方通过邮箱搜索添加',
  username: '对方通过账号搜索添加',
};

export function receivedSourceLine(searchBy: string | undefined): string {
  return (searchBy && SOURCE_LINES[searchBy]) || '';
}

export interface HistoryView {
  name: string;
  accepted: boolean;
  statusText: string;
  text: string;
}

export function historyView(record: FriendRequestRecord): HistoryView {
  const accepted = record.status === '1';
  const message = record.status === '2' && record.rejectMessage ? record.rejectMessage : '';
  return {
    name: record.fromNickname || record.fromUsername || record.fromUserId,
    accepted,
    statusText: accepted ? '已通过' : '已拒绝',
    text: message || record.wording || formatContactTime(record.handleTime) || '暂无附言',
  };
}

export interface GroupApplicationView {
  heading: string;
  applicant: string;
  text: string;
  kindLabel: string;
}

export function groupApplicationKind(type: string): string {
  const value = type.trim();
  const upper = value.toUpperCase();
  if (value === '2' || upper.includes('INVITE')) return '邀请入群';
  if (upper.includes('NEED_ADMIN_APPROVE') || value === '3') return '邀请入群（需审批）';
  return '申请入群';
}

export function groupApplicationView(application: GroupApplication, groups: readonly Pick<GroupListItem, 'groupId' | 'name'>[]): GroupApplicationView {
  const groupName = application.groupName || groups.find((group) => group.groupId === application.groupID)?.name || application.groupID;
  return {
    heading: `申请加入：${groupName}`,
    applicant: application.fromUserNickName || application.fromUser,
    text: application.requestMsg || '暂无申请说明',
    kindLabel: groupApplicationKind(application.type),
  };
}

export function badgeText(count: number): string {
  return count > 99 ? '99+' : String(count);
}
