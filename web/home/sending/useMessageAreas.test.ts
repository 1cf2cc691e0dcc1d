import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AudioAsset, ChatMessage, ImageAsset, PickedFile } from '../../chat-service';
import { signedInService } from '../../test-support/chatService';
import { chatMessage, conversationItem, homeKit } from '../../test-support/homeKit';
import { replaceConversationItems, type FriendListItem } from '../state/conversationRows';
import { applyCachedMessageModifications } from '../messages/useMessageEvents';
import { useMessageAreas, type MessageAreaPorts, type MessageAreasIm } from './useMessageAreas';
import type { VoiceRecorder } from '../voice/voiceRecorder';

let dispose: (() => void) | null = null;
afterEach(() => {
  dispose?.();
  dispose = null;
  vi.useRealTimers();
});

function friend(userId: string, fields: Partial<FriendListItem> = {}): FriendListItem {
  return { id: userId, userId, remark: '', nick: userId.toUpperCase(), name: userId.toUpperCase(), statusText: '', signature: '', online: false, avatar: '', ...fields };
}

function clip(url = 'blob:clip-1'): AudioAsset {
  const file = new File(['voice'], 'voice-1.m4a', { type: 'audio/mp4' });
  const sdkPayloadFile = Object.assign(file, { duration: 1200, fileSize: 5, uri: url, tempFilePath: url, fileName: 'voice-1.m4a' });
  return { file, sdkPayloadFile, fileName: 'voice-1.m4a', fileSize: 5, mimeType: 'audio/mp4', extension: 'm4a', durationMs: 1200, durationSeconds: 2, localAudioUrl: url };
}

/** A recorder that records whatever clip the test gives it next. */
function fakeRecorder() {
  const clips: AudioAsset[] = [];
  let recording = false;
  const recorder: VoiceRecorder & { next(asset: AudioAsset): void; startError: Error | null } = {
    startError: null,
    next: (asset) => void clips.push(asset),
    start: vi.fn(async () => {
      if (recorder.startError) throw recorder.startError;
      recording = true;
    }),
    stop: vi.fn(async () => {
      recording = false;
      const next = clips.shift();
      if (!next) throw new Error('录音内容为空，请重试');
      return next;
    }),
    cancel: vi.fn(() => void (recording = false)),
    dispose: vi.fn(() => void (recording = false)),
    isRecording: () => recording,
  };
  return recorder;
}

/** alice's main window over the stand-in cloud, bob's chat open; bob is a friend with a remark. */
async function areasKit(options: { open?: string; im?: (service: MessageAreasIm) => MessageAreasIm } = {}) {
  const chat = await signedInService('alice');
  const kit = homeKit();
  dispose = kit.dispose;
  kit.state.conversationRows = replaceConversationItems(
    [],
    [conversationItem('C2Cbob', { title: 'Bobby (remark)' }), conversationItem('C2Ccarol', { title: 'Carol' }), conversationItem('GROUPteam', { title: 'Team' })],
  );
  kit.state.friendRows = [friend('bob', { remark: 'Bobby (remark)', name: 'Bobby (remark)', nick: 'BOB' }), friend('carol')];
  kit.state.currentConversationId = options.open ?? 'C2Cbob';
  kit.state.profileName = 'Alice';
  const recorder = fakeRecorder();
  const revoked: string[] = [];
  const favorites: unknown[] = [];
  const clipboard: string[] = [];
  const ports: MessageAreaPorts = {
    pickers: {
      pickImage: async () => null,
      prepareImageAsset: async () => ({}) as ImageAsset,
      pickFile: async () => null,
      prepareFileAsset: (picked: PickedFile) => ({ file: picked.file, fileName: picked.file.name, fileSize: picked.file.size, mimeType: '', extension: '', sourcePath: '' }),
      pickVideo: vi.fn(async () => ({ file: new File(['mp4-bytes'], 'clip.mp4', { type: 'video/mp4' }), sourcePath: '' })),
      prepareVideoAsset: vi.fn(async () => {
        throw new Error('读取视频信息超时');
      }),
      ensureLocationPermission: vi.fn(async () => ({ granted: true, message: '' })),
      createObjectUrl: () => 'blob:video',
      now: () => 1_700_000_000_000,
      random: Math.random,
      delay: async () => undefined,
    },
    voice: {
      createRecorder: () => recorder,
      requestMicrophone: vi.fn(async () => ({ granted: true, message: '' })),
      revokeObjectUrl: (url) => void revoked.push(url),
    },
    menu: {
      writeClipboard: async (text) => void clipboard.push(text),
      addFavorite: async (payload) => {
        favorites.push(payload);
        return { duplicated: favorites.length > 1 };
      },
    },
  };
  const im = options.im ? options.im(chat.service) : chat.service;
  const areas = useMessageAreas(kit, im, ports);
  kit.lifecycle.installWatchers(areas.handleConversationChange);
  const rowsOf = (id: string) => kit.cache.getMessageCache(id).messages;
  return { ...chat, kit, areas, ports, recorder, revoked, favorites, clipboard, rowsOf };
}

