// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { signedInClient } from '../../contacts/services/serviceTestSupport';
import { useStandInServer } from '../../test-support/standIn';
import { createMomentsApi } from './momentsApi';
import { normalizeMomentItem, normalizeMomentNotice } from './momentRecords';
import { exactIntegerId } from '../../shell/api/jsonText';

const server = useStandInServer();
const BOB = 10002n;

async function momentsOf(username: string, password: string) {
  const signed = await signedInClient(server(), username, password);
  return { ...signed, api: createMomentsApi(signed.client) };
}
const asAlice = () => momentsOf('alice', 'Alice#2025');
const asBob = () => momentsOf('bob', 'Bob#2025');

async function uploadedOssId(client: Awaited<ReturnType<typeof asAlice>>['client'], name: string): Promise<bigint> {
  const form = new FormData();
  form.append('file', new File(['png'], name, { type: 'image/png' }));
  const answer = await client.post<{ data: { ossId: string } }>('/app/resource/oss/upload', form);
  return exactIntegerId(answer.data.data.ossId)!;
}

/** Every answer is the given envelope; requests are recorded. */
function cannedMoments(envelope: unknown) {
  const calls: { method: string; path: string; params?: unknown }[] = [];
  const answer = (method: string) => async (path: string, second?: unknown) => {
    calls.push({ method, path, params: (second as { params?: unknown } | undefined)?.params });
    return { data: envelope } as never;
  };
  return { api: createMomentsApi({ get: answer('get'), post: answer('post'), delete: answer('delete') }), calls };
}

describe('MomentsApi against the stand-in server', () => {
  it('publishes pictures to a chosen friend with exact upload and user ids, and the friend reads them in the feed and in detail', async () => {
    const alice = await asAlice();
    const first = await uploadedOssId(alice.client, 'a.png');
    const second = await uploadedOssId(alice.client, 'b.png');
    const id = await alice.api.publish({ content: ' 周末 ', visibleRule: '1', mediaKind: '1', media: [{ ossId: first }, { ossId: second }], targetUserIds: [BOB] });
    expect(id).toMatch(/^\d{19}$/);
    const body = alice.seen.at(-1)!.body;
    expect(body).toContain(`"media":[{"ossId":${first}},{"ossId":${second}}]`);
    expect(body).toContain('"targetUserIds":[10002]');
    expect(JSON.parse(body)).toMatchObject({ momentsType: 'TEXT_IMAGE', content: '周末', visibleRule: '1', mediaKind: '1' });

    const bob = await asBob();
    const feed = await bob.api.fetchFeed();
    expect(feed.total).toBe(1);
    expect(feed.items[0]).toMatchObject({ id, userId: '10001', userName: 'Alice', content: '周末', mediaKind: '1', mediaCount: 2, likeStatus: false });
    expect(feed.items[0]!.media.map((entry) => entry.sort)).toEqual([1, 2]);
    expect(feed.items[0]!.media[0]!.url).toContain(`/files/${first}/`);
    expect((await bob.api.fetchDetail(` ${id} `)).id).toBe(id);
  });

  it('hides a moment from the friends it leaves out', async () => {
    const alice = await asAlice();
    await alice.api.publish({ content: '不给 Bob 看', visibleRule: '2', mediaKind: '0', media: [], targetUserIds: [BOB] });
    const bob = await asBob();
    expect((await bob.api.fetchFeed()).total).toBe(0);
    expect((await alice.api.fetchFeed()).total).toBe(1);
  });

  it('carries likes, comments and replies to notices that the author marks read, and deletes what its owner wrote', async () => {
    const alice = await asAlice();
    const bob = await asBob();
    const id = await alice.api.publish({ content: '晚霞', visibleRule: '0', mediaKind: '0', media: [], targetUserIds: [] });
    expect(await alice.api.fetchUnreadSummary()).toEqual({ unreadMomentsUserCount: 0, unreadNoticeCount: 0, topUnreadUsers: [] });
    expect(await bob.api.fetchUnreadSummary()).toMatchObject({ unreadMomentsUserCount: 1, topUnreadUsers: [{ userId: '10001', name: 'Alice' }] });

    await bob.api.like(id);
    const comment = await bob.api.comment({ momentsId: id, content: ' 好看 ' });
    expect(comment).toMatchObject({ momentsId: id, userId: '10002', name: 'Bob', content: '好看', replyUserId: '', replyCommentId: '' });
    const reply = await alice.api.comment({ momentsId: id, content: '谢谢', replyUserId: comment.userId, replyCommentId: comment.id });
    expect(reply).toMatchObject({ replyUserId: '10002', replyName: 'Bob', replyCommentId: comment.id });
    expect(JSON.parse(alice.seen.at(-1)!.body)).toEqual({ content: '谢谢', replyUserId: '10002', replyCommentId: comment.id });

    const notices = await alice.api.fetchNotices({ pageSize: 50 });
    expect(notices.items.map((notice) => [notice.noticeType, notice.fromName, notice.readFlag])).toEqual([
      ['COMMENT', 'Bob', '0'],
      ['LIKE', 'Bob', '0'],
    ]);
    expect((await bob.api.fetchNotices()).items.map((notice) => [notice.noticeType, notice.commentContent])).toEqual([['REPLY', '谢谢']]);
    expect((await alice.api.fetchUnreadSummary()).unreadNoticeCount).toBe(2);
    await alice.api.markNoticeRead(notices.items[0]!.id);
    expect((await alice.api.fetchUnreadSummary()).unreadNoticeCount).toBe(1);

    await expect(alice.api.deleteComment(comment.id)).rejects.toThrow('只能删除自己的评论');
    await bob.api.deleteComment(comment.id);
    await bob.api.unlike(id);
    expect(await alice.api.fetchDetail(id)).toMatchObject({ likes: [], comments: [{ id: reply.id }] });
    await expect(bob.api.deleteMoment(id)).rejects.toThrow('只能删除自己的动态');
    await alice.api.deleteMoment(id);
    await expect(bob.api.fetchDetail(id)).rejects.toThrow('动态不存在或已删除');
  });
});

