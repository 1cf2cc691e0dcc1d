import { afterEach, describe, expect, it, vi } from 'vitest';
import { chatMessage, conversationItem, homeKit } from '../../test-support/homeKit';
import { signedInService } from '../../test-support/chatService';
import { replaceConversationItems } from '../state/conversationRows';
import { useMessageRows } from '../messages/useMessageRows';
import { useSending, type SendingIm } from './useSending';

let dispose: (() => void) | null = null;
afterEach(() => {
  dispose?.();
  dispose = null;
});

/** The main window signed in as alice over the stand-in cloud, with bob's chat and the team group listed. */
async function sendingKit(open = 'C2Cbob') {
  const chat = await signedInService('alice');
  const kit = homeKit();
  dispose = kit.dispose;
  kit.state.conversationRows = replaceConversationItems([], [conversationItem('C2Cbob', { title: 'Bob' }), conversationItem('GROUPteam', { title: 'Team' })]);
  kit.state.currentConversationId = open;
  kit.state.profileName = 'Alice';
  const im: SendingIm = chat.service;
  const rows = useMessageRows(kit.ctx, kit.cache, kit.lists);
  const sending = useSending(kit.ctx, im, rows, kit.lists);
  const rowsOf = (id: string) => kit.cache.getMessageCache(id).messages;
  return { ...chat, kit, rows, sending, rowsOf };
}

/** Opens another conversation and lets the view's switch clear the composer before a test types. */
async function openOther(kit: ReturnType<typeof homeKit>, conversationId: string, draft?: string): Promise<void> {
  kit.state.currentConversationId = conversationId;
  await kit.ctx.nextTick();
  if (draft !== undefined) kit.state.draft = draft;
}