async function sendText(kit: Awaited<ReturnType<typeof areasKit>>, text: string): Promise<ChatMessage> {
  await kit.areas.sending.handleSendMessage({ text });
  return kit.rowsOf(kit.kit.state.currentConversationId).at(-1)!;
}

describe('message menu', () => {
  it('copies the text, and tells when there is none', async () => {
    const kit = await areasKit();
    const menu = kit.areas.actions.handleMessageMenuAction;
    await menu({ action: 'copy', message: chatMessage('m1', { text: ' hello ' }), conversationKind: 'c2c' });
    await menu({ action: 'copy', message: chatMessage('m2', { type: 'TIMImageElem', text: '', previewText: '' }), conversationKind: 'c2c' });
    expect(kit.clipboard).toEqual(['hello']);
    expect(kit.kit.toast.success).toHaveBeenCalledWith('已复制');
    expect(kit.kit.toast.info).toHaveBeenCalledWith('当前消息暂无可复制文本');
  });

  it('recalls an own message: the row reads the notice and the peer sees the recall', async () => {
    const kit = await areasKit();
    const sent = await sendText(kit, 'oops');
    await kit.areas.actions.handleMessageMenuAction({ action: 'revoke', message: sent, conversationKind: 'c2c' });
    expect(kit.rowsOf('C2Cbob').at(-1)).toMatchObject({ isRevoked: true, text: '您撤回了一条消息' });
    expect(kit.kit.toast.success).toHaveBeenCalledWith('已撤回消息');
    expect(kit.cloud.history('bob', 'C2Calice').messageList.at(-1)?.isRevoked).toBe(true);
  });

  it('recalling a member message in a group needs the administrator role', async () => {
    const kit = await areasKit({ open: 'GROUPteam' });
    const theirs = chatMessage('g1', { conversationID: 'GROUPteam', kind: 'group', from: 'carol', isSelf: false });
    kit.kit.cache.refreshGroupRole = vi.fn(async () => {
      kit.kit.state.allowAdminActions = false;
      return false;
    });
    await kit.areas.actions.handleMessageMenuAction({ action: 'revoke', message: theirs, conversationKind: 'group' });
    expect(kit.kit.toast.warning).toHaveBeenCalledWith('仅群主或管理员可执行此操作');
    await kit.areas.actions.handleMessageMenuAction({ action: 'mute', message: { ...theirs, conversationID: 'GROUPother' }, conversationKind: 'group' });
    expect(kit.kit.toast.warning).toHaveBeenCalledWith('请在当前群会话中执行该操作');
    expect(kit.kit.state.muteDialogOpen).toBe(false);
  });

  it('"edit" and "mute" do nothing in a one-to-one chat; "reply" ends an edit but keeps the typed text', async () => {
    const kit = await areasKit();
    const message = chatMessage('m1', { text: 'first' });
    await kit.areas.actions.handleMessageMenuAction({ action: 'edit', message, conversationKind: 'c2c' });
    await kit.areas.actions.handleMessageMenuAction({ action: 'mute', message, conversationKind: 'c2c' });
    expect(kit.kit.state.editMessage).toBeNull();
    expect(kit.kit.state.muteDialogOpen).toBe(false);
    kit.areas.actions.startEditMessage(message);
    kit.kit.state.draft = 'first, edited';
    await kit.areas.actions.handleMessageMenuAction({ action: 'reply', message: chatMessage('m2'), conversationKind: 'c2c' });
    expect(kit.kit.state.editMessage).toBeNull();
    expect(kit.kit.state.replyMessage?.messageID).toBe('m2');
    expect(kit.kit.state.draft).toBe('first, edited');
  });

  const revoke = vi.fn(async () => null);
  it.each([
    ['edit', (kit: Awaited<ReturnType<typeof areasKit>>) => kit.kit.state.editMessage === null && kit.kit.state.draft === 'typed in crew'],
    ['mute', (kit: Awaited<ReturnType<typeof areasKit>>) => !kit.kit.state.muteDialogOpen && kit.kit.state.muteTargetMessage === null],
    ['revoke', (kit: Awaited<ReturnType<typeof areasKit>>) => revoke.mock.calls.length === 0],
  ] as const)('a group check answered after another group was opened does not "%s" there', async (action, untouched) => {
    revoke.mockClear();
    const kit = await areasKit({ open: 'GROUPteam', im: (service) => Object.assign(Object.create(service), { revokeChatMessage: revoke }) });
    kit.kit.state.conversationRows = replaceConversationItems([], [conversationItem('GROUPteam', { title: 'Team' }), conversationItem('GROUPcrew', { title: 'Crew' })]);
    const theirs = chatMessage('g1', { conversationID: 'GROUPteam', kind: 'group', from: 'carol', isSelf: false, text: 'in team' });
    const answers: (() => void)[] = [];
    kit.kit.cache.refreshGroupRole = vi.fn(() => new Promise<boolean>((resolve) => void answers.push(() => resolve(true))));
    const pending = kit.areas.actions.handleMessageMenuAction({ action, message: theirs, conversationKind: 'group' });
    kit.kit.state.currentConversationId = 'GROUPcrew';
    await kit.kit.ctx.nextTick();
    kit.kit.state.draft = 'typed in crew';
    // The user is an administrator of the group now open.
    kit.kit.state.allowAdminActions = true;
    for (const answer of answers) answer();
    await pending;
    expect(untouched(kit)).toBe(true);
    expect(kit.kit.toast.warning).toHaveBeenCalledWith('请在当前群会话中执行该操作');
  });

  it('favourites what qualifies and tells a second add apart', async () => {
    const kit = await areasKit();
    const sent = await sendText(kit, 'keep this\nsecond line');
    await kit.areas.actions.handleMessageMenuAction({ action: 'favorite', message: sent, conversationKind: 'c2c' });
    await kit.areas.actions.handleMessageMenuAction({ action: 'favorite', message: sent, conversationKind: 'c2c' });
    await kit.areas.actions.handleMessageMenuAction({ action: 'favorite', message: { ...sent, status: 'fail' }, conversationKind: 'c2c' });
    expect(kit.favorites).toHaveLength(2);
    expect(kit.favorites[0]).toMatchObject({ conversationId: 'c2c_bob', elemType: 1, summary: 'keep this', fromName: 'Alice', textContent: 'keep this\nsecond line' });
    expect(kit.kit.toast.success).toHaveBeenCalledWith('已收藏');
    expect(kit.kit.toast.info).toHaveBeenCalledWith('已收藏过');
    expect(kit.kit.toast.info).toHaveBeenCalledWith('当前消息暂不支持收藏');
  });
});

