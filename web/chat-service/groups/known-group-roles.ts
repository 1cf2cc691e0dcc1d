import { readGroupOwners } from './group-records';
import { toTrimmedText } from '../pickers/pickers';
import type { ReaderContext } from '../pickers/sender';

/** The group owners and member roles this client has seen in the SDK's answers. */
export interface KnownGroupRoles {
  readonly owners: Map<string, string>;
  readonly roles: Map<string, Map<string, string>>;
  /** Counts the changes to what is known, so that what was read from it can tell it is stale. */
  changes: number;
}

export function noKnownGroupRoles(): KnownGroupRoles {
  return { owners: new Map(), roles: new Map(), changes: 0 };
}

export function noteGroupOwners(known: KnownGroupRoles, records: unknown): void {
  for (const [groupID, ownerID] of readGroupOwners(records)) {
    if (known.owners.get(groupID) === ownerID) continue;
    known.owners.set(groupID, ownerID);
    known.changes += 1;
  }
}

export function noteGroupMembers(known: KnownGroupRoles, groupID: string, members: readonly { userID: string; role: string }[]): void {
  const id = toTrimmedText(groupID);
  if (id === '') return;
  const roles = known.roles.get(id) ?? new Map<string, string>();
  for (const member of members) {
    if (member.userID === '' || member.role === '' || roles.get(member.userID) === member.role) continue;
    roles.set(member.userID, member.role);
    known.changes += 1;
  }
  known.roles.set(id, roles);
}

/** Who is reading, with what is known of the groups' owners and roles. */
export function readerOf(known: KnownGroupRoles, loginUserId: string): ReaderContext {
  return {
    loginUserId,
    groupOwnerOf: (groupID) => known.owners.get(groupID) ?? '',
    groupRoleOf: (groupID, userID) => known.roles.get(groupID)?.get(userID) ?? '',
  };
}
