import { computed, ref, shallowRef } from 'vue';
import type { GroupMember, ImService } from '../../chat-service';
import { groupMemberDisplayName, groupMemberSorter, sortGroupMembers, type FriendRemarks } from '../groupMembers/groupRules';

export interface MemberProfilePatch {
  nick?: string;
  avatar?: string;
}

export const SIDEBAR_PAGE_SIZE = 100;
export const SEARCH_DELAY_MS = 220;
const LOCAL_FILTER_TEXT = '云端搜索不可用，已切换为本地筛选';

type SidebarService = Pick<ImService, 'getGroupMemberList' | 'searchCloudGroupMembers'>;

function patched(member: GroupMember, patches: ReadonlyMap<string, MemberProfilePatch>): GroupMember {
  const patch = patches.get(member.userID);
  if (!patch) return member;
  return { ...member, nick: patch.nick?.trim() || member.nick, avatar: patch.avatar?.trim() || member.avatar };
}

function mergeById(list: GroupMember[], page: GroupMember[]): GroupMember[] {
  const next = [...list];
  const positions = new Map<string, number>();
  next.forEach((member, index) => {
    if (!positions.has(member.userID)) positions.set(member.userID, index);
  });
  for (const entry of page) {
    const index = positions.get(entry.userID);
    if (index !== undefined) next[index] = entry;
    else {
      positions.set(entry.userID, next.length);
      next.push(entry);
    }
  }
  return next;
}

/**
 * The sidebar's member pages and member search. Every load and search is numbered: a forced load
 * or a load for another group replaces the one running, and answers of older numbers are dropped.
 */
