import type { GroupMember, GroupProfile } from '../../chat-service';
import { isGroupMuteActive, resolveGroupRole } from '../../chat-service';

/** Ten years, the "long-term" mute of the management dialog. */
export const LONG_MUTE_SECONDS = 315_360_000;

export interface GroupOption {
  value: string;
  label: string;
  explanation: string;
}

export const JOIN_OPTIONS: readonly GroupOption[] = [
  { value: 'DisableApply', label: '禁止加群', explanation: '外部用户无法申请加入该群' },
  { value: 'FreeAccess', label: '自动审批', explanation: '申请加入后自动通过' },
  { value: 'NeedPermission', label: '管理员审批', explanation: '申请加入后需群主或管理员审批' },
];

export const INVITE_OPTIONS: readonly GroupOption[] = [
  { value: 'DisableInvite', label: '禁止邀请', explanation: '成员不能邀请他人入群' },
  { value: 'FreeAccess', label: '邀请直接通过', explanation: '成员邀请后直接入群' },
  { value: 'NeedPermission', label: '邀请需审批', explanation: '成员邀请后需审批' },
];

export function joinOptionLabel(value: string): string {
  const text = value.trim();
  if (text === 'DisableApply') return '禁止加群';
  if (text === 'NeedPermission') return '管理员审批';
  return '自动审批';
}

export function inviteOptionLabel(value: string): string {
  const text = value.trim();
  if (text === 'DisableInvite') return '禁止邀请';
  if (text === 'NeedPermission') return '邀请需审批';
  return '邀请直接通过';
}

/** Which cards the signed-in user sees for this group, by role and group type. */
export interface GroupManageCards {
  owner: boolean;
  privileged: boolean;
  workGroup: boolean;
  muteAll: boolean;
  inviteOption: boolean;
  joinOption: boolean;
  ownerSwitches: boolean;
  memberMute: boolean;
  admins: boolean;
}

export function groupManageCards(profile: GroupProfile | null): GroupManageCards {
  const role = resolveGroupRole(profile?.role);
  const owner = profile !== null && role === 'owner';
  const privileged = profile !== null && role !== 'member';
  const type = (profile?.groupType ?? '').trim();
  return {
    owner,
    privileged,
    workGroup: type === 'Private',
    muteAll: privileged && !['Private', 'ChatRoom', 'Meeting', 'AVChatRoom'].includes(type),
    inviteOption: privileged && type !== 'AVChatRoom',
    joinOption: privileged,
    ownerSwitches: owner,
    memberMute: privileged,
    admins: owner && type !== 'Private' && type !== 'AVChatRoom',
  };
}

export function isOrdinaryMember(member: Pick<GroupMember, 'role'>): boolean {
  return resolveGroupRole(member.role) === 'member';
}

export function mutedMembers(roster: readonly GroupMember[], now: number): GroupMember[] {
  return roster.filter((member) => isGroupMuteActive(member.muteTime, now));
}

export function administrators(roster: readonly GroupMember[]): GroupMember[] {
  return roster.filter((member) => resolveGroupRole(member.role) === 'admin');
}

export function muteCandidates(roster: readonly GroupMember[], now: number): GroupMember[] {
  return roster.filter((member) => isOrdinaryMember(member) && !isGroupMuteActive(member.muteTime, now));
}

export function adminCandidates(roster: readonly GroupMember[]): GroupMember[] {
  return roster.filter(isOrdinaryMember);
}
