export interface MomentMediaEntry {
  ossId: string;
  duration?: number;
  coverOssId?: string;
}

export interface MomentCommentEntry {
  id: string;
  momentsId: string;
  userId: number;
  replyUserId: number | null;
  replyCommentId: string;
  content: string;
  createTime: number;
}

export interface MomentEntry {
  id: string;
  userId: number;
  momentsType: string;
  content: string;
  /** "0" all friends, "1" only the targets, "2" all friends but the targets. */
  visibleRule: '0' | '1' | '2';
  mediaKind: '0' | '1' | '2';
  media: MomentMediaEntry[];
  targetUserIds: number[];
  createTime: number;
  /** User ids in the order they liked. */
  likes: number[];
  comments: MomentCommentEntry[];
}

export interface MomentNoticeEntry {
  id: string;
  toUserId: number;
  fromUserId: number;
  momentsId: string;
  noticeType: 'LIKE' | 'COMMENT' | 'REPLY';
  commentId: string;
  commentContent: string;
  readFlag: '0' | '1';
  createTime: number;
}

export interface FavoriteEntry {
  id: string;
  ownerUserId: number;
  conversationId: string;
  msgKey: string;
  elemType: number;
  fromUserId: string;
  fromName: string;
  fromAvatar: string;
  msgTime: number;
  summary: string;
  textContent: string;
  locationDesc: string;
  latitude: number | null;
  longitude: number | null;
  fileName: string;
  fileSize: number | null;
  duration: number | null;
  originMediaUrl: string;
  originCoverUrl: string;
  mediaUrl: string;
  coverUrl: string;
  /** "0" transferring, "1" transferred, "2" failed; empty for kinds without media. */
  transferStatus: string;
  transferFailReason: string;
  createTime: number;
}

export interface SocialRegistry {
  /** Ids are long decimal texts, as the backend's 64-bit ids. */
  nextId: number;
  moments: MomentEntry[];
  notices: MomentNoticeEntry[];
  /** When each user last opened the first page of the feed. */
  feedSeenAt: Record<string, number>;
  favorites: FavoriteEntry[];
}

/** Ids above 2^53, so that clients that read them as numbers lose digits and show it. */
const FIRST_ID = 1_000_000;
const ID_PREFIX = '9007199254';

/** Moments, notices and favorites of the business side; state files written before them lack them. */
export function socialRegistryOf(state: { social?: SocialRegistry }): SocialRegistry {
  state.social ??= { nextId: FIRST_ID, moments: [], notices: [], feedSeenAt: {}, favorites: [] };
  return state.social;
}

export function nextSocialId(registry: SocialRegistry): string {
  registry.nextId += 1;
  return `${ID_PREFIX}${String(registry.nextId).padStart(9, '0')}`;
}
