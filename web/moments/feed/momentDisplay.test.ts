// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { formatMomentTime, headerSubtitle, likeNames, momentGridRows, momentMediaView, noticeActionText, noticeCountBadge, noticePreviewText } from './momentDisplay';
import type { MomentMedia } from './momentRecords';

const NOW = new Date(2026, 5, 15, 12, 0).getTime();
const picture = (sort: number, url = `https://p/${sort}`): MomentMedia => ({ mediaKind: '1', url, coverUrl: '', sort });

describe('moment display rules', () => {
  it.each([
    ['a time in the future', NOW + 5_000, '刚刚'],
    ['no time', 0, '刚刚'],
    ['90 seconds ago', NOW - 90_000, '1 分钟前'],
    ['59 minutes ago', NOW - 59 * 60_000, '59 分钟前'],
    ['23 hours 59 minutes ago', NOW - (23 * 60 + 59) * 60_000, '23 小时前'],
    ['earlier this year', new Date(2026, 0, 3, 7, 5).getTime(), '01-03 07:05'],
    ['last year', new Date(2025, 11, 31, 23, 9).getTime(), '2025-12-31 23:09'],
  ])('formats %s', (_name, ms, text) => {
    expect(formatMomentTime(ms, NOW)).toBe(text);
  });

  it.each([
    [1, [1]],
    [3, [1, 2]],
    [7, [1, 3, 3]],
    [12, [3, 3, 3]],
  ])('lays %i pictures out in rows of %j', (count, sizes) => {
    expect(momentGridRows(Array.from({ length: count }, (_, index) => index)).map((row) => row.length)).toEqual(sizes);
  });

  it('sorts the pictures by position, drops those without address and shows no block without media', () => {
    const view = momentMediaView({ mediaKind: '1', media: [picture(3), picture(1, ''), picture(2)] });
    expect(view).toEqual({ kind: 'pictures', rows: [[picture(2), picture(3)]], hidden: 1 });
    expect(momentMediaView({ mediaKind: '2', media: [] })).toEqual({ kind: 'none' });
    expect(momentMediaView({ mediaKind: '1', media: [picture(1, '')] })).toEqual({ kind: 'none' });
    expect(momentMediaView({ mediaKind: '2', media: [picture(1), picture(2)] })).toEqual({ kind: 'video', media: picture(1) });
  });

  it('names likers, the own like as 我, and drops blank names', () => {
    expect(likeNames([{ userId: '1', name: 'Alice', avatarUrl: '' }, { userId: '2', name: '', avatarUrl: '' }, { userId: '', name: ' ', avatarUrl: '' }, { userId: '9', name: 'Me', avatarUrl: '' }], '9')).toBe('Alice、2、我');
  });

  it.each([
    [1, 2, '有新的动态，也收到了 2 条互动，去看看朋友们都在说什么。'],
    [1, -3, '有新的动态冒泡了，滑一滑，也许会刷到今天最有趣的一条。'],
    [0, 4, '有 4 条新的点赞或评论，去右侧收下这份热闹。'],
    [0, 0, '记录一下此刻的心情、照片和碎碎念，让朋友先看到你的新鲜事。'],
  ])('writes the header for %i unseen and %i notices', (moments, notices, text) => {
    expect(headerSubtitle({ unreadMomentsUserCount: moments, unreadNoticeCount: notices, topUnreadUsers: [] })).toBe(text);
  });

  it.each([
    [100, '99+'],
    [99, '99'],
    [0, ''],
    [-1, ''],
  ])('badges %i notices as %j', (count, badge) => {
    expect(noticeCountBadge(count)).toBe(badge);
  });

  it.each([
    ['like', '', '赞了你的动态', '赞了你发布的这条动态'],
    ['COMMENT', '真好', '评论了你的动态', '真好'],
    ['REPLY', '', '回复了你的评论', '展开后可以直接查看这条动态'],
    ['SHARE', '', '和你有了新互动', '展开后可以直接查看这条动态'],
  ])('words a %s notice', (noticeType, commentContent, action, preview) => {
    expect([noticeActionText({ noticeType }), noticePreviewText({ noticeType, commentContent })]).toEqual([action, preview]);
  });
});
