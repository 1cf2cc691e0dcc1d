import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MessagePage } from '../../chat-service';
import { chatMessage, conversationItem, homeKit, okPage } from '../../test-support/homeKit';
import { PERMANENT_MUTE_SECONDS } from '../../contacts/groupMembers/muteDuration';
import { replaceConversationItems } from '../state/conversationRows';
import { useConversationActions } from './useConversationActions';

let dispose: (() => void) | null = null;
afterEach(() => {
  dispose?.();
  dispose = null;
});

function openMuteDialog(kit: ReturnType<typeof homeKit>, message: ReturnType<typeof chatMessage>): void {
  kit.state.muteTargetMessage = message;
  kit.state.muteDialogOpen = true;
}

/** The shared danger dialog's confirm: the stored action, shown busy while it runs. */
async function confirm(kit: ReturnType<typeof homeKit>): Promise<void> {
  kit.state.confirmRunning = true;
  try {
    await kit.state.confirmAction?.();
  } finally {
    kit.state.confirmRunning = false;
  }
}

async function actionsKit(open = 'C2Cbob') {
  const kit = homeKit({ storage: { im_user_id: 'alice' } });
  dispose = kit.dispose;
  kit.state.conversationRows = replaceConversationItems([], [conversationItem('C2Cbob', { title: 'Bob' }), conversationItem('GROUPteam', { title: 'Team' })]);
  kit.state.friendRows = [{ userId: 'bob', remark: ' Bobby ', name: 'Bob' } as never];
  kit.state.currentConversationId = open;
  // The view's switch to the open conversation runs before any action.
  await kit.ctx.nextTick();
  const steps: string[] = [];
  const step = (name: string, result?: () => unknown) =>
    vi.fn(async (...args: unknown[]) => {
      steps.push(`${name}(${args.map((arg) => JSON.stringify(arg)).join(',')})`);
      return result?.();
    });
  const im = {
    clearHistoryMessage: step('clear'),
    pinConversation: step('pin'),
    deleteConversation: step('deleteConversation'),
    quitGroup: step('quitGroup'),
    dismissGroup: step('dismissGroup'),
    removeFromBlacklist: step('removeFromBlacklist'),
    addToBlacklist: step('addToBlacklist'),
    deleteFriend: step('deleteFriend'),
    setFriendRemark: step('setFriendRemark'),
    setConversationMuted: step('setConversationMuted'),
    deleteChatMessages: step('deleteChatMessages'),
    getGroupMemberProfile: step('getGroupMemberProfile', () => null),
    muteGroupMember: step('muteGroupMember'),
  };
  const queue = kit.neighbours.friendOpQueue;
  queue.runOrEnqueueBlock.mockImplementation(async (id) => void steps.push(`queue.block(${id})`));
  queue.runOrEnqueueDelete.mockImplementation(async (id) => void steps.push(`queue.delete(${id})`));
  const links = {
    groupRegistry: { dissolve: vi.fn(async (_groupId: unknown) => undefined) },
    warn: vi.fn(),
  };
  const refresh = vi.spyOn(kit.lists, 'scheduleConversationRefresh').mockImplementation(() => undefined);
  vi.spyOn(kit.lists, 'scheduleGroupsRefresh').mockImplementation(() => undefined);
  vi.spyOn(kit.lists, 'loadFriends').mockImplementation(async () => void steps.push('loadFriends'));
  vi.spyOn(kit.lists, 'loadBlacklist').mockImplementation(async () => void steps.push('loadBlacklist'));
  vi.spyOn(kit.cache, 'refreshGroupRole').mockImplementation(async () => {
    kit.state.allowAdminActions = true;
    return true;
  });
  const actions = useConversationActions(kit.ctx, im as never, kit.cache, kit.lists, links);
  return { kit, im, steps, links, refresh, actions, queue };
}

