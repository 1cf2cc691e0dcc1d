import type { MomentItem, MomentMedia, MomentNotice, MomentsUnreadSummary, MomentUser } from './momentRecords';

const MINUTE_MS = 60_000;
const HOUR_MS = 3_600_000;
const DAY_MS = 86_400_000;
const MAX_PICTURES = 9;

const twoDigits = (value: number) => String(value).padStart(2, '0');

/** "刚刚", minutes or hours ago within a day, else the local date and time. */
export function formatMomentTime(ms: number, now: number = Date.now()): string {
  if (!Number.isFinite(ms) || ms <= 0) return '刚刚';
  const age = now - ms;
  if (age < MINUTE_MS) return '刚刚';
  if (age < HOUR_MS) return `${Math.max(1, Math.floor(age / MINUTE_MS))} 分钟前`;
  if (age < DAY_MS) return `${Math.max(1, Math.floor(age / HOUR_MS))} 小时前`;
  const date = new Date(ms);
  const time = `${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())} ${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}`;
  return date.getFullYear() === new Date(now).getFullYear() ? time : `${date.getFullYear()}-${time}`;
}

const GRID_ROWS: Readonly<Record<number, readonly number[]>> = {
  1: [1],
  2: [2],
  3: [1, 2],
  4: [2, 2],
  5: [2, 3],
  6: [3, 3],
  7: [1, 3, 3],
  8: [2, 3, 3],
  9: [3, 3, 3],
};

/** The pictures in rows, top to bottom, in the given order. */
export function momentGridRows<T>(pictures: readonly T[]): T[][] {
  const shown = pictures.slice(0, MAX_PICTURES);
  const rows: T[][] = [];
  let start = 0;
  for (const size of GRID_ROWS[shown.length] ?? []) {
    rows.push(shown.slice(start, start + size));
    start += size;
  }
  return rows;
}

export type MomentMediaView = { kind: 'none' } | { kind: 'video'; media: MomentMedia } | { kind: 'pictures'; rows: MomentMedia[][]; hidden: number };

/** What a card shows of a moment's media: one video, or up to nine pictures that have an address. */
export function momentMediaView(moment: Pick<MomentItem, 'mediaKind' | 'media'>): MomentMediaView {
  if (moment.media.length === 0) return { kind: 'none' };
  if (moment.mediaKind === '2') return { kind: 'video', media: moment.media[0]! };
  const pictures = moment.media
    .slice(0, MAX_PICTURES)
    .filter((entry) => entry.coverUrl !== '' || entry.url !== '')
    .sort((a, b) => a.sort - b.sort);
  if (pictures.length === 0) return { kind: 'none' };
  return { kind: 'pictures', rows: momentGridRows(pictures), hidden: Math.max(0, moment.media.length - pictures.length) };
}

export function isOwn(userId: string, selfId: string): boolean {
  return userId.trim() !== '' && userId.trim() === selfId;
}

export function likeNames(likes: readonly MomentUser[], selfId: string): string {
  return likes
    .map((like) => (isOwn(like.userId, selfId) ? '我' : like.name || like.userId))
    .filter((name) => name.trim() !== '')
    .join('、');
}

export function authorTitle(moment: Pick<MomentItem, 'userName' | 'userId'>): string {
  return moment.userName || moment.userId || '未知用户';
}

export function headerSubtitle(summary: MomentsUnreadSummary): string {
  const notices = Math.max(0, summary.unreadNoticeCount);
  const moments = summary.unreadMomentsUserCount > 0;
  if (moments && notices > 0) return `有新的动态，也收到了 ${notices} 条互动，去看看朋友们都在说什么。`;
  if (moments) return '有新的动态冒泡了，滑一滑，也许会刷到今天最有趣的一条。';
  if (notices > 0) return `有 ${notices} 条新的点赞或评论，去右侧收下这份热闹。`;
  return '记录一下此刻的心情、照片和碎碎念，让朋友先看到你的新鲜事。';
}

/** The notice button's count: none for 0 or less, "99+" above 99. */
export function noticeCountBadge(count: number): string {
  if (!(count > 0)) return '';
  return count > 99 ? '99+' : String(Math.floor(count));
}

const NOTICE_ACTIONS: Readonly<Record<string, string>> = { LIKE: '赞了你的动态', COMMENT: '评论了你的动态', REPLY: '回复了你的评论' };

export function noticeActionText(notice: Pick<MomentNotice, 'noticeType'>): string {
  return NOTICE_ACTIONS[notice.noticeType.trim().toUpperCase()] ?? '和你有了新互动';
}

export function noticePreviewText(notice: Pick<MomentNotice, 'noticeType' | 'commentContent'>): string {
  if (notice.commentContent !== '') return notice.commentContent;
  return notice.noticeType.trim().toUpperCase() === 'LIKE' ? '赞了你发布的这条动态' : '展开后可以直接查看这条动态';
}

export function isNoticeUnread(notice: Pick<MomentNotice, 'readFlag'>): boolean {
  return notice.readFlag !== '1';
}
