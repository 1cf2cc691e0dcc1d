import type { GroupMember, GroupMemberPage, UserProfile } from '../chat-service';

export const MEMBER_PAGE_SIZE = 100;
export const MAX_MEMBER_PAGES = 30;

export interface MemberSource {
  getGroupMemberList(groupID: string, count?: number, cursor?: number | string): Promise<GroupMemberPage>;
  getUserProfiles(userIDs: unknown[]): Promise<UserProfile[]>;
  getLoginUserId(): string;
}

export interface PickerFriend {
  id?: string;
  userId?: string;
  remark?: string;
  avatar?: string;
}

export interface MemberCandidate {
  userId: string;
  name: string;
  avatar: string;
}

/** Up to 30 pages of members, those without nickname or avatar filled from the user profiles. */
export async function loadGroupCallMembers(source: MemberSource, groupId: string): Promise<GroupMember[]> {
  const members: GroupMember[] = [];
  let cursor: number | string = 0;
  for (let page = 0; page < MAX_MEMBER_PAGES; page += 1) {
    const answer = await source.getGroupMemberList(groupId, MEMBER_PAGE_SIZE, cursor);
    members.push(...answer.list);
    if (answer.finished || answer.nextSeq === '' || answer.nextSeq === '0') break;
    cursor = answer.nextSeq;
  }
  const incomplete = members.filter((member) => member.nick === '' || member.avatar === '').map((member) => member.userID);
  if (incomplete.length === 0) return members;
  const profiles = new Map((await source.getUserProfiles(incomplete)).map((profile) => [profile.userID, profile]));
  return members.map((member) => {
    const profile = profiles.get(member.userID);
    return profile ? { ...member, nick: member.nick || profile.nick, avatar: member.avatar || profile.avatar } : member;
  });
}

/** Members the user may choose: not the user, not excluded; named by friend remark, name card, nickname, id. */
export function memberCandidates(members: readonly GroupMember[], input: { selfId: string; excluded: readonly string[]; friends: readonly PickerFriend[]; search: string }): MemberCandidate[] {
  const excluded = new Set(input.excluded);
  const keyword = input.search.trim().toLowerCase();
  const friendOf = (userId: string) => input.friends.find((friend) => (friend.userId || friend.id) === userId);
  return members
    .filter((member) => member.userID !== input.selfId && !excluded.has(member.userID))
    .map((member) => {
      const friend = friendOf(member.userID);
      return { userId: member.userID, name: friend?.remark || member.nameCard || member.nick || member.userID, avatar: member.avatar || friend?.avatar || '' };
    })
    .filter((candidate) => keyword === '' || candidate.name.toLowerCase().includes(keyword));
}