describe('conversation actions', () => {
  it.each(['clear', 'pin', 'mute', 'quit-group', 'dismiss-group', 'delete', 'block', 'set-remark'])('ignores "%s" without a conversation id', async (action) => {
    const { actions, steps, kit } = await actionsKit();
    await actions.handleConversationAction({ action, conversationId: '  ' });
    await actions.handleConversationAction({ action: 'archive', conversationId: 'C2Cbob' });
    expect(steps).toEqual([]);
    expect(kit.state.confirmDialogOpen).toBe(false);
    expect(kit.state.remarkDialogOpen).toBe(false);
  });

  it('clears the open conversation to an empty loaded cache and empties the composer', async () => {
    const { actions, kit, refresh } = await actionsKit();
    kit.cache.setMessageCache('C2Cbob', { messages: [chatMessage('m1')], nextCursor: 'c', finished: false, initialized: true, sdkSynced: true });
    kit.cache.showCachedMessages('C2Cbob');
    kit.state.draft = 'half typed';
    await actions.handleConversationAction({ action: 'clear', conversationId: ' C2Cbob ' });
    expect(kit.cache.getMessageCache('C2Cbob')).toEqual({ messages: [], nextCursor: '', finished: true, initialized: true, sdkSynced: true });
    expect(kit.state.currentMessages).toEqual([]);
    expect(kit.state.draft).toBe('');
    expect(refresh).toHaveBeenCalledWith(120);
  });

  it('clearing drops the reply and edit targets of the cleared conversation only', async () => {
    const { actions, kit } = await actionsKit();
    kit.state.editMessage = chatMessage('m1', { conversationID: 'C2Cbob' });
    await actions.handleConversationAction({ action: 'clear', conversationId: 'C2Cbob' });
    expect(kit.state.editMessage).toBeNull();
    kit.state.replyMessage = chatMessage('m2', { conversationID: 'C2Cbob' });
    await actions.handleConversationAction({ action: 'clear', conversationId: 'C2Cbob' });
    expect(kit.state.replyMessage).toBeNull();
    const elsewhere = chatMessage('m3', { conversationID: 'GROUPteam' });
    kit.state.replyMessage = elsewhere;
    await actions.handleConversationAction({ action: 'clear', conversationId: 'C2Ccarol' });
    expect(kit.state.replyMessage).toBe(elsewhere);
  });

  it('keeps the cleared history empty when a page asked for before the clear answers after it', async () => {
    const { actions, kit } = await actionsKit();
    let answer: (page: MessagePage) => void = () => undefined;
    kit.chat.im.getMessageList.mockImplementation(() => new Promise<MessagePage>((resolve) => (answer = resolve)));
    const loading = kit.cache.loadMessageHistory(false, 0, 'C2Cbob');
    await actions.handleConversationAction({ action: 'clear', conversationId: 'C2Cbob' });
    answer(okPage([chatMessage('cleared')]));
    await loading;
    expect(kit.cache.getMessageCache('C2Cbob').messages).toEqual([]);
    expect(kit.state.currentMessages).toEqual([]);
  });

  it('pins and deletes, closing the conversation when it was open', async () => {
    const { actions, kit, steps, refresh } = await actionsKit();
    await actions.handleConversationAction({ action: 'unpin', conversationId: 'GROUPteam' });
    await actions.handleConversationAction({ action: 'delete', conversationId: 'C2Cbob' });
    expect(steps).toEqual(['pin("GROUPteam",false)', 'deleteConversation("C2Cbob")']);
    expect(kit.state.currentConversationId).toBe('');
    expect(refresh).toHaveBeenCalledTimes(2);
  });

  it('mutes through the do-not-disturb service; a failure shows its text and refreshes nothing', async () => {
    const { actions, kit, refresh, links } = await actionsKit();
    const mute = kit.neighbours.conversationMute.setMuted;
    await actions.handleConversationAction({ action: 'mute', conversationId: 'C2Cnobody' });
    expect(mute).not.toHaveBeenCalled();
    await actions.handleConversationAction({ action: 'mute', conversationId: 'C2Cbob' });
    expect(mute).toHaveBeenCalledWith({ conversationId: 'C2Cbob', kind: 'c2c', userId: 'bob' }, true);
    expect(refresh).toHaveBeenCalledWith(80);
    refresh.mockClear();
    mute.mockRejectedValueOnce(new Error('取消免打扰失败'));
    await actions.handleConversationAction({ action: 'unmute', conversationId: 'GROUPteam' });
    expect(mute).toHaveBeenLastCalledWith({ conversationId: 'GROUPteam', kind: 'group' }, false);
    expect(links.warn).toHaveBeenCalledWith('[HomeView] set conversation mute failed', expect.objectContaining({ conversationId: 'GROUPteam', action: 'unmute' }));
    expect(kit.toast.error).toHaveBeenCalledWith('取消免打扰失败');
    expect(refresh).not.toHaveBeenCalled();
  });

  it.each([
    ['quit-group', 'quitGroup', '已退出'],
    ['dismiss-group', 'dismissGroup', '已解散'],
  ] as const)('%s removes the group conversation and says so', async (action, call, toastText) => {
    const { actions, kit, im, links } = await actionsKit('GROUPteam');
    links.groupRegistry.dissolve.mockRejectedValueOnce(new Error('offline'));
    await actions.handleConversationAction({ action, conversationId: 'group team ' });
    expect(im[call]).toHaveBeenCalledWith('team');
    expect(im.deleteConversation).toHaveBeenCalledWith('group team');
    await actions.handleConversationAction({ action, conversationId: 'GROUPteam' });
    expect(kit.state.currentConversationId).toBe('');
    expect(kit.toast.success).toHaveBeenCalledWith(toastText);
    expect(kit.lists.scheduleGroupsRefresh).toHaveBeenCalledWith(80);
  });

  it.each([
    ['quit-group', 'quitGroup', new Error(''), '退出群聊失败'],
    ['dismiss-group', 'dismissGroup', new Error('群主才能解散群聊'), '群主才能解散群聊'],
  ] as const)('a failing %s shows an error and keeps the conversation', async (action, call, error, toastText) => {
    const { actions, kit, im, links } = await actionsKit('GROUPteam');
    im[call].mockRejectedValueOnce(error);
    await actions.handleConversationAction({ action, conversationId: 'GROUPteam' });
    expect(kit.toast.error).toHaveBeenCalledWith(toastText);
    expect(im.deleteConversation).not.toHaveBeenCalled();
    expect(links.groupRegistry.dissolve).not.toHaveBeenCalled();
    expect(kit.state.currentConversationId).toBe('GROUPteam');
  });
});

