import type { ImService } from '../../chat-service';
import { trimmedThrownTextOr } from '../../shell/errorText';
import type { HomeContext } from '../state/homeContext';
import type { HomeLists } from '../state/homeLists';
import type { HomeFriendOpQueue } from '../state/homeNeighbours';
import type { HomeState } from '../state/homeState';
import type { OpenConversation } from './openConversation';

export interface FriendRemarkInputs {
  state: Pick<HomeState, 'friendRows' | 'remarkSaving' | 'remarkDraft' | 'remarkDialogOpen'>;
  im: Pick<ImService, 'setFriendRemark'>;
  friendOpQueue: Pick<HomeFriendOpQueue, 'runOrEnqueueRemark'>;
  lists: Pick<HomeLists, 'loadFriends' | 'scheduleConversationRefresh'>;
  toast: Pick<HomeContext['toast'], 'error' | 'success'>;
  openPeer: OpenConversation['openPeer'];
}

/** The remark dialog of the open conversation's friend. */
export function useFriendRemark({ state, im, friendOpQueue, lists, toast, openPeer }: FriendRemarkInputs) {
  // Each opening of the remark dialog is its own: a save still running for an earlier one
  // neither shows in it nor closes it.
  let remarkOpening = 0;

  function openRemarkDialog(): void {
    const open = openPeer();
    const friend = open ? state.friendRows.find((row) => row.userId === open.peer) : undefined;
    if (!friend) return;
    remarkOpening += 1;
    state.remarkSaving = false;
    state.remarkDraft = (friend.remark ?? '').trim();
    state.remarkDialogOpen = true;
  }

  function closeRemarkDialog(): void {
    if (!state.remarkSaving) state.remarkDialogOpen = false;
  }

  async function saveFriendRemark(remark: string): Promise<void> {
    const open = openPeer();
    if (!open || state.remarkSaving) return;
    const opening = remarkOpening;
    const isShown = () => opening === remarkOpening;
    state.remarkSaving = true;
    try {
      await im.setFriendRemark(open.peer, remark);
      await friendOpQueue.runOrEnqueueRemark(open.peer, remark);
      await lists.loadFriends();
      lists.scheduleConversationRefresh(80);
      if (isShown()) state.remarkDialogOpen = false;
      toast.success('备注已更新');
    } catch (error) {
      toast.error(trimmedThrownTextOr(error, '设置备注失败'));
    } finally {
      if (isShown()) state.remarkSaving = false;
    }
  }

  return { openRemarkDialog, closeRemarkDialog, saveFriendRemark };
}
