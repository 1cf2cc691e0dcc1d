import { reactive } from 'vue';
import type { MomentComment, MomentItem, MomentUser } from '../feed/momentRecords';
import { type MomentsPaneDeps } from '../feed/momentsPaneDeps';
import type { MomentsFeed } from '../feed/useMomentsFeed';
import type { MomentNotices } from '../notices/useMomentNotices';
import { thrownTextOr } from '../../shell/errorText';

export interface MomentsSelf {
  userId: string;
  name: string;
  avatar: string;
}

type PendingDelete = { kind: 'moment'; momentId: string } | { kind: 'comment'; momentId: string; commentId: string };

export function likesAfterToggle(likes: readonly MomentUser[], liking: boolean, self: MomentsSelf): MomentUser[] {
  const ownName = self.name || '我';
  if (liking) {
    if (self.userId === '') return [...likes, { userId: '', name: ownName, avatarUrl: '' }];
    return likes.some((like) => like.userId === self.userId) ? [...likes] : [...likes, { userId: self.userId, name: '我', avatarUrl: '' }];
  }
  if (self.userId !== '') return likes.filter((like) => like.userId !== self.userId);
  const index = likes.findIndex((like) => like.userId === '' && like.name === ownName);
  return index < 0 ? [...likes] : [...likes.slice(0, index), ...likes.slice(index + 1)];
}

