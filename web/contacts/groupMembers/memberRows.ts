import type { GroupMember } from '../../chat-service';
import type { FriendListItem } from '../../home/state/conversationRows';
import { groupMemberDisplayName, type FriendRemarks } from './groupRules';

/** One selectable row of the member dialogs. */
export interface MemberPickRow {
  userID: string;
  name: string;
  avatar: string;
}

export function memberRow(member: GroupMember, remarks: FriendRemarks): MemberPickRow {
  return { userID: member.userID, name: groupMemberDisplayName(member, remarks), avatar: member.avatar };
}

export function friendInviteRow(friend: Partial<FriendListItem>): MemberPickRow | null {
  const userID = (friend.userId ?? friend.id ?? '').trim();
  if (userID === '') return null;
  const name = [friend.remark, friend.nick].map((value) => (value ?? '').trim()).find((value) => value !== '') ?? userID;
  return { userID, name, avatar: friend.avatar ?? '' };
}

export function matchesTerm(name: string, term: string): boolean {
  return name.toLowerCase().includes(term.trim().toLowerCase());
}

/** A cloud hit completed from the loaded roster where the hit leaves a field empty. */
export function mergeMemberHit(hit: GroupMember, known: GroupMember | undefined): GroupMember {
  if (!known) return hit;
  return {
    ...hit,
    role: hit.role || known.role,
    nameCard: hit.nameCard || known.nameCard,
    nick: hit.nick || known.nick,
    avatar: hit.avatar || known.avatar,
    muteTime: hit.muteTime || known.muteTime,
  };
}
