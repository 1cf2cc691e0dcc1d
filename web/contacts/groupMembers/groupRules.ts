import { resolveGroupRole, type GroupMember, type GroupRole } from '../../chat-service';
import type { FriendListItem } from '../../home/state/conversationRows';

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

/** A member with its rank and display name, worked out once for all the comparisons of a sort. */
interface KeyedMember {
  member: GroupMember;
  rank: number;
  name: string;
}

function keyedMember(member: GroupMember, remarks: FriendRemarks): KeyedMember {
  return { member, rank: RANK[resolveGroupRole(member.role)], name: groupMemberDisplayName(member, remarks) };
}

function compareKeyed(a: KeyedMember, b: KeyedMember): number {
  return a.rank - b.rank || collator.compare(a.name, b.name) || collator.compare(a.member.userID, b.member.userID);
}

function sortedKeyed(members: readonly GroupMember[], remarks: FriendRemarks): KeyedMember[] {
  return members.map((member) => keyedMember(member, remarks)).sort(compareKeyed);
}

export function sortGroupMembers(members: readonly GroupMember[], remarks: FriendRemarks): GroupMember[] {
  return sortedKeyed(members, remarks).map((entry) => entry.member);
}

/**
 * Merges sorted members that came later into a sorted list, as a stable sort of the two lists one
 * after the other would order them: each goes after every earlier member it ties with.
 */
function mergeLater(sorted: readonly KeyedMember[], later: readonly KeyedMember[]): KeyedMember[] {
  const merged: KeyedMember[] = [];
  let taken = 0;
  for (const entry of later) {
    let low = taken;
    let high = sorted.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (compareKeyed(sorted[middle]!, entry) <= 0) low = middle + 1;
      else high = middle;
    }
    for (; taken < low; taken += 1) merged.push(sorted[taken]!);
    merged.push(entry);
  }
  for (; taken < sorted.length; taken += 1) merged.push(sorted[taken]!);
  return merged;
}

/**
 * Sorts successive versions of one member list as `sortGroupMembers` does. When a version only
 * adds members after those of the version before (a further page), with the same remarks, only
 * the added members are sorted and then merged in: a collator comparison is dear, and a roster
 * sorted whole at every page costs more with every page.
 */
export function groupMemberSorter(): (members: readonly GroupMember[], remarks: FriendRemarks) => GroupMember[] {
  let lastMembers: readonly GroupMember[] = [];
  let lastRemarks: FriendRemarks | null = null;
  let lastSorted: KeyedMember[] = [];
  return (members, remarks) => {
    const grown = remarks === lastRemarks && members.length >= lastMembers.length && lastMembers.every((member, index) => members[index] === member);
    lastSorted = grown ? mergeLater(lastSorted, sortedKeyed(members.slice(lastMembers.length), remarks)) : sortedKeyed(members, remarks);
    lastMembers = members;
    lastRemarks = remarks;
    return lastSorted.map((entry) => entry.member);
  };
}

