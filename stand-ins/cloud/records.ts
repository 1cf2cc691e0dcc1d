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
}

export interface Group {
  groupID: string;
  name: string;
  avatar: string;
  type: string;
  ownerID: string;
  members: GroupMember[];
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
}

export function emptySnapshot(): CloudSnapshot {
  return { accounts: [], groups: [], messages: [], conversations: [], sequences: {}, files: [], counter: 0 };
}
