import { ApiClient, type ApiClientService } from '../../shell/api/apiClient';
import { ApiPaths } from '../../shell/api/apiPaths';
import { checkEnvelope } from '../../shell/api/envelope';
import {
  momentsTypeOf,
  normalizeMomentComment,
  normalizeMomentItem,
  normalizeMomentNotice,
  normalizeMomentsSummary,
  type MomentComment,
  type MomentFeedPage,
  type MomentItem,
  type MomentNoticePage,
  type MomentsUnreadSummary,
} from './momentRecords';
import { pathSegment, plainObject, readInteger, readText, recordList, type PlainRecord } from '../../shell/config/recordReading';

/** Upload ids and user ids are 64-bit integers: they travel as bigint so that no digit is lost. */
export interface MomentPublishMedia {
  ossId: bigint;
  duration?: number;
  coverOssId?: bigint;
}

export interface MomentPublishInput {
  content: string;
  visibleRule: string;
  mediaKind: string;
  media: MomentPublishMedia[];
  targetUserIds: readonly (bigint | number)[];
}

export interface MomentCommentRequest {
  momentsId: string;
  content: string;
  replyUserId?: string;
  replyCommentId?: string;
}

export interface PageQuery {
  pageNum?: unknown;
  pageSize?: unknown;
}

type MomentsClient = Pick<ApiClientService, 'get' | 'post' | 'delete'>;

function checked(answer: { data: unknown }, fallback: string): unknown {
  return checkEnvelope(answer.data ?? {}, fallback, 'business').data;
}

function pageParams(query: PageQuery): { pageNum: number; pageSize: number } {
  return { pageNum: Math.max(1, readInteger(query.pageNum ?? 1, 1)), pageSize: Math.max(1, readInteger(query.pageSize ?? 20, 20)) };
}

function pageOf<T>(data: unknown, fallback: string, normalise: (record: PlainRecord) => T): { items: T[]; total: number } {
  const record = plainObject(data);
  if (!record) throw new Error(fallback);
  return { items: recordList(record['rows'], normalise), total: readInteger(record['total']) };
}

function exactIds(values: readonly (bigint | number)[]): (bigint | number)[] {
  return (Array.isArray(values) ? values : []).filter((value) => typeof value === 'bigint' || (typeof value === 'number' && Number.isFinite(value)));
}

export function createMomentsApi(client: MomentsClient) {
  async function idOnly(method: 'post' | 'delete', path: string, id: string, fallback: string, suffix = ''): Promise<void> {
    const trimmed = id.trim();
    if (trimmed === '') return;
    const url = `${path}/${pathSegment(trimmed)}${suffix}`;
    checked(method === 'post' ? await client.post(url) : await client.delete(url), fallback);
  }

  return {
    async publish(input: MomentPublishInput): Promise<string> {
      const content = input.content.trim();
      const mediaKind = input.mediaKind.trim() || '0';
      const targetUserIds = exactIds(input.targetUserIds);
      const body: Record<string, unknown> = {
        momentsType: momentsTypeOf(mediaKind, content),
        content,
        visibleRule: input.visibleRule.trim() || '0',
        mediaKind,
        media: Array.isArray(input.media) ? input.media : [],
      };
      if (targetUserIds.length > 0) body['targetUserIds'] = targetUserIds;
      return readText(checked(await client.post(ApiPaths.appMomentsAdd, body), '发布动态失败'));
    },

    async fetchDetail(momentId: string): Promise<MomentItem> {
      const id = momentId.trim();
      if (id === '') throw new Error('动态不存在');
      const data = plainObject(checked(await client.get(`${ApiPaths.appMomentsDetail}/${pathSegment(id)}`), '获取动态详情失败'));
      if (!data) throw new Error('动态详情返回格式异常');
      return normalizeMomentItem(data);
    },

    like: (momentId: string) => idOnly('post', ApiPaths.appMomentsLike, momentId, '点赞失败', '/like'),
    unlike: (momentId: string) => idOnly('post', ApiPaths.appMomentsUnlike, momentId, '取消点赞失败', '/unlike'),

    async comment(request: MomentCommentRequest): Promise<MomentComment> {
      const momentsId = request.momentsId.trim();
      const content = request.content.trim();
      if (momentsId === '' || content === '') throw new Error('评论内容不能为空');
      const body: Record<string, string> = { content };
      const replyUserId = (request.replyUserId ?? '').trim();
      const replyCommentId = (request.replyCommentId ?? '').trim();
      if (replyUserId !== '') body['replyUserId'] = replyUserId;
      if (replyCommentId !== '') body['replyCommentId'] = replyCommentId;
      const data = plainObject(checked(await client.post(`${ApiPaths.appMomentsComment}/${pathSegment(momentsId)}/comment`, body), '评论失败'));
      if (!data) throw new Error('评论返回格式异常');
      return normalizeMomentComment(data);
    },

    deleteComment: (commentId: string) => idOnly('delete', ApiPaths.appMomentsDeleteComment, commentId, '删除评论失败'),
    deleteMoment: (momentId: string) => idOnly('delete', ApiPaths.appMomentsDetail, momentId, '删除动态失败'),

    async fetchFeed(query: PageQuery = {}): Promise<MomentFeedPage> {
      const data = checked(await client.get(ApiPaths.appMomentsPage, { params: pageParams(query) }), '获取动态失败');
      return pageOf(data, '获取动态失败', normalizeMomentItem);
    },

    async fetchUnreadSummary(): Promise<MomentsUnreadSummary> {
      return normalizeMomentsSummary(checked(await client.get(ApiPaths.appMomentsUnreadSummary), '获取动态未读汇总失败'));
    },

    async fetchNotices(query: PageQuery = {}): Promise<MomentNoticePage> {
      const data = checked(await client.get(ApiPaths.appMomentsNoticePage, { params: pageParams(query) }), '获取动态通知失败');
      return pageOf(data, '获取动态通知失败', normalizeMomentNotice);
    },

    markNoticeRead: (noticeId: string) => idOnly('post', ApiPaths.appMomentsNoticeMarkRead, noticeId, '标记通知已读失败', '/read'),
  };
}

export type MomentsApiService = ReturnType<typeof createMomentsApi>;

export const MomentsApi = createMomentsApi(ApiClient);
