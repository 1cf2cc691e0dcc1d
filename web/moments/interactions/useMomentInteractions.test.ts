// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { normalizeMomentComment, normalizeMomentItem, normalizeMomentNotice, type MomentItem } from '../feed/momentRecords';
import type { MomentsPaneDeps } from '../feed/momentsPaneDeps';
import { likesAfterToggle, useMomentInteractions } from './useMomentInteractions';
import { useMomentNotices } from '../notices/useMomentNotices';
import { useMomentsFeed } from '../feed/useMomentsFeed';

const moment = (id: string, fields: Record<string, unknown> = {}): MomentItem => normalizeMomentItem({ id, userId: '1', userName: 'Alice', content: `动态${id}`, ...fields });
const comment = (id: string, momentsId: string) => normalizeMomentComment({ id, momentsId, userId: '2', name: 'Bob', content: `评论${id}` });

function paneKit(feedItems: MomentItem[], detail: MomentItem | null = null) {
  const toasts: string[] = [];
  const api = {
    fetchFeed: vi.fn(async () => ({ items: feedItems, total: feedItems.length })),
    fetchNotices: vi.fn(async () => ({ items: [normalizeMomentNotice({ id: 'n1', momentsId: detail?.id ?? 'm1', noticeType: 'LIKE', readFlag: '1' })], total: 1 })),
    fetchDetail: vi.fn(async () => detail!),
    like: vi.fn(async () => undefined),
    unlike: vi.fn(async () => undefined),
    comment: vi.fn(async (request: { momentsId: string; content: string }) => normalizeMomentComment({ id: 'c-new', momentsId: request.momentsId, userId: '9', name: '我', content: request.content })),
    deleteMoment: vi.fn(async () => undefined),
    deleteComment: vi.fn(async () => undefined),
    markNoticeRead: vi.fn(async () => undefined),
  };
  const deps = { api: api as unknown as MomentsPaneDeps['api'], unread: { refresh: vi.fn(async () => ({ unreadMomentsUserCount: 0, unreadNoticeCount: 0, topUnreadUsers: [] })) }, toast: { info: (text: string) => toasts.push(text), warning: (text: string) => toasts.push(text) } };
  const feed = useMomentsFeed(deps);
  const notices = useMomentNotices(deps, { onMomentLoaded: (loaded) => interactions.replaceEverywhere(loaded), onCollapse: (id) => interactions.closeNoticeComposerOf(id) });
  const interactions = useMomentInteractions(deps, feed, notices, () => ({ userId: '9', name: '自己', avatar: '' }));
  return { feed, notices, interactions, api, toasts };
}

async function withExpandedNotice(kit: ReturnType<typeof paneKit>) {
  await kit.feed.loadFirstPage();
  await kit.notices.toggleOpen();
  await kit.notices.clickNotice(kit.notices.notices.items[0]!);
}

