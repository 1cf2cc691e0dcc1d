import { plainObject, readFlag, readInteger, readNullableNumber, readText, readTime, recordList, type PlainRecord } from '../../shell/config/recordReading';

export interface MomentUser {
  userId: string;
  name: string;
  avatarUrl: string;
}

export interface MomentMedia {
  mediaKind: string;
  url: string;
  coverUrl: string;
  sort: number;
}

export interface MomentComment {
  id: string;
  momentsId: string;
  userId: string;
  name: string;
  avatarUrl: string;
  replyUserId: string;
  replyName: string;
  replyCommentId: string;
  content: string;
  createTimeMs: number;
}

export interface MomentItem {
  id: string;
  userId: string;
  userName: string;
  userAvatarUrl: string;
  momentsType: string;
  content: string;
  mediaKind: string;
  mediaCount: number;
  latitude: number | null;
  longitude: number | null;
  locationName: string;
  createTimeMs: number;
  likeStatus: boolean;
  media: MomentMedia[];
  likes: MomentUser[];
  comments: MomentComment[];
}

export interface MomentNotice {
  id: string;
  fromUserId: string;
  fromName: string;
  fromAvatarUrl: string;
  momentsId: string;
  noticeType: string;
  commentId: string;
  commentContent: string;
  readFlag: string;
  momentsThumbUrl: string;
  createTimeMs: number;
}

export interface MomentsUnreadSummary {
  unreadMomentsUserCount: number;
  unreadNoticeCount: number;
  topUnreadUsers: MomentUser[];
}

export interface MomentFeedPage {
  items: MomentItem[];
  total: number;
}

export interface MomentNoticePage {
  items: MomentNotice[];
  total: number;
}

export type MomentVisibleRule = '0' | '1' | '2';
export type MomentMediaKind = '0' | '1' | '2';

export function zeroMomentsSummary(): MomentsUnreadSummary {
  return { unreadMomentsUserCount: 0, unreadNoticeCount: 0, topUnreadUsers: [] };
}

export function normalizeMomentUser(record: PlainRecord): MomentUser {
  return { userId: readText(record['userId']), name: readText(record['name']), avatarUrl: readText(record['avatarUrl']) };
}

export function normalizeMomentMedia(record: PlainRecord): MomentMedia {
  return { mediaKind: readText(record['mediaKind']), url: readText(record['url']), coverUrl: readText(record['coverUrl']), sort: readInteger(record['sort']) };
}

export function normalizeMomentComment(record: PlainRecord): MomentComment {
  return {
    id: readText(record['id']),
    momentsId: readText(record['momentsId']),
    userId: readText(record['userId']),
    name: readText(record['name']),
    avatarUrl: readText(record['avatarUrl']),
    replyUserId: readText(record['replyUserId']),
    replyName: readText(record['replyName']),
    replyCommentId: readText(record['replyCommentId']),
    content: readText(record['content']),
    createTimeMs: readTime(record['createTime']),
  };
}

export function normalizeMomentItem(record: PlainRecord): MomentItem {
  return {
    id: readText(record['id']),
    userId: readText(record['userId']),
    userName: readText(record['userName']),
    userAvatarUrl: readText(record['userAvatarUrl']),
    momentsType: readText(record['momentsType']),
    content: readText(record['content']),
    mediaKind: readText(record['mediaKind']),
    mediaCount: readInteger(record['mediaCount']),
    latitude: readNullableNumber(record['latitude']),
    longitude: readNullableNumber(record['longitude']),
    locationName: readText(record['locationName']),
    createTimeMs: readTime(record['createTime']),
    likeStatus: readFlag(record['likeStatus']),
    media: recordList(record['media'], normalizeMomentMedia),
    likes: recordList(record['likes'], normalizeMomentUser),
    comments: recordList(record['comments'], normalizeMomentComment),
  };
}

export function normalizeMomentNotice(record: PlainRecord): MomentNotice {
  return {
    id: readText(record['id']),
    fromUserId: readText(record['fromUserId']),
    fromName: readText(record['fromName']),
    fromAvatarUrl: readText(record['fromAvatarUrl']),
    momentsId: readText(record['momentsId']),
    noticeType: readText(record['noticeType']),
    commentId: readText(record['commentId']),
    commentContent: readText(record['commentContent']),
    readFlag: readText(record['readFlag']),
    momentsThumbUrl: readText(record['momentsThumbUrl']),
    createTimeMs: readTime(record['createTime']),
  };
}

export function normalizeMomentsSummary(value: unknown): MomentsUnreadSummary {
  const record = plainObject(value) ?? {};
  return {
    unreadMomentsUserCount: readInteger(record['unreadMomentsUserCount']),
    unreadNoticeCount: readInteger(record['unreadNoticeCount']),
    topUnreadUsers: recordList(record['topUnreadUsers'], normalizeMomentUser),
  };
}

export function momentsTypeOf(mediaKind: string, content: string): string {
  const empty = content === '';
  if (mediaKind === '0') return 'TEXT';
  if (mediaKind === '1') return empty ? 'IMAGE' : 'TEXT_IMAGE';
  return empty ? 'VIDEO' : 'TEXT_VIDEO';
}
