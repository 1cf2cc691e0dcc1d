// The fields of the main window's list rows that the contact views read. The rows carry more;
// these are the parts these views rely on.

export interface FriendRowFields {
  userId?: string;
  id?: string;
  remark?: string;
  nick?: string;
  name?: string;
  avatar?: string;
  signature?: string;
  statusText?: string;
}

export interface GroupRowFields {
  groupId: string;
  name: string;
}

export interface ConversationRowFields {
  id: string;
  kind: string;
  userId?: string;
  title?: string;
  avatar?: string;
  members?: number;
}

export function friendRowUserId(row: FriendRowFields): string {
  return (row.userId ?? row.id ?? '').trim();
}