describe('friend confirmations', () => {
  it('blocks after confirmation in order and closes the conversation', async () => {
    const { actions, kit, steps } = await actionsKit();
    await actions.handleConversationAction({ action: 'block', conversationId: 'C2Cbob' });
    expect(kit.state).toMatchObject({ confirmDialogOpen: true, confirmTitle: '确认拉黑好友？', confirmButtonText: '拉黑' });
    await confirm(kit);
    expect(steps).toEqual([
      'setConversationMuted({"conversationId":"C2Cbob","kind":"c2c","userId":"bob"},false)',
      'deleteFriend("bob")',
      'deleteConversation("C2Cbob")',
      'addToBlacklist(["bob"])',
      'queue.block(bob)',
      'loadFriends',
      'loadBlacklist',
    ]);
    expect(kit.state).toMatchObject({ currentConversationId: '', confirmDialogOpen: false, confirmAction: null });
    expect(kit.toast.success).toHaveBeenCalledWith('已拉黑');
  });

  it('a failed friend deletion has cleared the do-not-disturb, stops and keeps the dialog open', async () => {
    const { actions, kit, steps, im } = await actionsKit();
    im.setConversationMuted.mockRejectedValueOnce(new Error('x'));
    im.deleteConversation.mockRejectedValueOnce(new Error(''));
    actions.requestFriendConfirm('delete-friend');
    await confirm(kit);
    expect(im.setConversationMuted).toHaveBeenCalledWith({ conversationId: 'C2Cbob', kind: 'c2c', userId: 'bob' }, false);
    expect(steps).toEqual(['deleteFriend("bob")']);
    expect(im.deleteConversation).toHaveBeenCalledWith('C2Cbob');
    expect(kit.neighbours.friendOpQueue.runOrEnqueueDelete).not.toHaveBeenCalled();
    expect(kit.toast.error).toHaveBeenCalledWith('删除好友失败');
    expect(kit.state).toMatchObject({ confirmDialogOpen: true, confirmTitle: '确认删除好友？', currentConversationId: 'C2Cbob' });
  });

  it('unblocks through the friend queue, the dialog shown busy while it runs', async () => {
    const { actions, kit, queue } = await actionsKit();
    let release!: () => void;
    queue.runOrEnqueueUnblock.mockImplementationOnce(() => new Promise<void>((resolve) => (release = resolve)));
    const running = actions.handleConversationAction({ action: 'unblock', conversationId: 'C2Cbob' });
    await vi.waitFor(() => expect(queue.runOrEnqueueUnblock).toHaveBeenCalledWith('bob'));
    expect(kit.state.confirmRunning).toBe(true);
    await actions.unblockOpenPeer();
    expect(queue.runOrEnqueueUnblock).toHaveBeenCalledTimes(1);
    release();
    await running;
    expect(kit.state.confirmRunning).toBe(false);
    expect(kit.toast.success).toHaveBeenCalledWith('已取消拉黑');
  });

  it('opens the remark dialog for a friend only and saves an empty remark', async () => {
    const { actions, kit, im, queue } = await actionsKit();
    await actions.handleConversationAction({ action: 'set-remark', conversationId: 'C2Cbob' });
    expect(kit.state).toMatchObject({ remarkDialogOpen: true, remarkDraft: 'Bobby' });
    await actions.saveFriendRemark('');
    expect(im.setFriendRemark).toHaveBeenCalledWith('bob', '');
    expect(queue.runOrEnqueueRemark).toHaveBeenCalledWith('bob', '');
    expect(kit.state.remarkDialogOpen).toBe(false);
    expect(kit.toast.success).toHaveBeenCalledWith('备注已更新');
    kit.state.friendRows = [];
    await actions.handleConversationAction({ action: 'set-remark', conversationId: 'C2Cbob' });
    expect(kit.state.remarkDialogOpen).toBe(false);
  });

  it('a remark save that ends after the dialog was opened for another friend leaves that dialog alone', async () => {
    const { actions, kit, im } = await actionsKit();
    kit.state.conversationRows = replaceConversationItems([], [conversationItem('C2Cbob', { title: 'Bob' }), conversationItem('C2Ccarol', { title: 'Carol', userId: 'carol' })]);
    kit.state.friendRows = [...kit.state.friendRows, { userId: 'carol', remark: 'Caz', name: 'Carol' } as never];
    let release: () => void = () => undefined;
    im.setFriendRemark.mockImplementationOnce(() => new Promise<void>((resolve) => (release = resolve)));
    await actions.handleConversationAction({ action: 'set-remark', conversationId: 'C2Cbob' });
    const saving = actions.saveFriendRemark('Bobby B');
    kit.state.currentConversationId = 'C2Ccarol';
    await kit.ctx.nextTick();
    await actions.handleConversationAction({ action: 'set-remark', conversationId: 'C2Ccarol' });
    expect(kit.state).toMatchObject({ remarkDialogOpen: true, remarkDraft: 'Caz', remarkSaving: false });
    release();
    await saving;
    expect(im.setFriendRemark).toHaveBeenCalledWith('bob', 'Bobby B');
    expect(kit.state).toMatchObject({ remarkDialogOpen: true, remarkDraft: 'Caz', remarkSaving: false });
    await actions.saveFriendRemark('Carrie');
    expect(im.setFriendRemark).toHaveBeenLastCalledWith('carol', 'Carrie');
    expect(kit.state.remarkDialogOpen).toBe(false);
  });
});

