import { computed, ref } from 'vue';
import { avatarInitial as initialOf, isSafeImageUrl } from '../../shell/widgets/safeImageUrl';
import type { HeaderConversation } from './sessionHeaderRules';

export interface HeaderIdentitySource {
  conversation: () => HeaderConversation | null;
  isPeerTyping: () => boolean;
  showOnlineStatus: () => boolean;
  isOfficialAccount: () => boolean;
}

/** Who the header shows: the title or the peer's typing, the online or official badge, and the avatar. */
export function useHeaderIdentity(source: HeaderIdentitySource) {
  const isGroup = computed(() => source.conversation()?.kind === 'group');
  const peerTyping = computed(() => !isGroup.value && source.conversation() !== null && source.isPeerTyping());
  const official = computed(() => !isGroup.value && source.conversation() !== null && source.isOfficialAccount());
  const title = computed(() => {
    const conversation = source.conversation();
    return conversation === null ? 'Velm 工作台' : peerTyping.value ? '对方正在输入中...' : conversation.title;
  });
  const showOnlineBadge = computed(() => source.conversation() !== null && !isGroup.value && !official.value && !peerTyping.value && source.showOnlineStatus());
  const showOfficialBadge = computed(() => official.value && !peerTyping.value);
  const avatarInitial = computed(() => initialOf(source.conversation()?.title ?? '', 'P'));
  /** A picture that failed to load gives way to the initial, as the list rows do. */
  const failedAvatar = ref('');
  const avatarImage = computed(() => {
    const avatar = source.conversation()?.avatar ?? '';
    return isSafeImageUrl(avatar) && avatar !== failedAvatar.value ? avatar : '';
  });

  return { isGroup, peerTyping, official, title, showOnlineBadge, showOfficialBadge, avatarInitial, failedAvatar, avatarImage };
}