describe('group side panel and mention tip', () => {
  it('the members button works in a group only and closes the profile pane first', async () => {
    const kit = await areasKit();
    kit.areas.actions.toggleGroupSidebar();
    expect(kit.kit.state.groupSidebarOpen).toBe(false);
    kit.kit.state.currentConversationId = 'GROUPteam';
    await kit.kit.ctx.nextTick();
    const open = kit.kit.state.groupSidebarOpen;
    kit.kit.state.userProfilePaneOpen = true;
    kit.areas.actions.toggleGroupSidebar();
    expect(kit.kit.state).toMatchObject({ userProfilePaneOpen: false, groupSidebarOpen: !open });
  });

  it.each([
    [[{ type: 'at-all', sequence: 1 }, { type: 'at-me', sequence: 2 }], 'at-me'],
    [[{ type: 'at-all', sequence: 1 }], 'at-all'],
    [[], null],
  ] as const)('the tip of %j is %s', async (atInfoList, type) => {
    const kit = await areasKit({ open: 'GROUPteam' });
    kit.kit.state.conversationRows = replaceConversationItems([], [conversationItem('GROUPteam', { atInfoList: [...atInfoList] })]);
    expect(kit.areas.conversationAtTip.value?.type ?? null).toBe(type);
  });
});

describe('multi-select and deletion', () => {
  it('selects in order, deletes the selection after the confirmation and leaves multi-select', async () => {
    const kit = await areasKit();
    const first = await sendText(kit, 'one');
    const second = await sendText(kit, 'two');
    const third = await sendText(kit, 'three');
    const { actions, deletion } = kit.areas;
    actions.enterMultiSelect(third);
    actions.toggleMessageSelection(first);
    actions.toggleMessageSelection(second);
    actions.toggleMessageSelection(third);
    expect(kit.kit.state.selectedMessageIds).toEqual([first.messageID, second.messageID]);
    actions.deleteSelectedMessages();
    expect(kit.kit.state).toMatchObject({ confirmDialogOpen: true, confirmTitle: '确认删除这些消息？', confirmMessage: '删除后将无法恢复，确定删除已选中的 2 条消息吗？' });
    await deletion.confirmPendingAction();
    expect(kit.rowsOf('C2Cbob').map((row) => row.text)).toEqual(['three']);
    expect(kit.kit.state).toMatchObject({ multiSelectMode: false, selectedMessageIds: [], confirmDialogOpen: false });
    expect(kit.kit.toast.success).toHaveBeenCalledWith('已删除 2 条消息');
  });

  it.each<[string, 'edit' | 'reply', (kit: Awaited<ReturnType<typeof areasKit>>, message: ChatMessage) => Promise<void>]>([
    ['deleted', 'edit', async (kit, message) => {
      await kit.areas.actions.handleMessageMenuAction({ action: 'delete', message, conversationKind: 'c2c' });
      await kit.areas.deletion.confirmPendingAction();
    }],
    ['deleted', 'reply', async (kit, message) => {
      await kit.areas.actions.handleMessageMenuAction({ action: 'delete', message, conversationKind: 'c2c' });
      await kit.areas.deletion.confirmPendingAction();
    }],
    ['recalled', 'edit', (kit, message) => kit.areas.actions.handleMessageMenuAction({ action: 'revoke', message, conversationKind: 'c2c' })],
    ['recalled', 'reply', (kit, message) => kit.areas.actions.handleMessageMenuAction({ action: 'revoke', message, conversationKind: 'c2c' })],
    ['recalled by its sender', 'reply', async (kit, message) => applyCachedMessageModifications(kit.kit.ctx, kit.kit.cache, kit.kit.lists)([{ ...message, isRevoked: true }])],
  ])('a message %s while it is the %s target stops being it; the next send is a new plain message', async (_case, mode, removeIt) => {
    const kit = await areasKit();
    const target = await sendText(kit, 'earlier');
    if (mode === 'edit') kit.areas.actions.startEditMessage(target);
    else kit.areas.actions.startReply(target);
    kit.kit.state.draft = 'typed after';
    await removeIt(kit, target);
    expect(kit.kit.state).toMatchObject({ editMessage: null, replyMessage: null, draft: 'typed after' });
    await kit.areas.sending.handleSendMessage({ text: 'typed after' });
    expect(kit.rowsOf('C2Cbob').at(-1)).toMatchObject({ text: 'typed after', cloudCustomData: '' });
    expect(kit.rowsOf('C2Cbob').at(-1)?.messageID).not.toBe(target.messageID);
  });

  it('a failed deletion keeps the dialog open and the rows', async () => {
    const kit = await areasKit({ im: (service) => Object.assign(Object.create(service), { deleteChatMessages: async () => Promise.reject(new Error('删除消息失败了')) }) });
    const sent = await sendText(kit, 'stay');
    await kit.areas.actions.handleMessageMenuAction({ action: 'delete', message: sent, conversationKind: 'c2c' });
    await kit.areas.deletion.confirmPendingAction();
    expect(kit.kit.toast.error).toHaveBeenCalledWith('删除消息失败了');
    expect(kit.kit.state.confirmDialogOpen).toBe(true);
    expect(kit.rowsOf('C2Cbob')).toHaveLength(1);
  });

  it('a selection of tips only cannot be forwarded', async () => {
    const kit = await areasKit();
    const tip = chatMessage('t1', { type: 'TIMGroupTipElem' });
    kit.kit.cache.setMessageCache('C2Cbob', { ...kit.kit.cache.getMessageCache('C2Cbob'), messages: [tip], initialized: true });
    kit.kit.cache.showCachedMessages('C2Cbob');
    kit.areas.actions.enterMultiSelect(tip);
    kit.areas.forwarding.openForwardSelectedDialog(kit.areas.actions.selectedMessages.value);
    expect(kit.kit.toast.info).toHaveBeenCalledWith('请先选择可转发的消息');
    expect(kit.kit.state.forwardDialogOpen).toBe(false);
  });
});

