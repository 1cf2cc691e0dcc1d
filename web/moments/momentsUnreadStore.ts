import { computed, shallowRef, type ComputedRef, type ShallowRef } from 'vue';
import { MomentsApi } from './momentsApi';
import { zeroMomentsSummary, type MomentsUnreadSummary } from './momentRecords';

export interface MomentsUnreadStoreService {
  readonly summary: ShallowRef<MomentsUnreadSummary>;
  readonly hasUnread: ComputedRef<boolean>;
  clear(): void;
  refresh(): Promise<MomentsUnreadSummary>;
}

/** The page's copy of the server's unread summary; callers during one request share its answer. */
export function createMomentsUnreadStore(fetchSummary: () => Promise<MomentsUnreadSummary>): MomentsUnreadStoreService {
  const summary = shallowRef<MomentsUnreadSummary>(zeroMomentsSummary());
  let inFlight: Promise<MomentsUnreadSummary> | null = null;
  return {
    summary,
    hasUnread: computed(() => summary.value.unreadMomentsUserCount > 0 || summary.value.unreadNoticeCount > 0),
    clear() {
      summary.value = zeroMomentsSummary();
    },
    refresh() {
      inFlight ??= fetchSummary()
        .then((answer) => {
          summary.value = answer;
          return answer;
        })
        .finally(() => {
          inFlight = null;
        });
      return inFlight;
    },
  };
}

export const MomentsUnreadStore = createMomentsUnreadStore(() => MomentsApi.fetchUnreadSummary());
