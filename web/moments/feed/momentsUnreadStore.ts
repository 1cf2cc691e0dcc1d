import { computed, shallowRef, type ComputedRef, type ShallowRef } from 'vue';
import { MomentsApi } from './momentsApi';
import { zeroMomentsSummary, type MomentsUnreadSummary } from './momentRecords';

export interface MomentsUnreadStoreService {
  readonly summary: ShallowRef<MomentsUnreadSummary>;
  readonly hasUnread: ComputedRef<boolean>;
  clear(): void;
  refresh(): Promise<MomentsUnreadSummary>;
  /**
   * The signed-in session ended: the zero summary, and a refresh still in flight, asked for the
   * account that left, neither answers into the store nor is shared with the next account's calls.
   */
  forgetSession(): void;
}

/** The page's copy of the server's unread summary; callers during one request share its answer. */
export function createMomentsUnreadStore(fetchSummary: () => Promise<MomentsUnreadSummary>): MomentsUnreadStoreService {
  const summary = shallowRef<MomentsUnreadSummary>(zeroMomentsSummary());
  let inFlight: Promise<MomentsUnreadSummary> | null = null;
  let session = 0;
  return {
    summary,
    hasUnread: computed(() => summary.value.unreadMomentsUserCount > 0 || summary.value.unreadNoticeCount > 0),
    clear() {
      summary.value = zeroMomentsSummary();
    },
    refresh() {
      if (inFlight) return inFlight;
      const asked = session;
      const request = fetchSummary()
        .then((answer) => {
          if (asked === session) summary.value = answer;
          return answer;
        })
        .finally(() => {
          if (inFlight === request) inFlight = null;
        });
      inFlight = request;
      return request;
    },
    forgetSession() {
      session += 1;
      inFlight = null;
      summary.value = zeroMomentsSummary();
    },
  };
}

export const MomentsUnreadStore = createMomentsUnreadStore(() => MomentsApi.fetchUnreadSummary());
