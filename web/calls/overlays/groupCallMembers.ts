import type { GroupMember, RosterSource } from '../../chat-service';

export interface MemberSource extends RosterSource {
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
