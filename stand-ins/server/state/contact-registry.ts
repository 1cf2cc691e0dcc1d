/** One friend request the client reported after the chat request went out. */
export interface FriendRequestEntry {
  id: number;
  fromUserId: number;
  toUserId: number;
  wording: string;
  remark: string;
  searchBy: string;
  searchValue: string;
  /** "0" pending, "1" accepted, "2" rejected. */
  status: '0' | '1' | '2';
  rejectMessage: string;
  source: string;
  createdAt: number;
  handledAt: number;
}

export interface FriendNoteEntry {
  ownerId: number;
  friendId: number;
  remark: string;
  blocked: boolean;
  deleted: boolean;
  source: string;
}

export interface RegisteredGroup {
  groupNo: string;
  imGroupId: string;
  groupType: string;
  groupName: string;
  introduction: string;
  faceUrl: string;
  faceOssId: string;
  /** The owner as last seen in the cloud; dissolving a group that the cloud no longer has checks it. */
  ownerUserId: number;
  dissolved: boolean;
}

export interface ContactRegistry {
  nextRequestId: number;
  friendRequests: FriendRequestEntry[];
  friendNotes: FriendNoteEntry[];
  nextGroupNo: number;
  groups: RegisteredGroup[];
}

export const FIRST_GROUP_NO = 100001;

/** The business side's record of friends and groups; state files written before it existed lack it. */
export function contactRegistryOf(state: { contacts?: ContactRegistry }): ContactRegistry {
  state.contacts ??= { nextRequestId: 1, friendRequests: [], friendNotes: [], nextGroupNo: FIRST_GROUP_NO, groups: [] };
  return state.contacts;
}
