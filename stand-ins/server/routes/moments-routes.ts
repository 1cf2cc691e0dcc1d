import { bodyRecord, bodyText, queryText, type RequestContext } from '../http/context.js';
import { ok } from '../http/envelope.js';
import { envelopeReply, RouteRefusal } from '../http/reply.js';
import type { UserRecord } from '../state/records.js';
import {
  nextSocialId,
  socialRegistryOf,
  type MomentCommentEntry,
  type MomentEntry,
  type MomentMediaEntry,
  type MomentNoticeEntry,
  type SocialRegistry,
} from '../state/social-registry.js';
import type { StandInWorld } from '../world.js';
import type { Route } from './route.js';
import { uploadUrl } from './user-routes.js';

const MAX_CONTENT = 1000;
const MAX_COMMENT = 500;
const MAX_PAGE_SIZE = 100;
const TOP_UNREAD_USERS = 3;

function signedInUser(context: RequestContext): UserRecord {
  if (!context.user) throw new RouteRefusal('未登录', 401, 401);
  return context.user;
}

function areFriends(world: StandInWorld, a: UserRecord, b: UserRecord): boolean {
  return world.cloud.contacts.isFriend(a.imUserId, b.imUserId) && world.cloud.contacts.isFriend(b.imUserId, a.imUserId);
}

function canSee(world: StandInWorld, viewer: UserRecord, moment: MomentEntry): boolean {
  if (moment.userId === viewer.userId) return true;
  const author = world.userById(moment.userId);
  if (!author || !areFriends(world, viewer, author)) return false;
  if (moment.visibleRule === '1') return moment.targetUserIds.includes(viewer.userId);
  if (moment.visibleRule === '2') return !moment.targetUserIds.includes(viewer.userId);
  return true;
}

/** The last path segment before an optional suffix ("/app/moments/{id}/like" gives the id). */
function idFromPath(context: RequestContext, prefix: string, suffix = ''): string {
  const rest = context.pathname.slice(prefix.length + 1, suffix === '' ? undefined : -suffix.length);
  return decodeURIComponent(rest).trim();
}

/** An exact integer id as its digits: the client sends them as numbers, the server reads long ones as texts. */
function integerId(value: unknown): string {
  const text = typeof value === 'string' || typeof value === 'number' ? String(value).trim() : '';
  return /^\d{1,19}$/.test(text) ? text : '';
}

function pageArgs(context: RequestContext): { pageNum: number; pageSize: number } {
  const pageNum = Math.max(1, Number.parseInt(queryText(context, 'pageNum'), 10) || 1);
  const pageSize = Math.min(MAX_PAGE_SIZE, Math.max(1, Number.parseInt(queryText(context, 'pageSize'), 10) || 20));
  return { pageNum, pageSize };
}

function visibleMoment(world: StandInWorld, user: UserRecord, id: string): MomentEntry {
  const moment = socialRegistryOf(world.state).moments.find((entry) => entry.id === id);
  if (!moment || !canSee(world, user, moment)) throw new RouteRefusal('动态不存在或已删除');
  return moment;
}

function userView(world: StandInWorld, userId: number) {
  const user = world.userById(userId);
  return { userId: user?.imUserId ?? String(userId), name: user?.nickname ?? '', avatarUrl: user ? uploadUrl(world, user.avatar) || user.avatar : '' };
}

function commentView(world: StandInWorld, comment: MomentCommentEntry) {
  const author = userView(world, comment.userId);
  const replied = comment.replyUserId === null ? null : userView(world, comment.replyUserId);
  return {
    id: comment.id,
    momentsId: comment.momentsId,
    userId: author.userId,
    name: author.name,
    avatarUrl: author.avatarUrl,
    replyUserId: replied?.userId ?? '',
    replyName: replied?.name ?? '',
    replyCommentId: comment.replyCommentId,
    content: comment.content,
    createTime: comment.createTime,
  };
}

function mediaView(world: StandInWorld, moment: MomentEntry) {
  return moment.media.map((entry, index) => ({
    mediaKind: moment.mediaKind,
    url: uploadUrl(world, entry.ossId),
    coverUrl: entry.coverOssId ? uploadUrl(world, entry.coverOssId) : '',
    sort: index + 1,
  }));
}