describe('sending text', () => {
  it('shows the optimistic copy at once, replaces it in place by id and empties the composer', async () => {
    const { kit, sending, rowsOf, cloud } = await sendingKit();
    kit.state.draft = 'one\r\ntwo';
    const statuses: string[] = [];
    const done = sending.handleSendMessage({ text: '  one\r\ntwo ', atUserList: [], atAll: false });
    statuses.push(...kit.state.currentMessages.map((row) => row.status));
    expect(kit.state.draft).toBe('');
    await done;
    expect(statuses).toEqual(['unSend']);
    expect(rowsOf('C2Cbob')).toHaveLength(1);
    expect(kit.state.currentMessages[0]).toMatchObject({ text: 'one\ntwo', status: 'success', isSelf: true });
    expect(cloud.history('bob', 'C2Calice').messageList.at(-1)?.payload).toEqual({ text: 'one\ntwo' });
    expect(kit.chat.im.scheduleSendReadReceipts).toHaveBeenCalled();
  });

  it('ignores blank texts and a closed conversation without a toast', async () => {
    const { kit, sending, rowsOf } = await sendingKit();
    kit.state.draft = ' \n ';
    await sending.handleSendMessage({ text: ' \r\n  ' });
    expect(kit.state.draft).toBe(' \n ');
    kit.state.currentConversationId = '';
    await sending.handleSendMessage({ text: 'hi' });
    expect(rowsOf('C2Cbob')).toEqual([]);
    expect(kit.toast.error).not.toHaveBeenCalled();
  });

  it('warns a member without rights who mentions everyone and keeps the composer, mentions and reply', async () => {
    const { kit, sending, rowsOf } = await sendingKit('GROUPteam');
    const quoted = chatMessage('q1', { conversationID: 'GROUPteam', kind: 'group' });
    kit.state.replyMessage = quoted;
    kit.state.draft = '@所有人 hi';
    await sending.handleSendMessage({ text: '@所有人 hi', atUserList: ['__kImSDK_MesssageAtALL__'], atAll: true });
    expect(kit.toast.warning).toHaveBeenCalledWith('仅群主或管理员可 @所有人');
    expect(kit.state.replyMessage).toBe(quoted);
    expect(kit.state.draft).toBe('@所有人 hi');
    expect(rowsOf('GROUPteam')).toEqual([]);
  });

  it('puts the quoted reply in the cloud custom data, naming the peer by the chat title', async () => {
    const { kit, sending, cloud } = await sendingKit();
    kit.state.replyMessage = chatMessage('q1', { text: 'earlier', timestampMs: 5_000 });
    await sending.handleSendMessage({ text: 'answer' });
    expect(kit.state.replyMessage).toBeNull();
    const reply = JSON.parse(String(cloud.history('bob', 'C2Calice').messageList.at(-1)?.cloudCustomData)).messageReply;
    expect(reply).toMatchObject({ messageID: 'q1', messageSender: 'Bob' });
  });

  it('a send refused before any copy keeps the composer, restores the reply and shows the service text', async () => {
    const { kit, sending, rowsOf } = await sendingKit();
    kit.state.conversationRows = replaceConversationItems([], [conversationItem('C2Cbob', { userId: '' })]);
    const quoted = chatMessage('q1');
    kit.state.replyMessage = quoted;
    kit.state.draft = 'hi';
    await sending.handleSendMessage({ text: 'hi' });
    expect(rowsOf('C2Cbob')).toEqual([]);
    expect(kit.state.draft).toBe('hi');
    expect(kit.state.replyMessage).toBe(quoted);
    expect(kit.toast.error).toHaveBeenCalledWith(expect.stringContaining('用户ID缺失'));
  });

  it('a refused send gives the reply back only while its conversation is still open', async () => {
    const { kit, sending, service } = await sendingKit();
    let reject: (error: unknown) => void = () => undefined;
    vi.spyOn(service, 'sendTextMessage').mockImplementation(() => new Promise((_resolve, fail) => (reject = fail)));
    kit.state.replyMessage = chatMessage('q1');
    const done = sending.handleSendMessage({ text: 'hi' });
    await openOther(kit, 'GROUPteam');
    reject(new Error('网络异常'));
    await done;
    expect(kit.state.replyMessage).toBeNull();
    expect(kit.toast.error).toHaveBeenCalledWith('网络异常');
  });

  it('a send failing after its copy leaves the row failed and does not restore the reply', async () => {
    const { kit, sending, rowsOf, hand } = await sendingKit();
    hand.sendAnswer = 'status-fail';
    kit.state.replyMessage = chatMessage('q1');
    kit.state.draft = 'x';
    await sending.handleSendMessage({ text: 'x' });
    expect(rowsOf('C2Cbob').map((row) => row.status)).toEqual(['fail']);
    expect(kit.state.currentMessages.map((row) => row.status)).toEqual(['fail']);
    expect(kit.state.draft).toBe('');
    expect(kit.state.replyMessage).toBeNull();
    expect(kit.toast.error).toHaveBeenCalledWith('发送消息失败：消息发送失败');
  });

  it('keeps each send in the conversation open when it began, and the other draft untouched', async () => {
    const { kit, sending, rowsOf } = await sendingKit();
    const quoted = chatMessage('q1');
    kit.state.replyMessage = quoted;
    const done = sending.handleSendMessage({ text: 'to bob' });
    await openOther(kit, 'GROUPteam', 'typing for the team');
    await done;
    expect(rowsOf('C2Cbob').map((row) => [row.text, row.status])).toEqual([['to bob', 'success']]);
    expect(rowsOf('GROUPteam')).toEqual([]);
    expect(kit.state.currentMessages).toEqual([]);
    expect(kit.state.draft).toBe('typing for the team');
  });

  it('appends a returned message that came without an optimistic copy and empties the composer then', async () => {
    const { kit, rows } = await sendingKit();
    const sent = chatMessage('m1', { isSelf: true, text: 'hi' });
    const im: SendingIm = {
      sendTextMessage: vi.fn(async () => sent),
      sendStickerMessage: vi.fn(),
      modifyTextMessage: vi.fn(),
    };
    const sending = useSending(kit.ctx, im, rows, kit.lists);
    kit.state.draft = 'hi';
    await sending.handleSendMessage({ text: 'hi' });
    expect(kit.state.currentMessages).toEqual([sent]);
    expect(kit.state.draft).toBe('');
  });
  it('a send answered without a copy after the user typed on keeps the new words', async () => {
    const { kit, rows } = await sendingKit();
    let answer: () => void = () => undefined;
    const im: SendingIm = {
      sendTextMessage: vi.fn(() => new Promise<ReturnType<typeof chatMessage>>((resolve) => (answer = () => resolve(chatMessage('m1', { isSelf: true, text: 'hi' }))))),
      sendStickerMessage: vi.fn(),
      modifyTextMessage: vi.fn(),
    };
    const sending = useSending(kit.ctx, im, rows, kit.lists);
    kit.state.draft = 'hi';
    const done = sending.handleSendMessage({ text: 'hi' });
    kit.state.draft = 'and more';
    answer();
    await done;
    expect(kit.state.currentMessages.map((row) => row.text)).toEqual(['hi']);
    expect(kit.state.draft).toBe('and more');
  });
});

