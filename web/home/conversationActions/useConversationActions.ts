import type { ImService } from '../../chat-service';
import type { GroupRegistryService } from '../../contacts/services/groupRegistryApi';
import { releaseComposerTargets } from '../messages/composerTargets';
import type { HomeContext } from '../state/homeContext';
import { emptyMessageCache } from '../state/homeState';
import type { MessageCacheApi } from '../messages/useMessageCache';
import type { HomeLists } from '../state/homeLists';
import { useConversationMuting } from './useConversationMuting';
import { useFriendConfirmations, type FriendConfirmKind } from './useFriendConfirmations';
import { useFriendRemark } from './useFriendRemark';
import { useGroupLeaving } from './useGroupLeaving';
import { useMemberMute } from './useMemberMute';
import { useOpenConversation } from './openConversation';

export { memberMuteTargetName } from './useMemberMute';

export type ConversationAction =
  | 'set-remark'
  | 'share-card'
  | 'block'
  | 'unblock'
  | 'delete-friend'
  | 'clear'
  | 'pin'
  | 'unpin'
  | 'mute'
  | 'unmute'
  | 'quit-group'
  | 'dismiss-group'
  | 'delete';

export interface ConversationActionRequest {
  action: string;
  conversationId: string;
}

export type ConversationActionsIm = Pick<
  ImService,
  | 'clearHistoryMessage'
  | 'pinConversation'
  | 'deleteConversation'
  | 'quitGroup'
  | 'dismissGroup'
  | 'removeFromBlacklist'
  | 'addToBlacklist'
  | 'deleteFriend'
  | 'setFriendRemark'
  | 'setConversationMuted'
  | 'getGroupMemberProfile'
  | 'muteGroupMember'
>;

export interface ConversationActionLinks {
  groupRegistry: Pick<GroupRegistryService, 'dissolve'>;
  warn?(message: string, detail: unknown): void;
}

/**
 * What the conversation list's menu and the chat header's menu ask of a conversation (a shared
 * card is the forwarding area's), and the friend confirmations, remark and member-mute dialogs
 * behind them: the chat service first, then the backend (friend queue, do-not-disturb service,
 * group registry), then the list reloads.
 */
export function useConversationActions(ctx: HomeContext, im: ConversationActionsIm, cache: MessageCacheApi, lists: HomeLists, links: ConversationActionLinks) {
  const { state, derived, toast, storage, neighbours } = ctx;
  const warn = links.warn ?? ((message: string, detail: unknown) => console.warn(message, detail));
  const open = useOpenConversation({ state, derived, cache });
  const { closeOpenConversation } = open;
  const { removeGroupConversation, leaveGroup } = useGroupLeaving({ im, groupRegistry: links.groupRegistry, lists, toast, warn, closeOpenConversation });
  const { setMuted } = useConversationMuting({ state, conversationMute: neighbours.conversationMute, lists, toast, warn });
  const { requestFriendConfirm, unblockOpenPeer } = useFriendConfirmations({ state, im, friendOpQueue: neighbours.friendOpQueue, lists, toast, open });
  const { openRemarkDialog, closeRemarkDialog, saveFriendRemark } = useFriendRemark({ state, im, friendOpQueue: neighbours.friendOpQueue, lists, toast, openPeer: open.openPeer });
  const { closeMemberMuteDialog, muteMessageSender } = useMemberMute({ state, derived, storage, im, cache, toast, warn });

  async function handleConversationAction(request: ConversationActionRequest): Promise<void> {
    const id = (request.conversationId ?? '').trim();
    if (id === '') return;
    switch (request.action as ConversationAction) {
      case 'set-remark':
        return openRemarkDialog();
      case 'block':
      case 'delete-friend':
        return requestFriendConfirm(request.action as FriendConfirmKind);
      case 'unblock':
        return unblockOpenPeer();
      case 'clear':
        await im.clearHistoryMessage(id);
        // Dropped first, so that a page asked for before the clear is not merged back in.
        cache.dropMessageCache(id);
        cache.setMessageCache(id, emptyMessageCache(true));
        if (state.currentConversationId === id) {
          cache.showCachedMessages(id);
          state.draft = '';
          releaseComposerTargets(state, () => true);
        }
        lists.scheduleConversationRefresh(120);
        return;
      case 'pin':
      case 'unpin':
        await im.pinConversation(id, request.action === 'pin');
        lists.scheduleConversationRefresh(80);
        return;
      case 'mute':
      case 'unmute':
        return setMuted(id, request.action === 'mute');
      case 'quit-group':
      case 'dismiss-group':
        return leaveGroup(id, request.action === 'dismiss-group');
      case 'delete':
        await im.deleteConversation(id);
        closeOpenConversation(id);
        lists.scheduleConversationRefresh(80);
        return;
      default:
        return;
    }
  }

  return {
    handleConversationAction,
    requestFriendConfirm,
    unblockOpenPeer,
    openRemarkDialog,
    closeRemarkDialog,
    saveFriendRemark,
    closeMemberMuteDialog,
    muteMessageSender,
    removeGroupConversation,
  };
}

export type ConversationActionsApi = ReturnType<typeof useConversationActions>;
