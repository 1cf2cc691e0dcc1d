import { onBeforeUnmount, ref, shallowRef } from 'vue';
import type { CloudSearchPage } from '../../chat-service';
import { SEARCH_DELAY_MS } from '../groupSidebar/useGroupSidebarMembers';

export type CloudAvailability = 'unknown' | 'available' | 'unavailable';

/**
 * One page of cloud hits 220 ms after the last change of a non-empty term; each search is
 * numbered and a newer term or a reset drops the answers still on their way.
 */
export function useDialogMemberSearch<Hit, Row>(search: (term: string) => Promise<CloudSearchPage<Hit>>, toRows: (hits: Hit[], term: string) => Promise<Row[]> | Row[]) {
  const term = ref('');
  const results = shallowRef<Row[]>([]);
  const reason = ref('');
  const cloud = ref<CloudAvailability>('unknown');
  const searching = ref(false);
  let number = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;

  function cancel(): void {
    if (timer) clearTimeout(timer);
    timer = null;
    number += 1;
    searching.value = false;
  }

  function reset(): void {
    cancel();
    term.value = '';
    results.value = [];
    reason.value = '';
    cloud.value = 'unknown';
  }

  async function run(keyword: string): Promise<void> {
    const mine = ++number;
    searching.value = true;
    try {
      const page = await search(keyword);
      if (mine !== number) return;
      if (!page.cloudEnabled) {
        cloud.value = 'unavailable';
        reason.value = page.unavailableReason || '云端搜索不可用';
        results.value = [];
        return;
      }
      cloud.value = 'available';
      const rows = await toRows(page.list, keyword);
      if (mine !== number) return;
      results.value = rows;
      reason.value = page.unavailableReason;
    } catch (error) {
      if (mine === number) reason.value = error instanceof Error ? error.message : '';
    } finally {
      if (mine === number) searching.value = false;
    }
  }

  function setTerm(next: string): void {
    cancel();
    term.value = next;
    results.value = [];
    reason.value = '';
    const keyword = next.trim();
    if (keyword === '' || cloud.value === 'unavailable') return;
    timer = setTimeout(() => {
      timer = null;
      void run(keyword);
    }, SEARCH_DELAY_MS);
  }

  onBeforeUnmount(cancel);

  return { term, results, reason, cloud, searching, setTerm, reset, cancel };
}
