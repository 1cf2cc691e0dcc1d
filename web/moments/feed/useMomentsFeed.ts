import { computed, reactive } from 'vue';
import type { MomentItem } from './momentRecords';
import { type MomentsPaneDeps } from './momentsPaneDeps';
import { thrownTextOr } from '../../shell/errorText';

export const FEED_PAGE_SIZE = 10;

/** The feed column: the first page, further pages and the highlighted card. */
export function useMomentsFeed(deps: Pick<MomentsPaneDeps, 'api' | 'unread' | 'toast'>) {
  const feed = reactive({
    items: [] as MomentItem[],
    total: 0,
    page: 1,
    refreshing: false,
    loadingMore: false,
    feedError: '',
    loadedOnce: false,
    activeMomentId: '',
  });
  const hasMore = computed(() => feed.items.length < feed.total);

  function keepActiveMoment(): void {
    if (!feed.items.some((item) => item.id === feed.activeMomentId)) feed.activeMomentId = feed.items[0]?.id ?? '';
  }

  async function loadFirstPage(): Promise<void> {
    if (feed.refreshing || feed.loadingMore) return;
    feed.refreshing = true;
    feed.feedError = '';
    try {
      const page = await deps.api.fetchFeed({ pageNum: 1, pageSize: FEED_PAGE_SIZE });
      feed.items = page.items;
      feed.total = page.total;
      feed.page = 1;
      keepActiveMoment();
      void deps.unread.refresh().catch(() => undefined);
    } catch (error) {
      feed.feedError = thrownTextOr(error, '加载动态失败');
    } finally {
      feed.loadedOnce = true;
      feed.refreshing = false;
    }
  }

  /** Appends the next page; moments already shown (the feed moved while paging) are not shown twice. */
  async function loadMore(): Promise<void> {
    if (!hasMore.value || feed.refreshing || feed.loadingMore) return;
    feed.loadingMore = true;
    try {
      const page = await deps.api.fetchFeed({ pageNum: feed.page + 1, pageSize: FEED_PAGE_SIZE });
      const known = new Set(feed.items.map((item) => item.id));
      feed.items = [...feed.items, ...page.items.filter((item) => item.id === '' || !known.has(item.id))];
      feed.total = page.total;
      feed.page += 1;
      keepActiveMoment();
    } catch (error) {
      deps.toast.warning(thrownTextOr(error, '加载更多动态失败'));
    } finally {
      feed.loadingMore = false;
    }
  }

  function replaceInFeed(moment: MomentItem): void {
    feed.items = feed.items.map((item) => (item.id === moment.id ? moment : item));
  }

  function removeFromFeed(momentId: string): void {
    feed.items = feed.items.filter((item) => item.id !== momentId);
    feed.total = Math.max(0, feed.total - 1);
    if (feed.activeMomentId === momentId) feed.activeMomentId = feed.items[0]?.id ?? '';
  }

  return { feed, hasMore, loadFirstPage, loadMore, replaceInFeed, removeFromFeed };
}

export type MomentsFeed = ReturnType<typeof useMomentsFeed>;