describe('MomentsApi rules of its own', () => {
  it.each([
    ['a code given as text', { code: '200', data: { rows: [], total: 3 } }, null],
    ['code 0', { code: 0, data: { rows: [], total: 0 } }, null],
    ['a code that is not numeric', { code: 'ok', msg: '', data: {} }, '获取动态失败'],
    ['no code', { msg: '服务繁忙' }, '服务繁忙'],
    ['a blank message', { code: 500, msg: '   ' }, '获取动态失败'],
    ['a page without data', { code: 200, data: null }, '获取动态失败'],
  ])('reads %s', async (_name, envelope, failure) => {
    const { api } = cannedMoments(envelope);
    if (failure === null) await expect(api.fetchFeed()).resolves.toBeTruthy();
    else await expect(api.fetchFeed()).rejects.toThrow(failure);
  });

  it('asks page 1 of 20 by default, clamps paging to 1, and keeps the total when rows is no list', async () => {
    const { api, calls } = cannedMoments({ code: 200, data: { rows: 'x', total: '25' } });
    expect(await api.fetchFeed()).toEqual({ items: [], total: 25 });
    await api.fetchNotices({ pageNum: 0, pageSize: -5 });
    expect(calls.map((call) => call.params)).toEqual([
      { pageNum: 1, pageSize: 20 },
      { pageNum: 1, pageSize: 1 },
    ]);
  });

  it('sends nothing for blank ids, refuses blank details and comments, and puts ids into one path segment', async () => {
    const { api, calls } = cannedMoments({ code: 200, data: { id: 'c1' } });
    await Promise.all([api.like(' '), api.unlike(''), api.deleteComment(' '), api.deleteMoment(''), api.markNoticeRead('')]);
    await expect(api.fetchDetail('  ')).rejects.toThrow('动态不存在');
    await expect(api.comment({ momentsId: 'm', content: '  ' })).rejects.toThrow('评论内容不能为空');
    expect(calls).toEqual([]);
    await api.like('../notice/7');
    await api.comment({ momentsId: 'a?b', content: 'x' });
    expect(calls.map((call) => call.path)).toEqual(['/app/moments/..%2Fnotice%2F7/like', '/app/moments/a%3Fb/comment']);
  });

  it('refuses answers of the wrong shape for detail and comment', async () => {
    const { api } = cannedMoments({ code: 200, data: [1] });
    await expect(api.fetchDetail('m1')).rejects.toThrow('动态详情返回格式异常');
    await expect(api.comment({ momentsId: 'm1', content: 'x' })).rejects.toThrow('评论返回格式异常');
  });

  it('leaves out user ids that are no numbers and derives the moment type from media and text', async () => {
    const { api, calls } = cannedMoments({ code: 200, data: ' 77 ' });
    const bodies: unknown[] = [];
    const client = {
      get: async () => ({ data: {} }) as never,
      delete: async () => ({ data: {} }) as never,
      post: async (_path: string, body?: unknown) => {
        bodies.push(body);
        return { data: { code: 200, data: 9 } } as never;
      },
    };
    const own = createMomentsApi(client);
    expect(await api.publish({ content: '', visibleRule: '', mediaKind: '', media: [], targetUserIds: [] })).toBe('77');
    expect(calls).toHaveLength(1);
    await own.publish({ content: '', visibleRule: ' 1 ', mediaKind: '1', media: [{ ossId: 5n }], targetUserIds: ['12' as never, Number.NaN] });
    await own.publish({ content: '', visibleRule: '0', mediaKind: '2', media: [{ ossId: 6n, duration: 3 }], targetUserIds: [] });
    await own.publish({ content: '看', visibleRule: '0', mediaKind: '2', media: [{ ossId: 6n, duration: 3 }], targetUserIds: [] });
    expect(bodies).toEqual([
      { momentsType: 'IMAGE', content: '', visibleRule: '1', mediaKind: '1', media: [{ ossId: 5n }] },
      { momentsType: 'VIDEO', content: '', visibleRule: '0', mediaKind: '2', media: [{ ossId: 6n, duration: 3 }] },
      { momentsType: 'TEXT_VIDEO', content: '看', visibleRule: '0', mediaKind: '2', media: [{ ossId: 6n, duration: 3 }] },
    ]);
  });
});

describe('moment records', () => {
  it.each([
    ['digits', '1700000000000', 1700000000000],
    ['a date text', '2024-05-01T08:00:00Z', Date.parse('2024-05-01T08:00:00Z')],
    ['an empty text', '', 0],
    ['an unreadable text', 'soon', 0],
  ])('reads a createTime of %s', (_name, createTime, expected) => {
    expect(normalizeMomentItem({ createTime }).createTimeMs).toBe(expected);
  });

  it.each([
    ['YES', true],
    [1, true],
    [2, false],
    ['no', false],
  ])('reads likeStatus %s', (likeStatus, expected) => {
    expect(normalizeMomentItem({ likeStatus }).likeStatus).toBe(expected);
  });

  it('keeps only plain objects in lists and reads missing fields as empty', () => {
    const item = normalizeMomentItem({ media: [null, [], { url: ' u ', sort: '2x' }], likes: 'none', latitude: '', longitude: 'abc' });
    expect(item.media).toEqual([{ mediaKind: '', url: 'u', coverUrl: '', sort: 2 }]);
    expect(item).toMatchObject({ likes: [], comments: [], latitude: null, longitude: null });
    expect(normalizeMomentNotice({ readFlag: 0 }).readFlag).toBe('0');
  });
});
