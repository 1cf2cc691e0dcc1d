import type { ImService } from '../../chat-service';
import { trimmedThrownTextOr } from '../../shell/errorText';
import type { HomeContext } from '../state/homeContext';
import type { HomeLists } from '../state/homeLists';
import type { HomeFriendOpQueue } from '../state/homeNeighbours';
import type { HomeState } from '../state/homeState';
import type { OpenConversation } from './openConversation';

export type FriendConfirmKind = 'block' | 'delete-friend';

const FRIEND_CONFIRM_TEXTS: Record<FriendConfirmKind, { title: string; message: string; confirm: string }> = {
  block: { title: '确认拉黑好友？', message: '拉黑后将无法接收对方消息，并会同时删除好友关系。', confirm: '拉黑' },
  'delete-friend': { title: '确认删除好友？', message: '删除后你们将不再是好友，对方会从你的好友列表中移除（可重新添加）。', confirm: '删除' },
};

export interface FriendConfirmationsInputs {
  state: Pick<HomeState, 'confirmTitle' | 'confirmMessage' | 'confirmButtonText' | 'confirmAction' | 'confirmDialogOpen' | 'confirmRunning'>;
  im: Pick<ImService, 'setConversationMuted' | 'deleteFriend' | 'deleteConversation' | 'addToBlacklist' | 'removeFromBlacklist'>;
  friendOpQueue: Pick<HomeFriendOpQueue, 'runOrEnqueueBlock' | 'runOrEnqueueDelete' | 'runOrEnqueueUnblock'>;
  lists: Pick<HomeLists, 'loadFriends' | 'loadBlacklist' | 'scheduleConversationRefresh'>;
  toast: Pick<HomeContext['toast'], 'error' | 'success'>;
  open: OpenConversation;
}

/** Blocking, deleting and unblocking the open conversation's friend, the first two behind the danger dialog. */
export function useFriendConfirmations({ state, im, friendOpQueue, lists, toast, open: { openPeer, closeOpenConversation } }: FriendConfirmationsInputs) {
  /** The shared danger dialog runs the stored action and shows it busy meanwhile. */
  function requestFriendConfirm(kind: FriendConfirmKind): void {
    const texts = FRIEND_CONFIRM_TEXTS[kind];
    state.confirmTitle = texts.title;
    state.confirmMessage = texts.message;
    state.confirmButtonText = texts.confirm;
    state.confirmAction = () => leaveFriend(kind);
    state.confirmDialogOpen = true;
  }

  async function leaveFriend(kind: FriendConfirmKind): Promise<void> {
    const open = openPeer();
    if (!open) return;
    const { conversationId, peer } = open;
    try {
      await im.setConversationMuted({ conversationId, kind: 'c2c', userId: peer }, false).catch(() => undefined);
      await im.deleteFriend(peer);
      await im.deleteConversation(conversationId);
      if (kind === 'block') {
        await im.addToBlacklist([peer]);
        await friendOpQueue.runOrEnqueueBlock(peer);
        await Promise.all([lists.loadFriends(), lists.loadBlacklist()]);
      } else {
        await friendOpQueue.runOrEnqueueDelete(peer);
        await lists.loadFriends();
      }
      closeOpenConversation(conversationId);
      lists.scheduleConversationRefresh(80);
      toast.success(kind === 'block' ? '已拉黑' : '已删除好友');
      state.confirmDialogOpen = false;
      state.confirmAction = null;
    } catch (error) {
      toast.error(trimmedThrownTextOr(error, kind === 'block' ? '拉黑好友失败' : '删除好友失败'));
    }
  }

  async function unblockOpenPeer(): Promise<void> {
    const open = openPeer();
    if (!open || state.confirmRunning) return;
    state.confirmRunning = true;
    try {
      await im.removeFromBlacklist([open.peer]);
      await friendOpQueue.runOrEnqueueUnblock(open.peer);
      await lists.loadBlacklist();
      lists.scheduleConversationRefresh(80);
      toast.success('已取消拉黑');
    } catch (error) {
      toast.error(trimmedThrownTextOr(error, '取消拉黑失败'));
    } finally {
      state.confirmRunning = false;
    }
  }

  return { requestFriendConfirm, unblockOpenPeer };
}
