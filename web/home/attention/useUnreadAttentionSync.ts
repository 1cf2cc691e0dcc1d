import { watch } from 'vue';
import type { ConversationFace } from '../../calls/attention/attentionItems';
import { resolveC2CUserIdFromConversationId, resolveGroupIdFromConversationId } from '../../chat-service/conversations/conversation-ids';
import type { ConversationListItem } from '../state/conversationRows';
import type { HomeContext } from '../state/homeContext';
import type { HomePlatform } from '../state/homeState';

export interface UnreadAttentionSyncInputs {
  ctx: Pick<HomeContext, 'state' | 'derived' | 'neighbours'>;
  platform: Pick<HomePlatform, 'isWindows'>;
}

/** The peer's or the group's id, which a row shows as its title until it knows the name. */
const bareIdOf = (row: ConversationListItem): string => resolveGroupIdFromConversationId(row.id) || resolveC2CUserIdFromConversationId(row.id);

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
      () =>
        [
          // Only the rows with unread messages can hold a pop-up entry.
          state.conversationRows
            .filter((row) => row.unread > 0)
            .map((row) => `${row.id}:${row.unread}:${row.title}:${row.avatar}`)
            .join('|'),
          state.friendApplicationUnreadCount,
          state.groupApplicationUnreadCount,
        ] as const,
      () => {
        const conversationUnreadById: Record<string, number> = {};
        const conversationFaceById: Record<string, ConversationFace> = {};
        for (const row of state.conversationRows) {
          if (row.unread <= 0) continue;
          conversationUnreadById[row.id] = Math.floor(row.unread);
          const title = row.title.trim();
          if (title !== '' && title !== bareIdOf(row)) conversationFaceById[row.id] = { title, avatar: row.avatar };
        }
        ctx.neighbours.attention.reconcileWindowsAttention({
          conversationUnreadById,
          conversationFaceById,
          friendApplicationUnreadCount: Math.max(0, Math.floor(state.friendApplicationUnreadCount)),
          groupApplicationUnreadCount: Math.max(0, Math.floor(state.groupApplicationUnreadCount)),
        });
      },
      { immediate: true },
    );
  }
}
