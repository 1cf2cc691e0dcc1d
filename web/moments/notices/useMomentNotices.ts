import { computed, reactive } from 'vue';
import type { MomentItem, MomentNotice } from '../feed/momentRecords';
import { isNoticeUnread } from '../feed/momentDisplay';
import { type MomentsPaneDeps } from '../feed/momentsPaneDeps';
import { thrownTextOr } from '../../shell/errorText';

export const NOTICE_PAGE_SIZE = 50;

/** The notice column: its pages, read marks and the moment of each expanded notice. */
export function useMomentNotices(deps: Pick<MomentsPaneDeps, 'api' | 'unread' | 'toast'>, hooks: { onMomentLoaded(moment: MomentItem): void; onCollapse(noticeId: string | null): void }) {
  const notices = reactive({
    open: false,
    items: [] as MomentNotice[],
    total: 0,
    page: 1,
    refreshing: false,
    loadingMore: false,
    markingRead: false,
    error: '',
    loadedOnce: false,
    expandedNoticeId: '',
    /** null marks a detail emptied because its moment was deleted. */
    detailCache: {} as Record<string, MomentItem | null>,
    detailErrors: {} as Record<string, string>,
    detailLoading: [] as string[],
  });
  const hasMore = computed(() => notices.items.length < notices.total);
  // A detail asked for before its moment was deleted may arrive after the deletion.
  const deletedMomentIds = new Set<string>();

  const unreadIds = () => notices.items.filter((notice) => isNoticeUnread(notice) && notice.id !== '').map((notice) => notice.id);
  // A page that arrives while a marking runs is marked when that marking ends.
  let markAgain = false;

  async function markAllRead(): Promise<void> {
    if (notices.markingRead) {
      markAgain = true;
      return;
    }
    if (unreadIds().length === 0) {
      void deps.unread.refresh().catch(() => undefined);
      return;
    }
    notices.markingRead = true;
    do {
      markAgain = false;
      const unread = unreadIds();
      if (unread.length === 0) break;
      notices.items = notices.items.map((notice) => ({ ...notice, readFlag: '1' }));
      await Promise.allSettled(unread.map((id) => deps.api.markNoticeRead(id)));
    } while (markAgain);
    notices.markingRead = false;
    void deps.unread.refresh().catch(() => undefined);
  }

  async function loadFirstPage(): Promise<void> {
    if (notices.refreshing || notices.loadingMore) return;
    notices.refreshing = true;
    notices.error = '';
    try {
      const page = await deps.api.fetchNotices({ pageNum: 1, pageSize: NOTICE_PAGE_SIZE });
      notices.items = page.items;
      notices.total = page.total;
      notices.page = 1;
      if (notices.open) void markAllRead();
    } catch (error) {
      notices.error = thrownTextOr(error, '加载通知失败');
    } finally {
      notices.loadedOnce = true;
      notices.refreshing = false;
    }
  }

  async function loadMore(): Promise<void> {
    if (!hasMore.value || notices.refreshing || notices.loadingMore) return;
    notices.loadingMore = true;
    try {
      const page = await deps.api.fetchNotices({ pageNum: notices.page + 1, pageSize: NOTICE_PAGE_SIZE });
      const known = new Set(notices.items.map((notice) => notice.id));
      notices.items = [...notices.items, ...page.items.filter((notice) => notice.id === '' || !known.has(notice.id))];
      notices.total = page.total;
      notices.page += 1;
      if (notices.open) void markAllRead();
    } catch (error) {
      deps.toast.warning(thrownTextOr(error, '加载更多通知失败'));
    } finally {
      notices.loadingMore = false;
    }
  }

  async function toggleOpen(): Promise<void> {
    if (notices.open) {
      notices.open = false;
      collapse();
      return;
    }
    notices.open = true;
    if (!notices.loadedOnce) await loadFirstPage();
    else await markAllRead();
  }

  function collapse(): void {
    const expanded = notices.expandedNoticeId;
    notices.expandedNoticeId = '';
    hooks.onCollapse(expanded === '' ? null : expanded);
  }

  async function loadDetail(notice: MomentNotice, force = false): Promise<void> {
    if (notice.id === '' || notice.momentsId === '' || notices.detailLoading.includes(notice.id)) return;
    if (!force && notices.detailCache[notice.id]) return;
    notices.detailLoading = [...notices.detailLoading, notice.id];
    notices.detailErrors = { ...notices.detailErrors, [notice.id]: '' };
    try {
      const moment = await deps.api.fetchDetail(notice.momentsId);
      notices.detailCache = { ...notices.detailCache, [notice.id]: moment };
      if (deletedMomentIds.has(moment.id)) forgetMoment(moment.id);
      else hooks.onMomentLoaded(moment);
    } catch (error) {
      notices.detailErrors = { ...notices.detailErrors, [notice.id]: thrownTextOr(error, '加载动态详情失败') };
    } finally {
      notices.detailLoading = notices.detailLoading.filter((id) => id !== notice.id);
    }
  }

  async function clickNotice(notice: MomentNotice): Promise<void> {
    if (isNoticeUnread(notice) && notice.id !== '') {
      try {
        await deps.api.markNoticeRead(notice.id);
        notices.items = notices.items.map((item) => (item.id === notice.id ? { ...item, readFlag: '1' } : item));
        void deps.unread.refresh().catch(() => undefined);
      } catch (error) {
        deps.toast.warning(thrownTextOr(error, '标记通知已读失败'));
      }
    }
    if (notice.id === '') return;
    if (notices.expandedNoticeId === notice.id) {
      collapse();
      return;
    }
    if (notices.expandedNoticeId !== '') hooks.onCollapse(notices.expandedNoticeId);
    notices.expandedNoticeId = notice.id;
    await loadDetail(notice);
  }

  function replaceInDetails(moment: MomentItem): void {
    const next: Record<string, MomentItem | null> = {};
    for (const [noticeId, cached] of Object.entries(notices.detailCache)) next[noticeId] = cached && cached.id === moment.id ? moment : cached;
    notices.detailCache = next;
  }

  /** A deleted moment: its details are emptied and an expanded notice about it collapses. */
  function forgetMoment(momentId: string): void {
    deletedMomentIds.add(momentId);
    const next: Record<string, MomentItem | null> = {};
    for (const [noticeId, cached] of Object.entries(notices.detailCache)) {
      const deleted = cached !== null && cached.id === momentId;
      next[noticeId] = deleted ? null : cached;
      if (deleted && notices.expandedNoticeId === noticeId) collapse();
    }
    notices.detailCache = next;
  }

  return { notices, hasMore, toggleOpen, loadFirstPage, loadMore, clickNotice, loadDetail, replaceInDetails, forgetMoment };
}

export type MomentNotices = ReturnType<typeof useMomentNotices>;