describe('editing', () => {
  async function sentMessage() {
    const setup = await sendingKit();
    await setup.sending.handleSendMessage({ text: 'frist' });
    return { ...setup, sent: setup.rowsOf('C2Cbob')[0]! };
  }

  it('saves the edit into the edited message row and leaves edit mode', async () => {
    const { kit, sending, rowsOf, sent } = await sentMessage();
    kit.state.editMessage = sent;
    kit.state.draft = 'first';
    await sending.handleSendMessage({ text: 'first', atAll: true });
    expect(kit.state.editMessage).toBeNull();
    expect(kit.state.draft).toBe('');
    expect(rowsOf('C2Cbob').map((row) => row.text)).toEqual(['first']);
  });

  it('merges a late edit result into the edited message own conversation', async () => {
    const { kit, sending, rowsOf, sent } = await sentMessage();
    kit.state.editMessage = sent;
    const done = sending.handleSendMessage({ text: 'first' });
    await openOther(kit, 'GROUPteam', 'team draft');
    await done;
    expect(rowsOf('C2Cbob').map((row) => row.text)).toEqual(['first']);
    expect(rowsOf('GROUPteam')).toEqual([]);
    expect(kit.state.draft).toBe('team draft');
  });

  it('a second press while the edit is saved sends nothing new, and the composer sends again once it is saved', async () => {
    const { kit, sending, service, rowsOf, sent } = await sentMessage();
    let release: () => void = () => undefined;
    const gate = new Promise<void>((open) => (release = open));
    const modify = service.modifyTextMessage.bind(service);
    vi.spyOn(service, 'modifyTextMessage').mockImplementation(async (message, text) => {
      await gate;
      return modify(message, text);
    });
    const send = vi.spyOn(service, 'sendTextMessage');
    kit.state.editMessage = sent;
    kit.state.draft = 'first';
    const saving = sending.handleSendMessage({ text: 'first' });
    await sending.handleSendMessage({ text: 'first' });
    release();
    await saving;
    expect(send).not.toHaveBeenCalled();
    expect(rowsOf('C2Cbob').map((row) => row.text)).toEqual(['first']);
    kit.state.draft = 'first';
    await sending.handleSendMessage({ text: 'first' });
    expect(send).toHaveBeenCalledTimes(1);
    expect(rowsOf('C2Cbob').map((row) => row.text)).toEqual(['first', 'first']);
  });

  it.each([
    ['returns to edit mode with the composer text kept', 'C2Cbob', false, true],
    ['stays out of edit mode once another message is being edited', 'C2Cbob', true, false],
    ['stays out of edit mode once another conversation is open', 'GROUPteam', false, false],
  ])('a failed edit %s', async (_case, openAfter, editsAnother, restored) => {
    const { kit, sending, service, sent } = await sentMessage();
    let reject: (error: unknown) => void = () => undefined;
    vi.spyOn(service, 'modifyTextMessage').mockImplementation(() => new Promise((_resolve, fail) => (reject = fail)));
    kit.state.editMessage = sent;
    kit.state.draft = 'first';
    const done = sending.handleSendMessage({ text: 'first' });
    await openOther(kit, openAfter);
    const other = chatMessage('other');
    if (editsAnother) kit.state.editMessage = other;
    reject('offline');
    await done;
    expect(kit.toast.error).toHaveBeenCalledWith('编辑消息失败');
    expect(kit.state.editMessage).toBe(restored ? sent : editsAnother ? other : null);
    if (openAfter === 'C2Cbob') expect(kit.state.draft).toBe('first');
  });
  it.each([
    ['saved', 'typed on', null],
    ['refused', 'typed on', null],
    ['saved', 'first', null],
    ['refused', 'first', 'sent'],
  ] as const)('an edit %s while the composer holds "%s" keeps what was typed and edits only the words saved', async (outcome, typed, editAfter) => {
    const { kit, sending, service, sent } = await sentMessage();
    let answer: () => void = () => undefined;
    const modify = service.modifyTextMessage.bind(service);
    vi.spyOn(service, 'modifyTextMessage').mockImplementation(
      (message, text) => new Promise((resolve, reject) => (answer = () => (outcome === 'saved' ? resolve(modify(message, text)) : reject(new Error('offline'))))),
    );
    kit.state.editMessage = sent;
    kit.state.draft = 'first';
    const done = sending.handleSendMessage({ text: 'first' });
    kit.state.draft = typed;
    answer();
    await done;
    expect(kit.state.draft).toBe(typed === 'first' && outcome === 'saved' ? '' : typed);
    expect(kit.state.editMessage).toBe(editAfter === 'sent' ? sent : null);
  });
});

describe('sending stickers', () => {
  const sticker = { source: 'store' as const, packId: 'p1', assetId: 'a1', url: 'https://cdn.test/a1.png', hash: 'h1' };

  it('sends the selection unchanged as the sticker payload, leaving the composer text', async () => {
    const { kit, sending, rowsOf } = await sendingKit();
    kit.state.draft = 'half typed';
    await sending.handleSendSticker(sticker);
    expect(rowsOf('C2Cbob')).toHaveLength(1);
    expect(rowsOf('C2Cbob')[0]).toMatchObject({ status: 'success', stickerAssetId: 'a1', stickerPackId: 'p1' });
    expect(kit.state.draft).toBe('half typed');
  });

  it.each([
    ['without url', { ...sticker, url: ' ' }],
    ['without asset id', { ...sticker, assetId: '' }],
  ])('ignores a selection %s', async (_case, selection) => {
    const { sending, rowsOf, kit } = await sendingKit();
    await sending.handleSendSticker(selection);
    expect(rowsOf('C2Cbob')).toEqual([]);
    expect(kit.toast.info).not.toHaveBeenCalled();
  });

  it('refuses stickers in edit mode', async () => {
    const { kit, sending, rowsOf } = await sendingKit();
    kit.state.editMessage = chatMessage('e1', { isSelf: true });
    await sending.handleSendSticker(sticker);
    expect(kit.toast.info).toHaveBeenCalledWith('编辑模式下仅支持发送文本');
    expect(rowsOf('C2Cbob')).toEqual([]);
  });
});