describe('member mute', () => {
  it('refuses one\'s own message before any call and mutes another member for good', async () => {
    const { actions, kit, im } = await actionsKit('GROUPteam');
    openMuteDialog(kit, chatMessage('m1', { from: 'alice', groupID: 'team' }));
    await actions.muteMessageSender(600);
    expect(kit.toast.warning).toHaveBeenCalledWith('不能对自己禁言');
    expect(im.getGroupMemberProfile).not.toHaveBeenCalled();
    openMuteDialog(kit, chatMessage('m2', { from: '', userID: '', sdkMessage: { fromAccount: 'carol' }, groupID: '' }));
    await actions.muteMessageSender(PERMANENT_MUTE_SECONDS);
    expect(im.muteGroupMember).toHaveBeenCalledWith('team', 'carol', PERMANENT_MUTE_SECONDS);
    expect(kit.toast.success).toHaveBeenCalledWith('已禁言 永久');
    expect(kit.state.muteDialogOpen).toBe(false);
  });

  it('warns of a message without a sender by its ids and field names, never its content', async () => {
    const { actions, kit, im, links } = await actionsKit('GROUPteam');
    const secret = 'meet me at 5, pin 4711';
    const raw = { ID: 'm1', payload: { text: secret }, cloudCustomData: secret };
    openMuteDialog(kit, chatMessage('m1', { from: '', userID: '', text: secret, groupID: 'team', rawMessage: raw, sdkMessage: raw }));
    await actions.muteMessageSender(600);
    expect(kit.toast.warning).toHaveBeenCalledWith('无法识别要禁言的群成员');
    expect(im.muteGroupMember).not.toHaveBeenCalled();
    expect(links.warn).toHaveBeenCalledWith(
      '[HomeView] resolve group mute target failed',
      expect.objectContaining({ messageID: 'm1', conversationId: 'GROUPteam', groupID: 'team', rawMessageKeys: ['ID', 'payload', 'cloudCustomData'] }),
    );
    expect(JSON.stringify(links.warn.mock.calls)).not.toContain('4711');
  });

  it.each([
    ['the user is no administrator', false, null, '仅群主或管理员可执行此操作'],
    ['the target is an administrator', true, { role: 'Admin' }, '不能禁言群主或管理员'],
  ])('refuses when %s and keeps the dialog open', async (_case, admin, member, text) => {
    const { actions, kit, im } = await actionsKit('GROUPteam');
    vi.mocked(kit.cache.refreshGroupRole).mockImplementation(async () => {
      kit.state.allowAdminActions = admin;
      return admin;
    });
    im.getGroupMemberProfile.mockResolvedValueOnce(member);
    openMuteDialog(kit, chatMessage('m1', { from: 'carol' }));
    await actions.muteMessageSender(600);
    expect(kit.toast.error).toHaveBeenCalledWith(text);
    expect(im.muteGroupMember).not.toHaveBeenCalled();
    expect(kit.state.muteDialogOpen).toBe(true);
  });
});
