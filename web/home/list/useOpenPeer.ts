import { computed } from 'vue';
import type { HomeDerived, HomeState } from '../state/homeState';

export interface OpenPeerInputs {
  state: Pick<HomeState, 'friendRows' | 'blacklistUserIds'>;
  derived: Pick<HomeDerived, 'currentConversation'>;
}

/** The other side of the open one-to-one conversation, and whether the user has them as a friend or has blocked them. */
export function useOpenPeer({ state, derived }: OpenPeerInputs) {
  const openPeerId = computed(() => (derived.currentConversation.value?.kind === 'c2c' ? (derived.currentConversation.value.userId ?? '') : ''));
  const openPeerIsFriend = computed(() => openPeerId.value !== '' && state.friendRows.some((row) => row.userId === openPeerId.value));
  const openPeerIsBlocked = computed(() => openPeerId.value !== '' && state.blacklistUserIds.includes(openPeerId.value));
  return { openPeerId, openPeerIsFriend, openPeerIsBlocked };
}