/** Likes, the two comment composers and deleting, for the feed's cards and the notice centre's. */
export function useMomentInteractions(deps: Pick<MomentsPaneDeps, 'api' | 'unread' | 'toast'>, feed: MomentsFeed, notices: MomentNotices, self: () => MomentsSelf) {
  const interactions = reactive({
    pendingLikeIds: [] as string[],
    commentMomentId: '',
    replyTarget: null as MomentComment | null,
    commentText: '',
    commentSending: false,
    /** Counts the feed composer's openings; each one gives its text box the focus. */
    commentOpenings: 0,
    noticeComposer: null as { noticeId: string; momentId: string } | null,
    noticeReplyTarget: null as MomentComment | null,
    noticeCommentText: '',
    noticeCommentSending: false,
    noticeCommentOpenings: 0,
    confirmOpen: false,
    confirmLoading: false,
    confirmTitle: '',
    confirmMessage: '',
    confirmText: '确认',
    pendingDelete: null as PendingDelete | null,
  });

  function replaceEverywhere(moment: MomentItem): void {
    feed.replaceInFeed(moment);
    notices.replaceInDetails(moment);
  }

  /** The like as it was, on the copies as they are now: a comment stored meanwhile stays. */
  function undoLike(before: MomentItem, place: 'feed' | 'detail'): void {
    const undone = (current: MomentItem): MomentItem => ({ ...current, likeStatus: before.likeStatus, likes: before.likes });
    const inFeed = feed.feed.items.find((item) => item.id === before.id);
    if (inFeed) feed.replaceInFeed(undone(inFeed));
    if (place === 'feed') return;
    const inDetail = Object.values(notices.notices.detailCache).find((cached) => cached?.id === before.id);
    if (inDetail) notices.replaceInDetails(undone(inDetail));
  }

  async function toggleLike(moment: MomentItem, place: 'feed' | 'detail'): Promise<void> {
    if (moment.id === '' || interactions.pendingLikeIds.includes(moment.id)) return;
    const before = moment;
    const liked = before.likeStatus;
    const apply = place === 'feed' ? feed.replaceInFeed : replaceEverywhere;
    apply({ ...before, likeStatus: !liked, likes: likesAfterToggle(before.likes, !liked, self()) });
    interactions.pendingLikeIds = [...interactions.pendingLikeIds, moment.id];
    try {
      await (liked ? deps.api.unlike(moment.id) : deps.api.like(moment.id));
    } catch (error) {
      undoLike(before, place);
      deps.toast.warning(thrownTextOr(error, '点赞失败'));
    } finally {
      interactions.pendingLikeIds = interactions.pendingLikeIds.filter((id) => id !== moment.id);
    }
  }

  function openFeedComposer(moment: MomentItem, comment: MomentComment | null = null): void {
    interactions.commentMomentId = moment.id;
    feed.feed.activeMomentId = moment.id;
    interactions.replyTarget = comment && moment.comments.some((entry) => entry.id === comment.id) ? comment : null;
    interactions.commentOpenings += 1;
  }

  function closeFeedComposer(): void {
    interactions.commentMomentId = '';
    interactions.replyTarget = null;
    interactions.commentText = '';
  }

  async function sendFeedComment(): Promise<void> {
    const moment = feed.feed.items.find((item) => item.id === interactions.commentMomentId);
    const content = interactions.commentText.trim();
    if (!moment || content === '' || interactions.commentSending) return;
    interactions.commentSending = true;
    try {
      const reply = interactions.replyTarget;
      const stored = await deps.api.comment({ momentsId: moment.id, content, replyUserId: reply?.userId ?? '', replyCommentId: reply?.id ?? '' });
      const current = feed.feed.items.find((item) => item.id === moment.id) ?? moment;
      feed.replaceInFeed({ ...current, comments: [...current.comments, stored] });
      // The composer may have moved on to another moment meanwhile: that one stays open.
      if (interactions.commentMomentId === moment.id) closeFeedComposer();
      else if (interactions.commentText.trim() === content) interactions.commentText = '';
    } catch (error) {
      deps.toast.warning(thrownTextOr(error, '评论失败'));
    } finally {
      interactions.commentSending = false;
    }
  }

  function openNoticeComposer(noticeId: string, comment: MomentComment | null = null): void {
    const moment = notices.notices.detailCache[noticeId];
    if (!moment) return;
    interactions.noticeComposer = { noticeId, momentId: moment.id };
    interactions.noticeReplyTarget = comment && moment.comments.some((entry) => entry.id === comment.id) ? comment : null;
    interactions.noticeCommentOpenings += 1;
  }

  function closeNoticeComposer(): void {
    interactions.noticeComposer = null;
    interactions.noticeReplyTarget = null;
    interactions.noticeCommentText = '';
  }

  /** Closes the notice composer when it belongs to the given notice (any notice for null). */
  function closeNoticeComposerOf(noticeId: string | null): void {
    if (interactions.noticeComposer && (noticeId === null || interactions.noticeComposer.noticeId === noticeId)) closeNoticeComposer();
  }

  async function sendNoticeComment(): Promise<void> {
    const target = interactions.noticeComposer;
    const content = interactions.noticeCommentText.trim();
    if (!target || target.momentId === '' || content === '' || interactions.noticeCommentSending) return;
    if (!notices.notices.detailCache[target.noticeId]) return;
    interactions.noticeCommentSending = true;
    try {
      const reply = interactions.noticeReplyTarget;
      const stored = await deps.api.comment({ momentsId: target.momentId, content, replyUserId: reply?.userId ?? '', replyCommentId: reply?.id ?? '' });
      const current = notices.notices.detailCache[target.noticeId];
      if (current) replaceEverywhere({ ...current, comments: [...current.comments, stored] });
      if (interactions.noticeComposer === target) closeNoticeComposer();
      else if (interactions.noticeCommentText.trim() === content) interactions.noticeCommentText = '';
    } catch (error) {
      deps.toast.warning(thrownTextOr(error, '评论失败'));
    } finally {
      interactions.noticeCommentSending = false;
    }
  }

  function askDeleteMoment(moment: MomentItem): void {
    interactions.pendingDelete = { kind: 'moment', momentId: moment.id };
    Object.assign(interactions, { confirmTitle: '删除动态', confirmMessage: '确认删除这条动态吗？删除后将无法恢复。', confirmText: '删除', confirmOpen: true });
  }

  function askDeleteComment(moment: MomentItem, comment: MomentComment): void {
    interactions.pendingDelete = { kind: 'comment', momentId: moment.id, commentId: comment.id };
    Object.assign(interactions, { confirmTitle: '删除评论', confirmMessage: '确认删除这条评论吗？删除后将无法恢复。', confirmText: '删除', confirmOpen: true });
  }

  function closeConfirm(): void {
    if (interactions.confirmLoading) return;
    interactions.confirmOpen = false;
    interactions.pendingDelete = null;
  }

  function forgetDeletedMoment(momentId: string): void {
    feed.removeFromFeed(momentId);
    notices.forgetMoment(momentId);
    if (interactions.noticeComposer?.momentId === momentId) closeNoticeComposer();
    if (interactions.commentMomentId === momentId) closeFeedComposer();
  }

  function forgetDeletedComment(momentId: string, commentId: string): void {
    const strip = (moment: MomentItem): MomentItem => ({ ...moment, comments: moment.comments.filter((comment) => comment.id !== commentId) });
    const inFeed = feed.feed.items.find((item) => item.id === momentId);
    if (inFeed) feed.replaceInFeed(strip(inFeed));
    const inDetail = Object.values(notices.notices.detailCache).find((cached) => cached?.id === momentId);
    if (inDetail) notices.replaceInDetails(strip(inDetail));
    if (interactions.replyTarget?.id === commentId) interactions.replyTarget = null;
    if (interactions.noticeReplyTarget?.id === commentId) interactions.noticeReplyTarget = null;
  }

  async function confirmDelete(): Promise<void> {
    if (interactions.confirmLoading) return;
    const pending = interactions.pendingDelete;
    if (!pending) {
      interactions.confirmOpen = false;
      return;
    }
    interactions.confirmLoading = true;
    try {
      if (pending.kind === 'moment') {
        await deps.api.deleteMoment(pending.momentId);
        forgetDeletedMoment(pending.momentId);
        deps.toast.info('已删除动态');
        void deps.unread.refresh().catch(() => undefined);
      } else {
        await deps.api.deleteComment(pending.commentId);
        forgetDeletedComment(pending.momentId, pending.commentId);
        deps.toast.info('已删除评论');
      }
      interactions.confirmOpen = false;
      interactions.pendingDelete = null;
    } catch (error) {
      deps.toast.warning(thrownTextOr(error, '删除失败'));
    } finally {
      interactions.confirmLoading = false;
    }
  }

  return {
    interactions,
    replaceEverywhere,
    toggleLike,
    openFeedComposer,
    closeFeedComposer,
    sendFeedComment,
    openNoticeComposer,
    closeNoticeComposerOf,
    sendNoticeComment,
    askDeleteMoment,
    askDeleteComment,
    closeConfirm,
    confirmDelete,
  };
}

export type MomentInteractions = ReturnType<typeof useMomentInteractions>;
