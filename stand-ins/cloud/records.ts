export type ConversationType = 'C2C' | 'GROUP';

export type ElementType =
  | 'TIMTextElem'
  | 'TIMImageElem'
  | 'TIMSoundElem'
  | 'TIMVideoFileElem'
  | 'TIMFileElem'
  | 'TIMLocationElem'
  | 'TIMFaceElem'
  | 'TIMRelayElem'
  | 'TIMCustomElem'
  | 'TIMGroupTipElem'
  | 'TIMGroupSystemNoticeElem';

export const ELEMENT_TYPES: readonly ElementType[] = [
  'TIMTextElem',
  'TIMImageElem',
  'TIMSoundElem',
  'TIMVideoFileElem',
  'TIMFileElem',
  'TIMLocationElem',
  'TIMFaceElem',
  'TIMRelayElem',
  'TIMCustomElem',
  'TIMGroupTipElem',
  'TIMGroupSystemNoticeElem',
];

export type RemindType = 'AcceptAndNotify' | 'AcceptNotNotify' | 'Discard';
export type MemberRole = 'Owner' | 'Admin' | 'Member';

export interface UserProfile {
  userID: string;
  nick: string;
  avatar: string;
  selfSignature: string;
  gender: string;
  /** The friend-adding rule: "AllowType_Type_AllowAny", "AllowType_Type_NeedConfirm" or "AllowType_Type_DenyAny". */
  allowType?: string;
  /** YYYYMMDD; 0 when unset. */
  birthday?: number;
  location?: string;
}

export interface Account {
  profile: UserProfile;
  /** SHA-256 of the user signatures issued for the account; the signatures themselves are not kept. */
  userSigHashes: string[];
}

export interface GroupMember {
  userID: string;
  role: MemberRole;
  nameCard: string;
  /** When the member's mute ends, in seconds; 0 or absent when not muted. */
  muteUntil?: number;
  joinTime?: number;
}

export type JoinOption = 'FreeAccess' | 'NeedPermission' | 'DisableApply';
export type InviteOption = 'FreeAccess' | 'NeedPermission' | 'DisableInvite';

export interface Group {
  groupID: string;
  name: string;
  avatar: string;
  /** "Public", "Private" (work group), "ChatRoom" (meeting), "AVChatRoom" or "Community". */
  type: string;
  ownerID: string;
  members: GroupMember[];
  notification?: string;
  introduction?: string;
  joinOption?: JoinOption;
  inviteOption?: InviteOption;
  muteAllMembers?: boolean;
  customInfo?: Record<string, string>;
  attributes?: Record<string, string>;
  createTime?: number;
}

/** One direction of a friendship: `userID` is in the list of `ownerID`. */
export interface Friendship {
  ownerID: string;
  userID: string;
  remark: string;
  addTime: number;
}

export interface FriendApplication {
  from: string;
  to: string;
  wording: string;
  source: string;
  /** The remark the applicant gives the peer once accepted. */
  remark: string;
  time: number;
}

export interface BlockEntry {
  ownerID: string;
  userID: string;
}

export interface GroupApplication {
  applicationID: string;
  groupID: string;
  from: string;
  message: string;
  time: number;
}

/** A message as the cloud keeps it, once per conversation. */
export interface StoredMessage {
  ID: string;
  conversationType: ConversationType;
  /** The peer user id for one-to-one messages as addressed by the sender, or the group id. */
  to: string;
  from: string;
  type: ElementType;
  payload: Record<string, unknown>;
  sequence: number;
  random: number;
  clientSequence: number;
  time: number;
  clientTime: number;
  nick: string;
  avatar: string;
  nameCard: string;
  cloudCustomData: string;
  needReadReceipt: boolean;
  atUserList: string[];
  isRevoked: boolean;
  revoker: string;
  revokeReason: string;
  isModified: boolean;
  /** How often the message was changed: the cloud's order of its copies. States saved before it was kept have none: 0. */
  version?: number;
  readBy: string[];
  deletedFor: string[];
}

/** One user's view of one conversation. */
export interface ConversationState {
  ownerID: string;
  conversationID: string;
  unreadCount: number;
  isPinned: boolean;
  messageRemindType: RemindType;
  hidden: boolean;
  clearedThroughSequence: number;
  atInfo: { messageSequence: number; atType: number }[];
}

export interface StoredFile {
  fileID: string;
  fileName: string;
  contentType: string;
  size: number;
}

export interface CloudSnapshot {
  accounts: Account[];
  groups: Group[];
  messages: StoredMessage[];
  conversations: ConversationState[];
  sequences: Record<string, number>;
  files: StoredFile[];
  counter: number;
  friendships: Friendship[];
  friendApplications: FriendApplication[];
  blocks: BlockEntry[];
  groupApplications: GroupApplication[];
}

export function emptySnapshot(): CloudSnapshot {
  return {
    accounts: [],
    groups: [],
    messages: [],
    conversations: [],
    sequences: {},
    files: [],
    counter: 0,
    friendships: [],
    friendApplications: [],
    blocks: [],
    groupApplications: [],
  };
}

/** A message as an SDK client hands it over for sending. */
export interface MessageDraft {
  ID: string;
  conversationType: ConversationType;
  to: string;
  type: ElementType;
  payload: Record<string, unknown>;
  cloudCustomData: string;
  needReadReceipt: boolean;
  atUserList: string[];
  clientTime: number;
  random: number;
  clientSequence: number;
}