/** What the viewer may read of a moment: comments and likes of people the viewer is not friends with stay hidden. */
function momentView(world: StandInWorld, viewer: UserRecord, moment: MomentEntry) {
  const author = userView(world, moment.userId);
  const visibleTo = (userId: number) => {
    const other = world.userById(userId);
    return userId === viewer.userId || userId === moment.userId || (other !== undefined && areFriends(world, viewer, other));
  };
  return {
    id: moment.id,
    userId: author.userId,
    userName: author.name,
    userAvatarUrl: author.avatarUrl,
    momentsType: moment.momentsType,
    content: moment.content,
    mediaKind: moment.mediaKind,
    mediaCount: moment.media.length,
    createTime: new Date(moment.createTime).toISOString(),
    likeStatus: moment.likes.includes(viewer.userId) ? 1 : 0,
    media: mediaView(world, moment),
    likes: moment.likes.filter(visibleTo).map((userId) => userView(world, userId)),
    comments: moment.comments.filter((comment) => visibleTo(comment.userId)).map((comment) => commentView(world, comment)),
  };
}

function readMedia(world: StandInWorld, user: UserRecord, mediaKind: string, raw: unknown): MomentMediaEntry[] {
  const list = Array.isArray(raw) ? raw : [];
  const owned = (ossId: string) => world.state.uploads.some((upload) => upload.ossId === ossId && upload.userId === user.userId);
  const media = list.map((entry): MomentMediaEntry => {
    const record = typeof entry === 'object' && entry !== null ? (entry as Record<string, unknown>) : {};
    const ossId = integerId(record['ossId']);
    if (ossId === '' || !owned(ossId)) throw new RouteRefusal('媒体文件不存在');
    if (mediaKind !== '2') return { ossId };
    const coverOssId = integerId(record['coverOssId']);
    if (record['coverOssId'] !== undefined && (coverOssId === '' || !owned(coverOssId))) throw new RouteRefusal('视频封面不存在');
    const duration = Math.max(1, Math.trunc(Number(record['duration']) || 1));
    return coverOssId === '' ? { ossId, duration } : { ossId, duration, coverOssId };
  });
  if (mediaKind === '1' && (media.length === 0 || media.length > 9)) throw new RouteRefusal('图片数量不正确');
  if (mediaKind === '2' && media.length !== 1) throw new RouteRefusal('只能发布一个视频');
  if (mediaKind === '0' && media.length > 0) throw new RouteRefusal('媒体类型不正确');
  return media;
}

function readTargets(world: StandInWorld, user: UserRecord, rule: string, raw: unknown): number[] {
  if (rule === '0') return [];
  const ids = (Array.isArray(raw) ? raw : []).map(integerId);
  if (ids.length === 0) throw new RouteRefusal('请选择好友');
  return ids.map((id) => {
    const target = world.state.users.find((candidate) => candidate.imUserId === id);
    if (!target || !areFriends(world, user, target)) throw new RouteRefusal('所选用户不是你的好友');
    return target.userId;
  });
}

function publish(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const body = bodyRecord(context);
  const content = bodyText(context, 'content');
  const rule = bodyText(context, 'visibleRule') || '0';
  const mediaKind = bodyText(context, 'mediaKind') || '0';
  if (!['0', '1', '2'].includes(rule)) throw new RouteRefusal('可见范围不正确');
  if (!['0', '1', '2'].includes(mediaKind)) throw new RouteRefusal('媒体类型不正确');
  if ([...content].length > MAX_CONTENT) throw new RouteRefusal('内容过长');
  const media = readMedia(world, user, mediaKind, body['media']);
  if (content === '' && media.length === 0) throw new RouteRefusal('动态内容不能为空');
  const registry = socialRegistryOf(world.state);
  const moment: MomentEntry = {
    id: nextSocialId(registry),
    userId: user.userId,
    momentsType: bodyText(context, 'momentsType') || 'TEXT',
    content,
    visibleRule: rule as MomentEntry['visibleRule'],
    mediaKind: mediaKind as MomentEntry['mediaKind'],
    media,
    targetUserIds: readTargets(world, user, rule, body['targetUserIds']),
    createTime: world.now(),
    likes: [],
    comments: [],
  };
  registry.moments.unshift(moment);
  world.changed();
  return envelopeReply(ok(moment.id, '发布成功'));
}

