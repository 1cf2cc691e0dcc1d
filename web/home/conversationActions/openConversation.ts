import type { HomeDerived, HomeState } from '../state/homeState';
import type { MessageCacheApi } from '../messages/useMessageCache';

export type ActionWarn = (message: string, detail: unknown) => void;

export interface OpenConversationInputs {
  state: Pick<HomeState, 'currentConversationId'>;
  derived: Pick<HomeDerived, 'currentConversation'>;
  cache: Pick<MessageCacheApi, 'dropMessageCache' | 'clearOpenMessages'>;
}

/** The open conversation as the actions on it see it: its peer, and closing it once it is gone. */
export function useOpenConversation({ state, derived, cache }: OpenConversationInputs) {
  function openPeer(): { conversationId: string; peer: string } | null {
    const row = derived.currentConversation.value;
    const peer = row?.kind === 'c2c' ? (row.userId ?? '').trim() : '';
    return row && peer !== '' ? { conversationId: row.id, peer } : null;
  }

  function closeOpenConversation(conversationId: string): void {
    cache.dropMessageCache(conversationId);
    if (state.currentConversationId === conversationId) {
      state.currentConversationId = '';
      cache.clearOpenMessages();
    }
  }

  return { openPeer, closeOpenConversation };
}

export type OpenConversation = ReturnType<typeof useOpenConversation>;
