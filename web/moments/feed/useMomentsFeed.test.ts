// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { normalizeMomentItem, zeroMomentsSummary, type MomentItem } from './momentRecords';
import { FEED_PAGE_SIZE, useMomentsFeed } from './useMomentsFeed';

const moment = (id: string) => normalizeMomentItem({ id, userId: 'bob', content: id });
const ids = (items: readonly MomentItem[]) => items.map((item) => item.id);
type Page = { items: MomentItem[]; total: number };

/** A feed whose page answers the test gives, one by one and in any order. */
function feedKit() {
  const asked: { pageNum: number; answer: (page: Page) => void; fail: (error: Error) => void }[] = [];
  const api = {
    fetchFeed: vi.fn(({ pageNum }: { pageNum: number; pageSize: number }) => new Promise<Page>((answer, fail) => asked.push({ pageNum, answer, fail }))),
  };
  const warnings: string[] = [];
  const unread = { refresh: vi.fn(async () => zeroMomentsSummary()) };
  const feed = useMomentsFeed({ api: api as never, unread, toast: { warning: (text: string) => void warnings.push(text) } as never });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { feed, api, asked, warnings, unread, settle };
}

async function firstPageOf(kit: ReturnType<typeof feedKit>, page: Page): Promise<void> {
  void kit.feed.loadFirstPage();
  kit.asked.at(-1)!.answer(page);
  await kit.settle();
}

describe('the moments feed', () => {
  it('pages on with ten rows, keeps the highlighted card and shows a moment that moved up only once', async () => {
    const kit = feedKit();
    await firstPageOf(kit, { items: [moment('a'), moment('b')], total: 4 });
    expect(kit.feed.feed.activeMomentId).toBe('a');
    kit.feed.feed.activeMomentId = 'b';
    void kit.feed.loadMore();
    expect(kit.api.fetchFeed).toHaveBeenLastCalledWith({ pageNum: 2, pageSize: FEED_PAGE_SIZE });
    kit.asked.at(-1)!.answer({ items: [moment('b'), moment('c'), moment('d')], total: 4 });
    await kit.settle();
    expect(ids(kit.feed.feed.items)).toEqual(['a', 'b', 'c', 'd']);
    expect(kit.feed.feed.activeMomentId).toBe('b');
    expect(kit.feed.hasMore.value).toBe(false);
  });

  it.each([
    ['a second load-more', (feed: ReturnType<typeof useMomentsFeed>) => feed.loadMore()],
    ['a refresh', (feed: ReturnType<typeof useMomentsFeed>) => feed.loadFirstPage()],
  ])('asks nothing for %s while a further page loads', async (_road, again) => {
    const kit = feedKit();
    await firstPageOf(kit, { items: [moment('a')], total: 3 });
    void kit.feed.loadMore();
    void again(kit.feed);
    expect(kit.asked.map((request) => request.pageNum)).toEqual([1, 2]);
  });

  it('a failed further page warns and changes nothing; the next try asks the same page', async () => {
    const kit = feedKit();
    await firstPageOf(kit, { items: [moment('a')], total: 3 });
    void kit.feed.loadMore();
    kit.asked.at(-1)!.fail(new Error(''));
    await kit.settle();
    expect(kit.warnings).toEqual(['加载更多动态失败']);
    expect([ids(kit.feed.feed.items), kit.feed.feed.page, kit.feed.feed.loadingMore]).toEqual([['a'], 1, false]);
    void kit.feed.loadMore();
    expect(kit.asked.at(-1)!.pageNum).toBe(2);
  });

  it('a failed first page keeps what was shown and says why; a refresh after it starts over at page 1', async () => {
    const kit = feedKit();
    await firstPageOf(kit, { items: [moment('a')], total: 12 });
    void kit.feed.loadMore();
    kit.asked.at(-1)!.answer({ items: [moment('b')], total: 12 });
    await kit.settle();
    void kit.feed.loadFirstPage();
    kit.asked.at(-1)!.fail(new Error('网络不可用'));
    await kit.settle();
    expect([ids(kit.feed.feed.items), kit.feed.feed.feedError, kit.feed.feed.loadedOnce]).toEqual([['a', 'b'], '网络不可用', true]);
    await firstPageOf(kit, { items: [moment('z')], total: 1 });
    expect([ids(kit.feed.feed.items), kit.feed.feed.page, kit.feed.feed.activeMomentId, kit.feed.feed.feedError]).toEqual([['z'], 1, 'z', '']);
    expect(kit.unread.refresh).toHaveBeenCalledTimes(2);
  });
});
