import { watch } from 'vue';
import type { HomeContext } from './homeContext';
import type { HomePlatform } from './homeState';

export interface UnreadAttentionSyncInputs {
  ctx: Pick<HomeContext, 'state' | 'derived' | 'neighbours'>;
  platform: Pick<HomePlatform, 'isWindows'>;
}

/** The tray, the dock and the attention pop-up follow the unread counts from the start. */
export function useUnreadAttentionSync({ ctx, platform }: UnreadAttentionSyncInputs): void {
  const { state, derived } = ctx;
  watch(
    derived.displayedTotalUnread,
    (count) => {
      ctx.neighbours.attention.syncDockBadge(count);
      ctx.neighbours.attention.syncTopBarUnread(count);
    },
    { immediate: true },
  );
  if (platform.isWindows) {
    watch(
      () => [state.conversationRows.map((row) => `${row.id}:${row.unread}`).join('|'), state.friendApplicationUnreadCount, state.groupApplicationUnreadCount] as const,
      () => {
        const conversationUnreadById: Record<string, number> = {};
        for (const row of state.conversationRows) if (row.unread > 0) conversationUnreadById[row.id] = Math.floor(row.unread);
        ctx.neighbours.attention.reconcileWindowsAttention({
          conversationUnreadById,
          friendApplicationUnreadCount: Math.max(0, Math.floor(state.friendApplicationUnreadCount)),
          groupApplicationUnreadCount: Math.max(0, Math.floor(state.groupApplicationUnreadCount)),
        });
      },
      { immediate: true },
    );
  }
}
