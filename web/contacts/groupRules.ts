import type { GroupMember, ImService } from '../chat-service';
import type { FriendListItem } from '../home/conversationRows';

export type GroupRole = 'owner' | 'admin' | 'member';

export function resolveGroupRole(role: unknown): GroupRole {
  const text = typeof role === 'string' || typeof role === 'number' ? String(role).trim().toUpperCase() : '';
  if (text.includes('OWNER') || text === '300' || text === '400') return 'owner';
  if (text.includes('ADMIN') || text === '200') return 'admin';
  return 'member';
}

export function isPrivilegedRole(role: unknown): boolean {
  return resolveGroupRole(role) !== 'member';
}

/** Mute times above 10^12 are milliseconds, above 10^9 seconds; other positive values always mute. */
export function isGroupMuteActive(muteTime: unknown, now: number = Date.now()): boolean {
  const value = typeof muteTime === 'number' ? muteTime : Number(muteTime);
  if (!Number.isFinite(value) || value <= 0) return false;
  if (value > 1e12) return value > now;
  if (value > 1e9) return value * 1000 > now;
  return true;
}

export type FriendRemarks = ReadonlyMap<string, string>;

/** Remarks by user id; `withNames` also lets a row without any remark field stand for its name. */
export function friendRemarksOf(friends: readonly Partial<FriendListItem>[], withNames = false): FriendRemarks {
  const remarks = new Map<string, string>();
  for (const friend of friends) {
    const id = (friend.userId ?? friend.id ?? '').trim();
    if (id === '') continue;
    const remark = (friend.remark ?? '').trim();
    if (remark !== '') remarks.set(id, remark);
    else if (withNames && friend.remark === undefined) {
      const name = (friend.name ?? friend.nick ?? '').trim();
      if (name !== '') remarks.set(id, name);
    }
  }
  return remarks;
}

export function groupMemberSearchName(member: Pick<GroupMember, 'userID' | 'nameCard' | 'nick'>, remarks: FriendRemarks): string {
  return remarks.get(member.userID) || member.nameCard.trim() || member.nick.trim();
}

export function groupMemberDisplayName(member: Pick<GroupMember, 'userID' | 'nameCard' | 'nick'>, remarks: FriendRemarks): string {
  return groupMemberSearchName(member, remarks) || member.userID;
}

const collator = new Intl.Collator('zh-Hans-CN', { sensitivity: 'base', numeric: true });
const RANK: Record<GroupRole, number> = { owner: 0, admin: 1, member: 2 };

export function sortGroupMembers(members: readonly GroupMember[], remarks: FriendRemarks): GroupMember[] {
  return [...members].sort(
    (a, b) =>
      RANK[resolveGroupRole(a.role)] - RANK[resolveGroupRole(b.role)] ||
      collator.compare(groupMemberDisplayName(a, remarks), groupMemberDisplayName(b, remarks)) ||
      collator.compare(a.userID, b.userID),
  );
}

export const ROSTER_PAGE_SIZE = 100;
export const ROSTER_MAX_PAGES = 30;

type RosterService = Pick<ImService, 'getGroupMemberList' | 'getUserProfiles'>;

/** Members whose nickname or avatar is empty take them from the user profiles, in one lookup. */
export async function completeMemberProfiles(members: GroupMember[], im: Pick<ImService, 'getUserProfiles'>): Promise<GroupMember[]> {
  const missing = members.filter((member) => member.nick.trim() === '' || member.avatar.trim() === '').map((member) => member.userID);
  if (missing.length === 0) return members;
  const profiles = await im.getUserProfiles(missing);
  return members.map((member) => {
    const profile = profiles.find((entry) => entry.userID === member.userID);
    if (!profile) return member;
    return { ...member, nick: member.nick.trim() || profile.nick, avatar: member.avatar.trim() || profile.avatar };
  });
}

/** The whole member list for the dialogs: pages of 100, at most 30 of them, profiles completed. */
export async function loadGroupRoster(im: RosterService, groupID: string): Promise<GroupMember[]> {
  const members: GroupMember[] = [];
  let cursor: string | number = 0;
  for (let page = 0; page < ROSTER_MAX_PAGES; page += 1) {
    const answer = await im.getGroupMemberList(groupID, ROSTER_PAGE_SIZE, cursor);
    members.push(...answer.list);
    if (answer.finished) break;
    cursor = answer.nextSeq;
  }
  return completeMemberProfiles(members, im);
}

export function memberInitial(name: string, fallback: string): string {
  const first = Array.from(name.trim())[0];
  return first === undefined ? fallback : first.toUpperCase();
}

export function groupIdOfConversation(conversation: { id: string; kind: string } | null | undefined): string {
  if (!conversation || conversation.kind !== 'group') return '';
  return (conversation.id.toUpperCase().startsWith('GROUP') ? conversation.id.slice(5) : conversation.id).trim();
}