describe('forwarding', () => {
  it.each([
    ['share-card', 'C2Cbob', true],
    ['share-card', '  ', false],
    ['pin', 'C2Cbob', false],
  ])('answers the conversation action %s for "%s": %s, and opens the card dialog only when it answers', async (action, conversationId, answered) => {
    const kit = await areasKit();
    expect(kit.areas.answerConversationAction({ action, conversationId })).toBe(answered);
    expect(kit.kit.state.forwardDialogOpen).toBe(answered);
    if (answered) expect(kit.kit.state.forwardMode).toBe('card');
  });

  it('forwards each message to each target, targets outer, and the peers receive them', async () => {
    const kit = await areasKit();
    const sent = [await sendText(kit, 'a'), await sendText(kit, 'b'), await sendText(kit, 'c')];
    const order: string[] = [];
    const forward = kit.service.forwardChatMessage.bind(kit.service);
    kit.service.forwardChatMessage = (source, target, options) => {
      order.push(`${target.conversationID}:${source.text}`);
      return forward(source, target, options);
    };
    kit.areas.actions.enterMultiSelect();
    for (const message of sent) kit.areas.actions.toggleMessageSelection(message);
    kit.areas.forwarding.openForwardSelectedDialog(kit.areas.actions.selectedMessages.value);
    expect(kit.areas.forwarding.dialogTexts.value.title).toBe('逐条转发 3 条消息 · Bobby (remark)');
    const [carol, team] = [kit.areas.forwarding.recentTargets.value[1]!, kit.areas.forwarding.recentTargets.value[2]!];
    await kit.areas.forwarding.confirmForward([carol, team]);
    expect(order).toEqual(['C2Ccarol:a', 'C2Ccarol:b', 'C2Ccarol:c', 'GROUPteam:a', 'GROUPteam:b', 'GROUPteam:c']);
    expect(kit.cloud.history('carol', 'C2Calice').messageList.map((message) => (message.payload as { text: string }).text)).toEqual(['a', 'b', 'c']);
    expect(kit.rowsOf('GROUPteam').map((row) => row.status)).toEqual(['success', 'success', 'success']);
    expect(kit.kit.state).toMatchObject({ forwardDialogOpen: false, multiSelectMode: true, selectedMessageIds: [] });
    expect(kit.kit.toast.success).toHaveBeenCalledWith('已转发消息');
  });

  it('a forward of a selection that ends after another conversation was opened leaves the selection and dialog made there', async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((open) => (release = open));
    const kit = await areasKit({
      im: (service) =>
        Object.assign(Object.create(service), {
          forwardChatMessage: async (...args: Parameters<MessageAreasIm['forwardChatMessage']>) => {
            await gate;
            return service.forwardChatMessage(...args);
          },
        }),
    });
    const fromBob = await sendText(kit, 'to forward');
    kit.areas.actions.enterMultiSelect();
    kit.areas.actions.toggleMessageSelection(fromBob);
    kit.areas.forwarding.openForwardSelectedDialog(kit.areas.actions.selectedMessages.value);
    const forwarding = kit.areas.forwarding.confirmForward([kit.areas.forwarding.recentTargets.value[1]!]);
    kit.kit.state.currentConversationId = 'GROUPteam';
    await kit.kit.ctx.nextTick();
    const inTeam = await sendText(kit, 'team message');
    kit.areas.actions.enterMultiSelect();
    kit.areas.actions.toggleMessageSelection(inTeam);
    kit.areas.forwarding.openForwardSelectedDialog(kit.areas.actions.selectedMessages.value);
    release();
    await forwarding;
    expect(kit.cloud.history('carol', 'C2Calice').messageList).toHaveLength(1);
    expect(kit.kit.state).toMatchObject({ multiSelectMode: true, selectedMessageIds: [inTeam.messageID], forwardDialogOpen: true, forwardMode: 'messages' });
    expect(kit.kit.state.forwardMessages.map((message) => message.messageID)).toEqual([inTeam.messageID]);
    expect(kit.kit.toast.success).toHaveBeenCalledWith('已转发消息');
  });

  it('one failing target still lets the others receive; the toast names the count', async () => {
    const kit = await areasKit();
    const sent = await sendText(kit, 'hi');
    kit.areas.forwarding.openForwardMessageDialog(sent);
    await kit.areas.forwarding.confirmForward([{ id: 'C2C', kind: 'c2c', title: 'nobody', avatar: '', subtitle: '' }, kit.areas.forwarding.recentTargets.value[1]!]);
    expect(kit.cloud.history('carol', 'C2Calice').messageList).toHaveLength(1);
    expect(kit.kit.toast.error).toHaveBeenCalledWith('转发失败：1 个');
  });

  it("shares the open peer's card with their own nickname, not the sharer's remark", async () => {
    const kit = await areasKit();
    kit.areas.forwarding.openShareCardDialog();
    expect(kit.kit.state.forwardMode).toBe('card');
    await kit.areas.forwarding.confirmForward([kit.areas.forwarding.recentTargets.value[1]!]);
    const card = kit.rowsOf('C2Ccarol').at(-1)?.userCard;
    expect(card).toMatchObject({ userId: 'bob', nickname: 'BOB' });
    expect(kit.kit.toast.success).toHaveBeenCalledWith('已发送名片');
  });

  it('sharing a card from a group does nothing', async () => {
    const kit = await areasKit({ open: 'GROUPteam' });
    kit.areas.forwarding.openShareCardDialog();
    expect(kit.kit.state.forwardDialogOpen).toBe(false);
  });

  it('searches contacts after a pause, offers friends only and drops a cleared search', async () => {
    const search = vi.fn(async () => ({ list: [{ userID: 'dave' }, { userID: 'carol' }], nextCursor: '', finished: true, totalCount: 2, cloudEnabled: true, unavailableReason: '' }));
    const kit = await areasKit({ im: (service) => Object.assign(Object.create(service), { searchCloudUsers: search }) });
    const { forwarding } = kit.areas;
    vi.useFakeTimers();
    forwarding.searchForwardContacts('ca');
    forwarding.searchForwardContacts('');
    await vi.advanceTimersByTimeAsync(300);
    expect(search).not.toHaveBeenCalled();
    forwarding.searchForwardContacts(' car ');
    expect(kit.kit.state.forwardContactSearching).toBe(true);
    await vi.advanceTimersByTimeAsync(220);
    expect(search).toHaveBeenCalledWith('car', 50, '');
    expect(kit.kit.state.forwardContactResults.map((target) => target.id)).toEqual(['C2Ccarol']);
    expect(kit.kit.state.forwardContactSearching).toBe(false);
  });
});