function feed(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const { pageNum, pageSize } = pageArgs(context);
  const registry = socialRegistryOf(world.state);
  const visible = registry.moments.filter((moment) => canSee(world, user, moment));
  if (pageNum === 1) {
    registry.feedSeenAt[String(user.userId)] = world.now();
    world.changed();
  }
  const rows = visible.slice((pageNum - 1) * pageSize, pageNum * pageSize).map((moment) => momentView(world, user, moment));
  return envelopeReply(ok({ rows, total: visible.length }));
}

function detail(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  return envelopeReply(ok(momentView(world, user, visibleMoment(world, user, idFromPath(context, '/app/moments')))));
}

function addNotice(registry: SocialRegistry, world: StandInWorld, notice: Omit<MomentNoticeEntry, 'id' | 'readFlag' | 'createTime'>): void {
  if (notice.toUserId === notice.fromUserId) return;
  registry.notices.unshift({ ...notice, id: nextSocialId(registry), readFlag: '0', createTime: world.now() });
}

function like(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const moment = visibleMoment(world, user, idFromPath(context, '/app/moments', '/like'));
  if (!moment.likes.includes(user.userId)) {
    moment.likes.push(user.userId);
    addNotice(socialRegistryOf(world.state), world, { toUserId: moment.userId, fromUserId: user.userId, momentsId: moment.id, noticeType: 'LIKE', commentId: '', commentContent: '' });
    world.changed();
  }
  return envelopeReply(ok());
}

function unlike(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const moment = visibleMoment(world, user, idFromPath(context, '/app/moments', '/unlike'));
  moment.likes = moment.likes.filter((userId) => userId !== user.userId);
  world.changed();
  return envelopeReply(ok());
}

function comment(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const moment = visibleMoment(world, user, idFromPath(context, '/app/moments', '/comment'));
  const content = bodyText(context, 'content');
  if (content === '') throw new RouteRefusal('评论内容不能为空');
  if ([...content].length > MAX_COMMENT) throw new RouteRefusal('评论过长');
  const replyCommentId = bodyText(context, 'replyCommentId');
  const replied = replyCommentId === '' ? null : moment.comments.find((entry) => entry.id === replyCommentId);
  if (replied === undefined) throw new RouteRefusal('回复的评论不存在');
  const registry = socialRegistryOf(world.state);
  const entry: MomentCommentEntry = {
    id: nextSocialId(registry),
    momentsId: moment.id,
    userId: user.userId,
    replyUserId: replied?.userId ?? null,
    replyCommentId,
    content,
    createTime: world.now(),
  };
  moment.comments.push(entry);
  addNotice(registry, world, { toUserId: moment.userId, fromUserId: user.userId, momentsId: moment.id, noticeType: 'COMMENT', commentId: entry.id, commentContent: content });
  if (replied && replied.userId !== moment.userId) {
    addNotice(registry, world, { toUserId: replied.userId, fromUserId: user.userId, momentsId: moment.id, noticeType: 'REPLY', commentId: entry.id, commentContent: content });
  }
  world.changed();
  return envelopeReply(ok(commentView(world, entry), '评论成功'));
}

function deleteComment(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const id = idFromPath(context, '/app/moments/comment');
  const registry = socialRegistryOf(world.state);
  const moment = registry.moments.find((entry) => entry.comments.some((candidate) => candidate.id === id));
  const target = moment?.comments.find((candidate) => candidate.id === id);
  if (!moment || !target) throw new RouteRefusal('评论不存在或已删除');
  if (target.userId !== user.userId) throw new RouteRefusal('只能删除自己的评论', 403);
  moment.comments = moment.comments.filter((candidate) => candidate.id !== id);
  registry.notices = registry.notices.filter((notice) => notice.commentId !== id);
  world.changed();
  return envelopeReply(ok());
}

