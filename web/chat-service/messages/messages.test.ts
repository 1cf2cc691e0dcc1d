// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from './chat-message';
import { signedInService } from '../../test-support/chatService';

const toBob = { conversationID: 'C2Cbob', kind: 'c2c' };
const toTeam = { conversationID: 'GROUPteam', kind: 'group' };

function textFile(name: string, text: string, type = 'text/plain'): File {
  return new File([text], name, { type });
}

describe('sends', () => {
  it('sends a text with a single LF for CR LF, hands the optimistic copy first, and keeps its id', async () => {
    const { service, cloud } = await signedInService('alice');
    const created: ChatMessage[] = [];
    const sent = await service.sendTextMessage({ ...toBob, text: '  one\r\ntwo  ', onCreated: (message) => created.push(message) });
    expect(created).toHaveLength(1);
    expect(created[0]).toMatchObject({ status: 'unSend', text: 'one\ntwo', conversationID: 'C2Cbob' });
    expect(sent).toMatchObject({ messageID: created[0]!.messageID, status: 'success', text: 'one\ntwo', isSelf: true });
    expect(cloud.history('bob', 'C2Calice').messageList.at(-1)?.payload).toEqual({ text: 'one\ntwo' });
  });

  it.each([
    ['no conversation id', { conversationID: ' ', kind: 'c2c', text: 'x' }, '会话ID缺失'],
    ['blank text', { ...toBob, text: ' \r\n ' }, '消息内容不能为空'],
    ['a group id without its prefix', { conversationID: 'team', kind: 'group', text: 'x' }, '群ID缺失'],
    ['an empty user id', { ...toBob, userID: '', text: 'x' }, '用户ID缺失'],
  ])('refuses %s before anything is created', async (_case, request, text) => {
    const { service } = await signedInService('alice');
    const onCreated = vi.fn();
    await expect(service.sendTextMessage({ ...request, onCreated })).rejects.toThrow(text);
    expect(onCreated).not.toHaveBeenCalled();
  });

  it('mentions in a group: trimmed, without repeats, the at-all marker last', async () => {
    const { service, cloud } = await signedInService('alice');
    await service.sendTextMessage({ ...toTeam, text: '@all hi', atUserList: ['u1', ' u1 ', '', 'u2'], atAll: true });
    expect(cloud.history('bob', 'GROUPteam').messageList.at(-1)?.atUserList).toEqual(['u1', 'u2', '__kImSDK_MesssageAtALL__']);
  });

  it('drops mentions and a group receipt request, and asks a receipt one-to-one only for true', async () => {
    const { service, cloud } = await signedInService('alice');
    await service.sendTextMessage({ ...toBob, text: 'plain', atUserList: ['bob'], atAll: true, needReadReceipt: true });
    await service.sendTextMessage({ ...toTeam, text: 'group', needReadReceipt: true, cloudCustomData: '   ' });
    const c2c = cloud.history('bob', 'C2Calice').messageList.at(-1)!;
    const group = cloud.history('bob', 'GROUPteam').messageList.at(-1)!;
    expect(c2c).toMatchObject({ atUserList: [], needReadReceipt: true });
    expect(group).toMatchObject({ needReadReceipt: false, cloudCustomData: '' });
  });

  it('rejects after the optimistic copy when the SDK answers a failed status', async () => {
    const { service, hand } = await signedInService('alice');
    hand.sendAnswer = 'status-fail';
    const onCreated = vi.fn();
    await expect(service.sendTextMessage({ ...toBob, text: 'x', onCreated })).rejects.toThrow('发送消息失败：消息发送失败');
    expect(onCreated).toHaveBeenCalledOnce();
  });

  it('shows the SDK refusal of a muted member in local words', async () => {
    const { service, cloud } = await signedInService('carol');
    cloud.groups.setMuteTime('alice', 'team', 'carol', 600);
    await expect(service.sendStickerMessage({ ...toTeam, payload: { source: 'default', assetId: 'smile' } })).rejects.toThrow('你已被禁言');
  });

  it('names the SDK that lacks a call', async () => {
    const { service, hand } = await signedInService('alice');
    hand.disableMethod('createLocationMessage');
    await expect(service.sendLocationMessage({ ...toBob, description: 'Here', latitude: 0, longitude: 0 })).rejects.toThrow('当前IM SDK不支持发送位置消息');
  });

  it('sends a location at 0,0 but refuses a missing latitude', async () => {
    const { service } = await signedInService('alice');
    const sent = await service.sendLocationMessage({ ...toBob, description: 'Null Island', latitude: 0, longitude: 0 });
    expect(sent).toMatchObject({ type: 'TIMLocationElem', locationLatitude: 0, locationLongitude: 0 });
    await expect(service.sendLocationMessage({ ...toBob, description: 'x', longitude: 1 })).rejects.toThrow('位置坐标无效');
  });

  it('sends a card whose description names the user id when there is no nickname', async () => {
    const { service, cloud } = await signedInService('alice');
    const sent = await service.sendUserCardMessage({ ...toBob, payload: { userId: 'carol', nickname: '', avatar: '' } });
    expect(sent.userCard).toEqual({ userId: 'carol', nickname: '', avatar: '' });
    expect(cloud.history('bob', 'C2Calice').messageList.at(-1)?.payload).toMatchObject({ description: '[名片] carol', extension: 'vk_card' });
  });

  it('uploads a file through the plug-in and keeps the local name and size on both records', async () => {
    const { service } = await signedInService('alice');
    const file = textFile('notes.txt', 'hello file');
    const asset = { file, fileName: 'notes.txt', fileSize: file.size, mimeType: 'text/plain', extension: 'txt', sourcePath: '' };
    let optimistic: ChatMessage | null = null;
    const sent = await service.sendFileMessage({ ...toBob, asset, inputElement: null, onCreated: (message) => (optimistic = message) });
    expect(optimistic).toMatchObject({ fileName: 'notes.txt', fileSize: file.size, status: 'unSend' });
    expect(sent.fileUrl).toMatch(/^http:\/\/127\.0\.0\.1\/cloud\/files\//);
    expect(await service.resolveFileDownloadSource(sent)).toEqual({ url: sent.fileUrl, fileName: 'notes.txt', fileSize: file.size });
  });

  it('writes the local video metadata into the message before it is sent', async () => {
    const { service } = await signedInService('alice');
    const file = new File([new Uint8Array(64)], 'clip.mp4', { type: 'video/mp4' });
    const asset = { file, fileName: 'clip.mp4', fileSize: 64, mimeType: 'video/mp4', extension: 'mp4', durationSeconds: 3, videoWidth: 320, videoHeight: 240, localVideoUrl: 'blob:local/1' };
    const sent = await service.sendVideoMessage({ ...toBob, asset });
    expect(sent).toMatchObject({ videoSecond: 3, videoUrl: 'blob:local/1' });
    expect(JSON.parse(sent.localCustomData).vkVideoMessageMeta).toMatchObject({ fileName: 'clip.mp4', durationSeconds: 3 });
    await expect(service.sendVideoMessage({ ...toBob, asset: {} })).rejects.toThrow('视频文件缺失');
  });

  it('sends the typing signal to the online peer only, and never fails', async () => {
    const { service, cloud } = await signedInService('alice');
    const bob = await signedInService('bob', { cloud });
    const received: ChatMessage[] = [];
    bob.service.setOnMessageReceivedCallback((messages) => received.push(...messages));
    await service.sendTypingStatusMessage({ conversationID: 'C2Cbob', isTyping: true });
    await vi.waitFor(() => expect(received).toHaveLength(1));
    expect(received[0]!.customData).toContain('EIMAMSG_InputStatus_Ing');
    expect(cloud.history('bob', 'C2Calice').messageList).toHaveLength(0);
    await expect(service.sendTypingStatusMessage({ conversationID: 'GROUPteam', isTyping: true })).resolves.toBeUndefined();
  });
});

describe('history and lookup', () => {
  it('pages back through 25 messages in pages of the SDK and leaves typing signals out', async () => {
    const { service } = await signedInService('alice');
    for (let index = 1; index <= 25; index += 1) await service.sendTextMessage({ ...toBob, text: `m${index}` });
    const first = await service.getMessageList('C2Cbob', '  ');
    expect(first).toMatchObject({ ok: true, finished: false });
    expect(first.list.map((message) => message.text)).toEqual(Array.from({ length: 20 }, (_, index) => `m${index + 6}`));
    const older = await service.getMessageList('C2Cbob', first.nextCursor);
    expect(older.list.map((message) => message.text)).toEqual(['m1', 'm2', 'm3', 'm4', 'm5']);
    expect(older.finished).toBe(true);
    expect(await service.getMessageList('  ')).toEqual({ ok: false, list: [], nextCursor: '', finished: true });
  });

  it('finds a message it holds and answers null without a warning for one it does not', async () => {
    const { service, warnings } = await signedInService('alice');
    const sent = await service.sendTextMessage({ ...toBob, text: 'kept' });
    expect((await service.findMessage(sent.messageID))?.text).toBe('kept');
    expect(await service.findMessage('nope')).toBeNull();
    expect(warnings.some(([text]) => text === '[imService] findMessage failed')).toBe(false);
  });

  it('reads a file address from an inner fileElem and names an unknown file "文件"', async () => {
    const { service } = await signedInService('alice');
    const record = service.normalizeChatMessage({ ID: 'f1', conversationID: 'C2Cbob', type: 'TIMFileElem', payload: { fileElem: { downloadUrl: 'https://f/1', fileSize: 9 } } })!;
    expect(await service.resolveFileDownloadSource({ ...record, fileUrl: '', fileName: 'doc.pdf', fileSize: 0 })).toEqual({ url: 'https://f/1', fileName: 'doc.pdf', fileSize: 9 });
    const bare = service.normalizeChatMessage({ ID: 'f2', conversationID: 'C2Cbob', type: 'TIMFileElem', payload: {} })!;
    expect(await service.resolveFileDownloadSource(bare)).toEqual({ url: '', fileName: '文件', fileSize: 0 });
  });

  it('writes its lookup stages to the console without the message records', async () => {
    const { service } = await signedInService('alice');
    const lines: unknown[][] = [];
    const spies = (['log', 'debug', 'info', 'groupCollapsed'] as const).map((name) => vi.spyOn(console, name).mockImplementation((...args: unknown[]) => void lines.push(args)));
    try {
      const record = service.normalizeChatMessage({ ID: 'f3', conversationID: 'C2Cbob', type: 'TIMFileElem', cloudCustomData: 'private-note', payload: { fileElem: { downloadUrl: 'https://f/3' } } })!;
      await service.resolveFileDownloadSource({ ...record, fileUrl: '', fileName: 'a.txt', fileSize: 0 });
    } finally {
      for (const spy of spies) spy.mockRestore();
    }
    expect(lines.map(([first]) => first)).toContain('[imService] file-download-debug: resolved-from-raw f3');
    expect(JSON.stringify(lines)).not.toContain('private-note');
  });
});