describe('likes, comments and deletion on moment cards', () => {
  it('shows a like at once and puts the card back exactly when the server refuses, sending one request for two clicks', async () => {
    const kit = paneKit([moment('m1', { likes: [{ userId: '2', name: 'Bob' }] })]);
    await kit.feed.loadFirstPage();
    let refuse: (error: Error) => void = () => undefined;
    kit.api.like.mockImplementationOnce(() => new Promise((_, reject) => (refuse = reject)));
    const before = kit.feed.feed.items[0]!;
    const first = kit.interactions.toggleLike(before, 'feed');
    void kit.interactions.toggleLike(kit.feed.feed.items[0]!, 'feed');
    expect(kit.feed.feed.items[0]).toMatchObject({ likeStatus: true, likes: [{ userId: '2' }, { userId: '9', name: '我' }] });
    refuse(new Error('点赞太频繁'));
    await first;
    expect(kit.api.like).toHaveBeenCalledOnce();
    expect(kit.feed.feed.items[0]).toEqual(before);
    expect(kit.toasts).toEqual(['点赞太频繁']);
  });

  it.each(['feed', 'detail'] as const)('a refused like in the %s takes back only the like: a comment stored meanwhile stays', async (place) => {
    const kit = paneKit([moment('m1')], moment('m1'));
    await withExpandedNotice(kit);
    let refuse: (error: Error) => void = () => undefined;
    kit.api.like.mockImplementationOnce(() => new Promise((_, reject) => (refuse = reject)));
    const card = place === 'feed' ? kit.feed.feed.items[0]! : kit.notices.notices.detailCache['n1']!;
    const liking = kit.interactions.toggleLike(card, place);
    kit.interactions.openFeedComposer(kit.feed.feed.items[0]!);
    kit.interactions.interactions.commentText = '先评论';
    await kit.interactions.sendFeedComment();
    refuse(new Error('点赞失败'));
    await liking;
    expect(kit.feed.feed.items[0]).toMatchObject({ likeStatus: false, likes: [] });
    expect(kit.feed.feed.items[0]!.comments.map((entry) => entry.content)).toEqual(['先评论']);
  });

  it('without a self id likes and unlikes under the own name', () => {
    const self = { userId: '', name: '', avatar: '' };
    const liked = likesAfterToggle([], true, self);
    expect(liked).toEqual([{ userId: '', name: '我', avatarUrl: '' }]);
    expect(likesAfterToggle(liked, false, self)).toEqual([]);
  });

  it('a like on a detail card changes the feed too, a like in the feed leaves the details as they were', async () => {
    const kit = paneKit([moment('m1')], moment('m1'));
    await withExpandedNotice(kit);
    await kit.interactions.toggleLike(kit.notices.notices.detailCache['n1']!, 'detail');
    expect([kit.feed.feed.items[0]!.likeStatus, kit.notices.notices.detailCache['n1']!.likeStatus]).toEqual([true, true]);
    await kit.interactions.toggleLike(kit.feed.feed.items[0]!, 'feed');
    expect([kit.feed.feed.items[0]!.likeStatus, kit.notices.notices.detailCache['n1']!.likeStatus]).toEqual([false, true]);
  });

  it('replies with the comment and its author, appends the stored comment and closes the composer', async () => {
    const kit = paneKit([moment('m1', { comments: [comment('c1', 'm1'), comment('c2', 'm1'), comment('c3', 'm1')] })]);
    await kit.feed.loadFirstPage();
    kit.interactions.openFeedComposer(kit.feed.feed.items[0]!, kit.feed.feed.items[0]!.comments[1]!);
    kit.interactions.interactions.commentText = '  同意  ';
    await kit.interactions.sendFeedComment();
    expect(kit.api.comment).toHaveBeenCalledWith({ momentsId: 'm1', content: '同意', replyUserId: '2', replyCommentId: 'c2' });
    expect(kit.feed.feed.items[0]!.comments.map((entry) => entry.id)).toEqual(['c1', 'c2', 'c3', 'c-new']);
    expect(kit.interactions.interactions).toMatchObject({ commentMomentId: '', replyTarget: null, commentText: '' });
  });

  it('a comment stored after the composer was opened on another moment leaves that composer open, without the sent text', async () => {
    const kit = paneKit([moment('m1'), moment('m2')]);
    await kit.feed.loadFirstPage();
    let store: () => void = () => undefined;
    const stored = normalizeMomentComment({ id: 'c-new', momentsId: 'm1', userId: '9', name: '我', content: '第一条' });
    kit.api.comment.mockImplementationOnce(() => new Promise((resolve) => (store = () => resolve(stored))));
    kit.interactions.openFeedComposer(kit.feed.feed.items[0]!);
    kit.interactions.interactions.commentText = '第一条';
    const sending = kit.interactions.sendFeedComment();
    kit.interactions.openFeedComposer(kit.feed.feed.items[1]!);
    store();
    await sending;
    expect(kit.feed.feed.items.map((item) => item.comments.map((entry) => entry.id))).toEqual([['c-new'], []]);
    expect(kit.interactions.interactions).toMatchObject({ commentMomentId: 'm2', commentText: '', commentSending: false });
  });

  it('a notice comment stored after its composer was closed and opened again leaves the new one open, without the sent text', async () => {
    const kit = paneKit([moment('m1')], moment('m1'));
    await withExpandedNotice(kit);
    let store: () => void = () => undefined;
    const stored = normalizeMomentComment({ id: 'c-new', momentsId: 'm1', userId: '9', name: '我', content: '好看' });
    kit.api.comment.mockImplementationOnce(() => new Promise((resolve) => (store = () => resolve(stored))));
    kit.interactions.openNoticeComposer('n1');
    kit.interactions.interactions.noticeCommentText = '好看';
    const sending = kit.interactions.sendNoticeComment();
    kit.interactions.closeNoticeComposerOf('n1');
    kit.interactions.openNoticeComposer('n1');
    kit.interactions.interactions.noticeCommentText = '好看';
    store();
    await sending;
    expect(kit.notices.notices.detailCache['n1']!.comments.map((entry) => entry.id)).toEqual(['c-new']);
    expect(kit.interactions.interactions.noticeComposer).toEqual({ noticeId: 'n1', momentId: 'm1' });
    expect(kit.interactions.interactions.noticeCommentText).toBe('');
  });

  it('deleting the comment an open composer replies to leaves it open for a plain comment', async () => {
    const kit = paneKit([moment('m1', { comments: [comment('c1', 'm1')] })]);
    await kit.feed.loadFirstPage();
    const card = kit.feed.feed.items[0]!;
    kit.interactions.openFeedComposer(card, card.comments[0]!);
    kit.interactions.askDeleteComment(card, card.comments[0]!);
    await kit.interactions.confirmDelete();
    expect(kit.interactions.interactions).toMatchObject({ commentMomentId: 'm1', replyTarget: null, confirmOpen: false });
    expect(kit.feed.feed.items[0]!.comments).toEqual([]);
  });

  it('deleting a moment whose detail is expanded collapses the notice; a failed deletion keeps the question open', async () => {
    const kit = paneKit([moment('m1'), moment('m2')], moment('m1'));
    await withExpandedNotice(kit);
    kit.interactions.askDeleteMoment(kit.feed.feed.items[0]!);
    kit.api.deleteMoment.mockRejectedValueOnce(new Error(''));
    await kit.interactions.confirmDelete();
    expect(kit.interactions.interactions).toMatchObject({ confirmOpen: true, confirmTitle: '删除动态', confirmLoading: false });
    expect(kit.toasts).toEqual(['删除失败']);
    await kit.interactions.confirmDelete();
    expect(kit.feed.feed).toMatchObject({ total: 1, activeMomentId: 'm2' });
    expect(kit.notices.notices).toMatchObject({ expandedNoticeId: '', detailCache: { n1: null } });
    expect(kit.toasts.at(-1)).toBe('已删除动态');
  });

  it('shows a cached detail again without a request when a notice is expanded anew', async () => {
    const kit = paneKit([moment('m1')], moment('m1'));
    await withExpandedNotice(kit);
    await kit.notices.clickNotice(kit.notices.notices.items[0]!);
    await kit.notices.clickNotice(kit.notices.notices.items[0]!);
    expect(kit.notices.notices.expandedNoticeId).toBe('n1');
    expect(kit.api.fetchDetail).toHaveBeenCalledOnce();
  });
});