export function useGroupSidebarMembers(
  im: SidebarService,
  remarks: () => FriendRemarks,
  patches: () => ReadonlyMap<string, MemberProfilePatch>,
  /** Awaited between a page's answer and its rows: reading the answer and drawing its rows then fall in frames of their own. */
  beforeRows: () => Promise<void> = async () => undefined,
) {
  const members = shallowRef<GroupMember[]>([]);
  const groupId = ref('');
  const cursor = ref('0');
  const finished = ref(false);
  const loading = ref(false);
  const loadedOnce = ref(false);
  let loadNumber = 0;

  const term = ref('');
  const results = shallowRef<GroupMember[]>([]);
  const searching = ref(false);
  const searchCursor = ref('');
  const searchFinished = ref(false);
  const searchTotal = ref(0);
  const reason = ref('');
  const cloudUnavailable = ref(false);
  const searchedTerm = ref('');
  let searchNumber = 0;
  let searchTimer: ReturnType<typeof setTimeout> | null = null;

  /**
   * `ready` delays the fetch, not the reset: another group's members go at once, and the new
   * group's list shows as loading until its first page is in.
   */
  async function loadMembers(forGroup: string, force: boolean, ready?: () => Promise<void>): Promise<void> {
    if (forGroup === '') return;
    const fresh = force || forGroup !== groupId.value;
    if (!fresh && (loading.value || finished.value)) return;
    const number = ++loadNumber;
    if (fresh) {
      groupId.value = forGroup;
      members.value = [];
      cursor.value = '0';
      finished.value = false;
      loadedOnce.value = false;
    }
    loading.value = true;
    try {
      if (ready) await ready();
      if (number !== loadNumber) return;
      const page = await im.getGroupMemberList(forGroup, SIDEBAR_PAGE_SIZE, cursor.value);
      if (number !== loadNumber) return;
      await beforeRows();
      if (number !== loadNumber) return;
      const current = patches();
      members.value = mergeById(members.value, page.list.map((member) => patched(member, current)));
      cursor.value = page.nextSeq || '0';
      finished.value = page.finished;
    } catch {
      if (number === loadNumber) finished.value = true;
    } finally {
      if (number === loadNumber) {
        loading.value = false;
        loadedOnce.value = true;
      }
    }
  }

  function cancelSearch(): void {
    if (searchTimer) clearTimeout(searchTimer);
    searchTimer = null;
    searchNumber += 1;
    searching.value = false;
  }

  function resetSearch(): void {
    cancelSearch();
    results.value = [];
    searchCursor.value = '';
    searchFinished.value = false;
    searchTotal.value = 0;
    reason.value = '';
    searchedTerm.value = '';
  }

  async function runSearch(further: boolean): Promise<void> {
    const keyword = term.value.trim();
    if (keyword === '' || groupId.value === '' || cloudUnavailable.value) return;
    if (further && (searching.value || searchFinished.value)) return;
    const number = ++searchNumber;
    searching.value = true;
    if (!further) {
      results.value = [];
      searchCursor.value = '';
    }
    try {
      const page = await im.searchCloudGroupMembers(groupId.value, keyword, SIDEBAR_PAGE_SIZE, further ? searchCursor.value : '');
      if (number !== searchNumber) return;
      searchedTerm.value = keyword;
      if (!page.cloudEnabled) {
        cloudUnavailable.value = true;
        reason.value = page.unavailableReason || LOCAL_FILTER_TEXT;
        results.value = [];
        return;
      }
      const loaded = new Map(members.value.map((member) => [member.userID, member]));
      const current = patches();
      const hits = page.list.map((hit) => {
        const known = loaded.get(hit.userID);
        return patched(
          {
            userID: hit.userID,
            avatar: hit.avatar || known?.avatar || '',
            role: hit.role || known?.role || '',
            nick: hit.nick || known?.nick || '',
            nameCard: hit.nameCard || known?.nameCard || '',
            muteTime: hit.muteTime || known?.muteTime || 0,
          },
          current,
        );
      });
      results.value = mergeById(results.value, hits);
      searchCursor.value = page.nextCursor;
      searchFinished.value = page.finished;
      searchTotal.value = page.totalCount;
      reason.value = page.unavailableReason;
    } finally {
      if (number === searchNumber) searching.value = false;
    }
  }

  function setTerm(next: string, open: boolean): void {
    term.value = next;
    if (searchTimer) clearTimeout(searchTimer);
    searchTimer = null;
    if (next.trim() === '' || !open || groupId.value === '') return resetSearch();
    if (cloudUnavailable.value) return;
    searchNumber += 1;
    searchTimer = setTimeout(() => {
      searchTimer = null;
      void runSearch(false);
    }, SEARCH_DELAY_MS);
  }

  function reapplyPatches(): void {
    const current = patches();
    members.value = members.value.map((member) => patched(member, current));
    results.value = results.value.map((member) => patched(member, current));
  }

  const sortMembers = groupMemberSorter();
  const sortResults = groupMemberSorter();
  const shown = computed(() => {
    const keyword = term.value.trim();
    if (keyword === '') return sortMembers(members.value, remarks());
    if (cloudUnavailable.value) {
      const lower = keyword.toLowerCase();
      return sortGroupMembers(
        members.value.filter((member) => groupMemberDisplayName(member, remarks()).toLowerCase().includes(lower) || member.userID.toLowerCase().includes(lower)),
        remarks(),
      );
    }
    return sortResults(results.value, remarks());
  });

  const emptyText = computed(() => {
    if (searching.value) return '正在搜索成员...';
    if (term.value.trim() === '' && loading.value && members.value.length === 0) return '正在加载成员...';
    if (term.value.trim() !== '' && cloudUnavailable.value) return '本地已加载成员中暂无匹配结果';
    return '暂无匹配成员';
  });

  const statusText = computed(() => {
    if (term.value.trim() !== '') {
      if (searching.value && results.value.length > 0) return '正在加载更多搜索结果...';
      if (reason.value) return reason.value;
      if (cloudUnavailable.value) return LOCAL_FILTER_TEXT;
      if (searchTotal.value > 0) return searchFinished.value ? `共找到 ${searchTotal.value} 位成员` : '继续向下滚动加载更多搜索结果';
      return '';
    }
    if (loading.value && members.value.length > 0) return '正在加载更多成员...';
    if (finished.value) return members.value.length > 0 ? '已加载全部成员' : '';
    return loadedOnce.value ? '继续向下滚动加载更多成员' : '';
  });

  function loadMore(): void {
    if (term.value.trim() !== '') {
      if (!cloudUnavailable.value) void runSearch(true);
    } else void loadMembers(groupId.value, false);
  }

  return { members, groupId, loading, term, results, searching, cloudUnavailable, shown, emptyText, statusText, loadMembers, setTerm, resetSearch, reapplyPatches, loadMore, cancelSearch };
}