describe('voice composer', () => {
  it('records, sends, and a failed send keeps the clip for another try', async () => {
    let fail = true;
    const kit = await areasKit({
      im: (service) => Object.assign(Object.create(service), { sendAudioMessage: (request: Parameters<MessageAreasIm['sendAudioMessage']>[0]) => (fail ? Promise.reject(new Error('网络不可用')) : service.sendAudioMessage(request)) }),
    });
    const { voice } = kit.areas;
    await voice.handleOpenVoice();
    expect(kit.kit.state.voiceComposerState).toBe('voiceIdle');
    kit.recorder.next(clip());
    await voice.handleVoiceRecordToggle();
    expect(kit.kit.state.voiceComposerState).toBe('voiceRecording');
    await voice.handleVoiceRecordToggle();
    expect(kit.kit.state).toMatchObject({ voiceComposerState: 'voiceReady', voiceDurationSeconds: 2 });
    await voice.handleVoiceRecordSend();
    expect(kit.kit.toast.error).toHaveBeenCalledWith('网络不可用');
    expect(kit.kit.state.voiceComposerState).toBe('voiceReady');
    fail = false;
    await voice.handleVoiceRecordSend();
    expect(kit.rowsOf('C2Cbob').map((row) => [row.type, row.status])).toEqual([
      ['TIMSoundElem', 'fail'],
      ['TIMSoundElem', 'success'],
    ]);
    expect(kit.rowsOf('C2Cbob')[1]?.soundUrl).not.toBe('');
    expect(kit.kit.state).toMatchObject({ voiceComposerState: 'voiceIdle', preparedVoiceAsset: null });
    expect(kit.cloud.history('bob', 'C2Calice').messageList.at(-1)?.type).toBe('TIMSoundElem');
  });

  it('a second press of send while the clip is being sent sends it once', async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((open) => (release = open));
    const sends: unknown[] = [];
    const kit = await areasKit({
      im: (service) =>
        Object.assign(Object.create(service), {
          sendAudioMessage: async (request: Parameters<MessageAreasIm['sendAudioMessage']>[0]) => {
            sends.push(request.asset);
            await gate;
            return service.sendAudioMessage(request);
          },
        }),
    });
    const { voice } = kit.areas;
    await voice.handleOpenVoice();
    kit.recorder.next(clip());
    await voice.handleVoiceRecordToggle();
    await voice.handleVoiceRecordToggle();
    const pressed = [voice.handleVoiceRecordSend(), voice.handleVoiceRecordSend()];
    release();
    await Promise.all(pressed);
    expect(sends).toHaveLength(1);
    expect(kit.rowsOf('C2Cbob').map((row) => [row.type, row.status])).toEqual([['TIMSoundElem', 'success']]);
    expect(kit.cloud.history('bob', 'C2Calice').messageList).toHaveLength(1);
    expect(kit.kit.state).toMatchObject({ voiceComposerState: 'voiceIdle', preparedVoiceAsset: null });
  });

  it('a clip with a row keeps its address when discarded; a clip never sent is revoked', async () => {
    const kit = await areasKit({ im: (service) => Object.assign(Object.create(service), { sendAudioMessage: async () => Promise.reject(new Error('x')) }) });
    const { voice } = kit.areas;
    await voice.handleOpenVoice();
    kit.recorder.next(clip('blob:sent-and-failed'));
    await voice.handleVoiceRecordToggle();
    await voice.handleVoiceRecordToggle();
    await voice.handleVoiceRecordSend();
    voice.handleVoiceRecordRerecord();
    kit.recorder.next(clip('blob:never-sent'));
    await voice.handleVoiceRecordToggle();
    await voice.handleVoiceRecordToggle();
    voice.handleVoicePanelClose();
    expect(kit.revoked).toEqual(['blob:never-sent']);
    expect(kit.rowsOf('C2Cbob')[0]?.soundUrl).toBe('blob:sent-and-failed');
  });

  it('a refused microphone keeps the composer; a lost focus drops the recording; another chat closes the panel', async () => {
    const kit = await areasKit();
    const { voice } = kit.areas;
    vi.mocked(kit.ports.voice.requestMicrophone).mockResolvedValueOnce({ granted: false, message: '' });
    await voice.handleOpenVoice();
    expect(kit.kit.state.voiceComposerState).toBe('text');
    expect(kit.kit.toast.error).toHaveBeenCalledWith('需要麦克风权限');
    await voice.handleOpenVoice();
    await voice.handleVoiceRecordToggle();
    kit.areas.voice.stopVoiceRecording();
    expect(kit.kit.state.voiceComposerState).toBe('voiceIdle');
    expect(kit.recorder.cancel).toHaveBeenCalled();
    kit.kit.state.currentConversationId = 'C2Ccarol';
    await kit.kit.ctx.nextTick();
    expect(kit.kit.state.voiceComposerState).toBe('text');
  });

  it.each<[string, (kit: Awaited<ReturnType<typeof areasKit>>) => Promise<void> | void]>([
    ['the panel is closed', (kit) => kit.areas.voice.handleVoicePanelClose()],
    ['the voice button is pressed again', (kit) => kit.areas.voice.handleOpenVoice()],
    ['another conversation is opened', async (kit) => {
      kit.kit.state.currentConversationId = 'C2Ccarol';
      await kit.kit.ctx.nextTick();
    }],
  ])('a recording whose start resolves after %s never shows and gives the microphone back', async (_road, leave) => {
    const kit = await areasKit();
    let opened!: () => void;
    let cancelsWhenOpened = 0;
    kit.recorder.start = vi.fn(async () => {
      await new Promise<void>((resolve) => (opened = resolve));
      cancelsWhenOpened = vi.mocked(kit.recorder.cancel).mock.calls.length;
    });
    await kit.areas.voice.handleOpenVoice();
    const toggle = kit.areas.voice.handleVoiceRecordToggle();
    await vi.waitFor(() => expect(kit.recorder.start).toHaveBeenCalled());
    await leave(kit);
    opened();
    await toggle;
    expect(kit.kit.state.voiceComposerState).toBe('text');
    expect(vi.mocked(kit.recorder.cancel).mock.calls.length).toBeGreaterThan(cancelsWhenOpened);
    expect(kit.kit.toast.error).not.toHaveBeenCalled();
  });

  it('a clip that is finished after another conversation opened is thrown away', async () => {
    const kit = await areasKit();
    await kit.areas.voice.handleOpenVoice();
    await kit.areas.voice.handleVoiceRecordToggle();
    let finish!: (clip: AudioAsset) => void;
    vi.mocked(kit.recorder.stop).mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    const toggle = kit.areas.voice.handleVoiceRecordToggle();
    kit.kit.state.currentConversationId = 'C2Ccarol';
    await kit.kit.ctx.nextTick();
    finish(clip('blob:late'));
    await toggle;
    expect(kit.kit.state).toMatchObject({ voiceComposerState: 'text', preparedVoiceAsset: null });
    expect(kit.revoked).toEqual(['blob:late']);
  });

  it('a microphone permission answered after the panel closed starts nothing', async () => {
    const kit = await areasKit();
    await kit.areas.voice.handleOpenVoice();
    let answer!: (value: { granted: boolean; message: string }) => void;
    vi.mocked(kit.ports.voice.requestMicrophone).mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const toggle = kit.areas.voice.handleVoiceRecordToggle();
    kit.areas.voice.handleVoicePanelClose();
    answer({ granted: true, message: '' });
    await toggle;
    expect(kit.recorder.start).not.toHaveBeenCalled();
    expect(kit.kit.state.voiceComposerState).toBe('text');
  });

  it('a recorder that cannot start shows the device text', async () => {
    const kit = await areasKit();
    kit.recorder.startError = Object.assign(new Error('x'), { name: 'NotFoundError' });
    await kit.areas.voice.handleOpenVoice();
    await kit.areas.voice.handleVoiceRecordToggle();
    expect(kit.kit.state.voiceComposerState).toBe('voiceIdle');
    expect(kit.kit.toast.error).toHaveBeenCalledWith('未检测到可用麦克风');
  });
});

