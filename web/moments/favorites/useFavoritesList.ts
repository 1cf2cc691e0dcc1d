import { computed, reactive } from 'vue';
import type { UserProfile } from '../../chat-service';
import type { FavoritesApiService } from './favoritesApi';
import type { FavoriteItem } from './favoriteRecords';
import { thrownTextOr } from '../../shell/errorText';

export const FAVORITE_PAGE_SIZE = 20;
export const FAVORITE_KEYWORD_DELAY_MS = 260;

export interface FavoritesListDeps {
  api: Pick<FavoritesApiService, 'page' | 'delete' | 'retryTransfer'>;
  getUserProfiles(userIds: string[]): Promise<UserProfile[]>;
  toast: { success(text: string): void; error(text: string): void };
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(timer: unknown): void;
}

/**
 * The favourites list: pages of the backend's search, the selection and the per-item actions. A new
 * filter or keyword supersedes any load still running, so the list always shows the chosen filter.
 */
export function useFavoritesList(deps: FavoritesListDeps) {
  const list = reactive({
    searchInput: '',
    keyword: '',
    elemType: null as number | null,
    items: [] as FavoriteItem[],
    total: 0,
    nextPage: 1,
    loading: false,
    loadingMore: false,
    /** Why the first page could not be read; the pane shows it with a retry instead of an empty list. */
    loadError: '',
    deletingIds: [] as string[],
    retryingIds: [] as string[],
    selectedId: '',
    senderNames: {} as Record<string, string>,
    senderAvatars: {} as Record<string, string>,
  });
  let requestNo = 0;
  let keywordTimer: unknown = null;
  // A page asked for before a delete finished may still hold the deleted favourite.
  const deletedIds = new Set<string>();

  const hasMore = computed(() => list.items.length < list.total);
  const filterActive = computed(() => list.keyword !== '' || list.elemType !== null);
  const selected = computed(() => list.items.find((item) => item.id === list.selectedId) ?? list.items[0] ?? null);

  function restoreSelection(wanted: string): void {
    list.selectedId = list.items.some((item) => item.id === wanted) ? wanted : (list.items[0]?.id ?? '');
  }

  async function fillSenderCaches(): Promise<void> {
    const ids = [...new Set(list.items.map((item) => item.fromUserId).filter((id) => id !== '' && !(id in list.senderNames)))];
    if (ids.length === 0) return;
    try {
      const profiles = await deps.getUserProfiles(ids);
      const names = { ...list.senderNames };
      const avatars = { ...list.senderAvatars };
      for (const profile of profiles) {
        if (profile.nick.trim() !== '') names[profile.userID] = profile.nick.trim();
        if (profile.avatar.trim() !== '') avatars[profile.userID] = profile.avatar.trim();
      }
      list.senderNames = names;
      list.senderAvatars = avatars;
    } catch {
      // Senders keep the names saved with their favourites.
    }
  }

  async function load(reset: boolean): Promise<void> {
    if (!reset && (list.loading || list.loadingMore)) return;
    const number = ++requestNo;
    const remembered = list.selectedId;
    if (reset) {
      Object.assign(list, { loading: true, loadingMore: false, loadError: '', nextPage: 1, total: 0, items: [] });
    } else list.loadingMore = true;
    try {
      const page = await deps.api.page({
        pageNum: list.nextPage,
        pageSize: FAVORITE_PAGE_SIZE,
        ...(list.elemType !== null ? { elemType: list.elemType } : {}),
        ...(list.keyword !== '' ? { keyword: list.keyword } : {}),
      });
      if (number !== requestNo) return;
      const living = page.items.filter((item) => item.id === '' || !deletedIds.has(item.id));
      const known = new Set(list.items.map((item) => item.id));
      list.items = reset ? living : [...list.items, ...living.filter((item) => item.id === '' || !known.has(item.id))];
      list.total = Math.max(0, page.total - (page.items.length - living.length));
      list.nextPage += 1;
      restoreSelection(reset ? remembered : list.selectedId);
      void fillSenderCaches();
    } catch (error) {
      if (number === requestNo) {
        const text = thrownTextOr(error, '获取收藏失败');
        if (reset) list.loadError = text;
        deps.toast.error(text);
      }
    } finally {
      if (number === requestNo) {
        list.loading = false;
        list.loadingMore = false;
      }
    }
  }

  const reload = () => load(true);
  const loadMore = () => load(false);

  function chooseFilter(elemType: number | null): void {
    list.elemType = elemType;
    void reload();
  }

  function setSearchInput(text: string): void {
    list.searchInput = text;
    if (keywordTimer !== null) deps.clearTimer(keywordTimer);
    keywordTimer = deps.setTimer(() => {
      keywordTimer = null;
      list.keyword = list.searchInput.trim();
      void reload();
    }, FAVORITE_KEYWORD_DELAY_MS);
  }

  async function remove(item: FavoriteItem): Promise<void> {
    if (list.deletingIds.includes(item.id)) return;
    list.deletingIds = [...list.deletingIds, item.id];
    try {
      await deps.api.delete(item.id);
      deletedIds.add(item.id);
      list.items = list.items.filter((entry) => entry.id !== item.id);
      list.total = Math.max(0, list.total - 1);
      restoreSelection(list.selectedId);
      deps.toast.success('已删除');
    } catch (error) {
      deps.toast.error(thrownTextOr(error, '删除收藏失败'));
    } finally {
      list.deletingIds = list.deletingIds.filter((id) => id !== item.id);
    }
  }

  async function retry(item: FavoriteItem): Promise<void> {
    if (list.retryingIds.includes(item.id)) return;
    list.retryingIds = [...list.retryingIds, item.id];
    try {
      await deps.api.retryTransfer(item.id);
      deps.toast.success('已提交重试');
      void reload();
    } catch (error) {
      deps.toast.error(thrownTextOr(error, '重试转存失败'));
    } finally {
      list.retryingIds = list.retryingIds.filter((id) => id !== item.id);
    }
  }

  function senderName(item: FavoriteItem): string {
    return list.senderNames[item.fromUserId] || item.fromName || item.fromUserId || '未知用户';
  }

  function senderAvatar(item: FavoriteItem): string {
    return list.senderAvatars[item.fromUserId] || item.fromAvatar;
  }

  function dispose(): void {
    if (keywordTimer !== null) deps.clearTimer(keywordTimer);
    keywordTimer = null;
  }

  return { list, hasMore, filterActive, selected, reload, loadMore, chooseFilter, setSearchInput, remove, retry, senderName, senderAvatar, dispose };
}

export type FavoritesList = ReturnType<typeof useFavoritesList>;
