import { resolveGroupRole, type GroupMember, type GroupRole } from '../chat-service';
import type { FriendListItem } from '../home/conversationRows';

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