function deleteMoment(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const registry = socialRegistryOf(world.state);
  const moment = visibleMoment(world, user, idFromPath(context, '/app/moments'));
  if (moment.userId !== user.userId) throw new RouteRefusal('只能删除自己的动态', 403);
  registry.moments = registry.moments.filter((entry) => entry.id !== moment.id);
  world.changed();
  return envelopeReply(ok());
}

function unreadSummary(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const registry = socialRegistryOf(world.state);
  const seenAt = registry.feedSeenAt[String(user.userId)] ?? 0;
  const authors: number[] = [];
  for (const moment of registry.moments) {
    if (moment.userId === user.userId || moment.createTime <= seenAt || !canSee(world, user, moment)) continue;
    if (!authors.includes(moment.userId)) authors.push(moment.userId);
  }
  const unreadNoticeCount = registry.notices.filter((notice) => notice.toUserId === user.userId && notice.readFlag !== '1').length;
  return envelopeReply(
    ok({ unreadMomentsUserCount: authors.length, unreadNoticeCount, topUnreadUsers: authors.slice(0, TOP_UNREAD_USERS).map((userId) => userView(world, userId)) }),
  );
}

function noticeView(world: StandInWorld, notice: MomentNoticeEntry) {
  const from = userView(world, notice.fromUserId);
  const moment = socialRegistryOf(world.state).moments.find((entry) => entry.id === notice.momentsId);
  const first = moment?.media[0];
  const thumbOssId = first ? (first.coverOssId ?? (moment?.mediaKind === '1' ? first.ossId : '')) : '';
  return {
    id: notice.id,
    fromUserId: from.userId,
    fromName: from.name,
    fromAvatarUrl: from.avatarUrl,
    momentsId: notice.momentsId,
    noticeType: notice.noticeType,
    commentId: notice.commentId,
    commentContent: notice.commentContent,
    readFlag: notice.readFlag,
    momentsThumbUrl: thumbOssId === '' ? '' : uploadUrl(world, thumbOssId),
    createTime: notice.createTime,
  };
}

function notices(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const { pageNum, pageSize } = pageArgs(context);
  const mine = socialRegistryOf(world.state).notices.filter((notice) => notice.toUserId === user.userId);
  const rows = mine.slice((pageNum - 1) * pageSize, pageNum * pageSize).map((notice) => noticeView(world, notice));
  return envelopeReply(ok({ rows, total: mine.length }));
}

function markNoticeRead(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const id = idFromPath(context, '/app/moments/notice', '/read');
  const notice = socialRegistryOf(world.state).notices.find((entry) => entry.id === id && entry.toUserId === user.userId);
  if (!notice) throw new RouteRefusal('通知不存在');
  notice.readFlag = '1';
  world.changed();
  return envelopeReply(ok());
}

const SEGMENT = '[^/]+';

export const momentsRoutes: readonly Route[] = [
  { method: 'GET', path: '/app/moments/unreadSummary', access: 'user', handle: unreadSummary },
  { method: 'GET', path: '/app/moments/page', access: 'user', handle: feed },
  { method: 'GET', path: '/app/moments/notice/page', access: 'user', handle: notices },
  { method: 'POST', path: '/app/moments', access: 'user', handle: publish },
  { method: 'POST', path: '', pattern: new RegExp(`^/app/moments/notice/${SEGMENT}/read$`), access: 'user', handle: markNoticeRead },
  { method: 'POST', path: '', pattern: new RegExp(`^/app/moments/${SEGMENT}/like$`), access: 'user', handle: like },
  { method: 'POST', path: '', pattern: new RegExp(`^/app/moments/${SEGMENT}/unlike$`), access: 'user', handle: unlike },
  { method: 'POST', path: '', pattern: new RegExp(`^/app/moments/${SEGMENT}/comment$`), access: 'user', handle: comment },
  { method: 'DELETE', path: '', pattern: new RegExp(`^/app/moments/comment/${SEGMENT}$`), access: 'user', handle: deleteComment },
  { method: 'GET', path: '', pattern: new RegExp(`^/app/moments/(?!page$|unreadSummary$|setting$)${SEGMENT}$`), access: 'user', handle: detail },
  { method: 'DELETE', path: '', pattern: new RegExp(`^/app/moments/(?!comment$)${SEGMENT}$`), access: 'user', handle: deleteMoment },
];
