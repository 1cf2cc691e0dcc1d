import { trimmedThrownTextOr } from '../../shell/errorText';
import type { HomeContext } from '../state/homeContext';
import type { HomeLists } from '../state/homeLists';
import type { HomeConversationMute } from '../state/homeNeighbours';
import type { HomeState } from '../state/homeState';
import type { ActionWarn } from './openConversation';

export interface ConversationMutingInputs {
  state: Pick<HomeState, 'conversationRows'>;
  conversationMute: Pick<HomeConversationMute, 'setMuted'>;
  lists: Pick<HomeLists, 'scheduleConversationRefresh'>;
  toast: Pick<HomeContext['toast'], 'error'>;
  warn: ActionWarn;
}

/** Do-not-disturb of a listed conversation, through the do-not-disturb service. */
export function useConversationMuting({ state, conversationMute, lists, toast, warn }: ConversationMutingInputs) {
  async function setMuted(id: string, muted: boolean): Promise<void> {
    const row = state.conversationRows.find((item) => item.id === id);
    if (!row) return;
    try {
      await conversationMute.setMuted({ conversationId: id, kind: row.kind, ...(row.userId !== undefined ? { userId: row.userId } : {}) }, muted);
      lists.scheduleConversationRefresh(80);
    } catch (error) {
      warn('[HomeView] set conversation mute failed', { conversationId: id, action: muted ? 'mute' : 'unmute', error });
      toast.error(trimmedThrownTextOr(error, muted ? '设置免打扰失败' : '取消免打扰失败'));
    }
  }

  return { setMuted };
}
