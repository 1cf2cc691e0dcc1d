// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { normalizeMomentItem, normalizeMomentNotice, zeroMomentsSummary, type MomentItem, type MomentNotice } from '../feed/momentRecords';
import { NOTICE_PAGE_SIZE, useMomentNotices } from './useMomentNotices';

const notice = (id: string, readFlag = '0') => normalizeMomentNotice({ id, momentsId: `m${id}`, fromUserId: 'bob', readFlag });
type Page = { items: MomentNotice[]; total: number };

function noticesKit() {
  const pages: { pageNum: number; answer: (page: Page) => void; fail: (error: Error) => void }[] = [];
  const marks: { id: string; done: () => void }[] = [];
  const details: { answer: (moment: MomentItem) => void }[] = [];
  const api = {
    fetchDetail: vi.fn(() => new Promise<MomentItem>((answer) => details.push({ answer }))),
    fetchNotices: vi.fn(({ pageNum }: { pageNum: number; pageSize: number }) => new Promise<Page>((answer, fail) => pages.push({ pageNum, answer, fail }))),
    markNoticeRead: vi.fn((id: string) => new Promise<void>((done) => marks.push({ id, done }))),
  };
  const warnings: string[] = [];
  const hooks = { onMomentLoaded: vi.fn(), onCollapse: vi.fn() };
  const notices = useMomentNotices(
    { api: api as never, unread: { refresh: vi.fn(async () => zeroMomentsSummary()) }, toast: { warning: (text: string) => void warnings.push(text) } as never },
    hooks,
  );
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  const readFlags = () => notices.notices.items.map((item) => `${item.id}:${item.readFlag}`);
  return { notices, api, pages, marks, details, hooks, warnings, settle, readFlags };
}

describe('the notice centre', () => {
  it('opening loads fifty notices and marks the unread ones read', async () => {
    const kit = noticesKit();
    void kit.notices.toggleOpen();
    expect(kit.api.fetchNotices).toHaveBeenCalledWith({ pageNum: 1, pageSize: NOTICE_PAGE_SIZE });
    kit.pages[0]!.answer({ items: [notice('1'), notice('2', '1')], total: 2 });
    await kit.settle();
    expect(kit.marks.map((mark) => mark.id)).toEqual(['1']);
    expect(kit.readFlags()).toEqual(['1:1', '2:1']);
  });

  it('a further page that arrives while the first page is still being marked read is marked read too', async () => {
    const kit = noticesKit();
    void kit.notices.toggleOpen();
    kit.pages[0]!.answer({ items: [notice('1')], total: 2 });
    await kit.settle();
    void kit.notices.loadMore();
    kit.pages[1]!.answer({ items: [notice('2')], total: 2 });
    await kit.settle();
    for (const mark of kit.marks) mark.done();
    await kit.settle();
    for (const mark of kit.marks) mark.done();
    await kit.settle();
    expect(kit.marks.map((mark) => mark.id)).toEqual(['1', '2']);
    expect(kit.readFlags()).toEqual(['1:1', '2:1']);
  });

  it('a failed further page warns and keeps the notices shown', async () => {
    const kit = noticesKit();
    void kit.notices.loadFirstPage();
    kit.pages[0]!.answer({ items: [notice('1', '1')], total: 5 });
    await kit.settle();
    void kit.notices.loadMore();
    kit.pages.at(-1)!.fail(new Error(''));
    await kit.settle();
    expect([kit.warnings, kit.readFlags(), kit.notices.notices.page]).toEqual([['加载更多通知失败'], ['1:1'], 1]);
  });

  it('a detail that arrives after its moment was deleted stays emptied and its notice collapses', async () => {
    const kit = noticesKit();
    void kit.notices.loadFirstPage();
    kit.pages[0]!.answer({ items: [notice('1', '1')], total: 1 });
    await kit.settle();
    void kit.notices.clickNotice(kit.notices.notices.items[0]!);
    kit.notices.forgetMoment('m1');
    kit.details[0]!.answer(normalizeMomentItem({ id: 'm1', content: 'deleted words' }));
    await kit.settle();
    expect(kit.notices.notices.detailCache).toEqual({ '1': null });
    expect(kit.notices.notices.expandedNoticeId).toBe('');
    expect(kit.hooks.onMomentLoaded).not.toHaveBeenCalled();
  });
});
