import { resolveGroupIdFromConversationId } from '../conversations/conversation-ids';
import type { GroupMember, GroupMemberPage } from './group-records';
import type { UserProfile } from '../contacts/contact-records';

/** The rules every view reads a group by: its id in a conversation, the roles, the mutes and the whole roster. */

export type GroupRole = 'owner' | 'admin' | 'member';

/** The group id of a group conversation: its id without the leading "GROUP" (any letter case), trimmed; empty for any other kind. */
export function groupIdOfConversation(conversation: { id: string; kind: string } | null | undefined): string {
  if (!conversation || conversation.kind !== 'group') return '';
  return resolveGroupIdFromConversationId(conversation.id) || conversation.id.trim();
}

export function resolveGroupRole(role: unknown): GroupRole {
  const text = typeof role === 'string' || typeof role === 'number' ? String(role).trim().toUpperCase() : '';
  if (text.includes('OWNER') || text === '300' || text === '400') return 'owner';
  if (text.includes('ADMIN') || text === '200') return 'admin';
  return 'member';
}

/** An owner or an administrator. */
export function isPrivilegedRole(role: unknown): boolean {
  return resolveGroupRole(role) !== 'member';
}

/** When a mute given as a time ends: above 10^12 milliseconds, above 10^9 seconds; null for a mute without a known end (or none). */
export function muteEndMs(muteTime: unknown): number | null {
  const value = Number(muteTime);
  if (!Number.isFinite(value) || value <= 0) return null;
  if (value > 1e12) return value;
  if (value > 1e9) return value * 1000;
  return null;
}

/** A mute time counts while its end lies in the future; any other positive value always mutes. */
export function isGroupMuteActive(muteTime: unknown, now: number = Date.now()): boolean {
  const value = Number(muteTime);
  if (!Number.isFinite(value) || value <= 0) return false;
  const endMs = muteEndMs(value);
  return endMs === null || endMs > now;
}

const ROSTER_PAGE_SIZE = 100;
const ROSTER_MAX_PAGES = 30;

export interface RosterSource {
  getGroupMemberList(groupID: string, count?: number, cursor?: number | string): Promise<GroupMemberPage>;
  getUserProfiles(userIDs: unknown[]): Promise<UserProfile[]>;
}

/** Members whose nickname or avatar is empty take them from the user profiles, in one lookup. */
export async function completeMemberProfiles(members: GroupMember[], source: Pick<RosterSource, 'getUserProfiles'>): Promise<GroupMember[]> {
  const missing = members.filter((member) => member.nick.trim() === '' || member.avatar.trim() === '').map((member) => member.userID);
  if (missing.length === 0) return members;
  const profiles = new Map((await source.getUserProfiles(missing)).map((profile) => [profile.userID, profile]));
  return members.map((member) => {
    const profile = profiles.get(member.userID);
    if (!profile) return member;
    return { ...member, nick: member.nick.trim() || profile.nick, avatar: member.avatar.trim() || profile.avatar };
  });
}

/**
 * The whole member list: pages of 100, at most 30 of them, profiles completed.
 * A page without a next position ends the list even when it does not say so, or the first page would be read again.
 */
export async function loadGroupRoster(source: RosterSource, groupID: string): Promise<GroupMember[]> {
  const members: GroupMember[] = [];
  let cursor: string | number = 0;
  for (let page = 0; page < ROSTER_MAX_PAGES; page += 1) {
    const answer = await source.getGroupMemberList(groupID, ROSTER_PAGE_SIZE, cursor);
    members.push(...answer.list);
    if (answer.finished || answer.nextSeq === '' || answer.nextSeq === '0') break;
    cursor = answer.nextSeq;
  }
  return completeMemberProfiles(members, source);
}