describe('video and location', () => {
  it('a video whose metadata cannot be read leaves its local row failed with the preparation text', async () => {
    const kit = await areasKit();
    await kit.areas.media.handleOpenVideo();
    expect(kit.rowsOf('C2Cbob')).toHaveLength(1);
    expect(kit.rowsOf('C2Cbob')[0]).toMatchObject({ type: 'TIMVideoFileElem', status: 'fail', videoUrl: 'blob:video', fileName: 'clip.mp4' });
    expect(kit.kit.toast.error).toHaveBeenCalledWith('读取视频信息超时');
  });

  it('sends a prepared video that reaches the peer and looks it up for its cover', async () => {
    const kit = await areasKit();
    vi.mocked(kit.ports.pickers.prepareVideoAsset).mockImplementationOnce(async (picked) => ({
      file: picked.file,
      fileName: 'clip.mp4',
      fileSize: picked.file.size,
      mimeType: 'video/mp4',
      extension: 'mp4',
      sourcePath: '',
      durationSeconds: 3,
      videoWidth: 320,
      videoHeight: 240,
      snapshotFile: new File([], 'clip.jpg', { type: 'image/jpeg' }),
      snapshotUrl: '',
      snapshotWidth: 320,
      snapshotHeight: 240,
      localVideoUrl: 'blob:prepared',
    }));
    const find = vi.spyOn(kit.service, 'findMessage').mockResolvedValue(null);
    await kit.areas.media.handleOpenVideo();
    await vi.waitFor(() => expect(find.mock.calls.length).toBeGreaterThanOrEqual(6));
    expect(kit.rowsOf('C2Cbob')).toHaveLength(1);
    expect(kit.rowsOf('C2Cbob')[0]).toMatchObject({ type: 'TIMVideoFileElem', status: 'success', videoSecond: 3 });
    expect(kit.cloud.history('bob', 'C2Calice').messageList.at(-1)?.type).toBe('TIMVideoFileElem');
  });

  it('a sent video whose cover never comes is looked up six times, pausing 440 to 1320 ms', async () => {
    const kit = await areasKit();
    const pauses: number[] = [];
    kit.ports.pickers.delay = async (ms) => void pauses.push(ms);
    const find = vi.spyOn(kit.service, 'findMessage').mockResolvedValue(chatMessage('v1', { type: 'TIMVideoFileElem', videoSecond: 3 }));
    kit.kit.cache.setMessageCache('C2Cbob', { ...kit.kit.cache.getMessageCache('C2Cbob'), messages: [chatMessage('v1', { type: 'TIMVideoFileElem', videoUrl: 'blob:local' })], initialized: true });
    await kit.areas.media.refreshSentVideoMessage('C2Cbob', 'v1');
    expect(find).toHaveBeenCalledTimes(6);
    expect(pauses).toEqual([440, 660, 880, 1100, 1320]);
    expect(kit.rowsOf('C2Cbob')[0]).toMatchObject({ videoUrl: 'blob:local', videoSecond: 3 });
  });

  it.each([
    [{ title: 'Park', address: 'Park', latitude: 1, longitude: 2 }, 'Park'],
    [{ title: ' Park ', address: 'Main St 1', latitude: '1.5', longitude: 2 }, 'Park\nMain St 1'],
  ])('sends a picked location %#', async (picked, description) => {
    const kit = await areasKit();
    await kit.areas.media.handleOpenLocation();
    expect(kit.kit.state.locationPickerOpen).toBe(true);
    await kit.areas.media.sendPickedLocation(picked);
    expect(kit.rowsOf('C2Cbob').at(-1)).toMatchObject({ type: 'TIMLocationElem', locationDescription: description, status: 'success' });
    expect(kit.kit.state).toMatchObject({ locationPickerOpen: false, locationSending: false });
  });

  type AreasKit = Awaited<ReturnType<typeof areasKit>>;
  type Permission = Promise<{ granted: boolean; message: string }>;
  const permissionButtons: [string, (kit: AreasKit) => { asked: { mockImplementationOnce(next: () => Permission): unknown }; press(): Promise<void>; opened(): boolean }][] = [
    ['voice panel', (kit) => ({ asked: vi.mocked(kit.ports.voice.requestMicrophone), press: kit.areas.voice.handleOpenVoice, opened: () => kit.kit.state.voiceComposerState !== 'text' })],
    ['location picker', (kit) => ({ asked: vi.mocked(kit.ports.pickers.ensureLocationPermission), press: kit.areas.media.handleOpenLocation, opened: () => kit.kit.state.locationPickerOpen })],
  ];
  const meanwhileCases: [string, (kit: AreasKit) => Promise<void> | void][] = [
    [
      'another conversation is opened',
      async (kit) => {
        kit.kit.state.currentConversationId = 'C2Ccarol';
        await kit.kit.ctx.nextTick();
      },
    ],
    ['an edit is started', (kit) => kit.areas.actions.startEditMessage(chatMessage('m1', { text: 'sent before' }))],
  ];
  it.each(permissionButtons.flatMap(([button, parts]) => meanwhileCases.map(([when, meanwhile]) => [button, when, parts, meanwhile] as const)))(
    'the %s stays shut when its permission is answered after %s',
    async (_button, _when, parts, meanwhile) => {
      const kit = await areasKit();
      const button = parts(kit);
      let answer!: (value: { granted: boolean; message: string }) => void;
      button.asked.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
      const opening = button.press();
      await meanwhile(kit);
      answer({ granted: true, message: '' });
      await opening;
      expect(button.opened()).toBe(false);
    },
  );

  it('refuses a location without title or coordinates; closing while sending has no effect', async () => {
    const kit = await areasKit();
    await kit.areas.media.sendPickedLocation({ title: '', latitude: 1, longitude: 2 });
    await kit.areas.media.sendPickedLocation({ title: 'x', latitude: 'north', longitude: 2 });
    expect(kit.kit.toast.error).toHaveBeenCalledTimes(2);
    expect(kit.kit.toast.error).toHaveBeenCalledWith('位置数据无效');
    kit.kit.state.locationPickerOpen = true;
    kit.kit.state.locationSending = true;
    kit.areas.media.closeLocationPicker();
    expect(kit.kit.state.locationPickerOpen).toBe(true);
  });
});
