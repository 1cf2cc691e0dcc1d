import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage, ImageAsset, PickedFile } from '../../chat-service';
import { signedInService } from '../../test-support/chatService';
import { chatMessage, conversationItem, homeKit } from '../../test-support/homeKit';
import { replaceConversationItems } from '../state/conversationRows';
import { buildLocalFileMessage } from './localMessageRows';
import { useMediaSending, type MediaPickerPort } from './useMediaSending';
import { useMessageRows } from '../messages/useMessageRows';
import { useSending } from './useSending';

let dispose: (() => void) | null = null;
afterEach(() => {
  dispose?.();
  dispose = null;
});

function pickedImage(name = 'cat.png'): PickedFile {
  return { file: new File(['png-bytes'], name, { type: 'image/png' }), sourcePath: '', inputElement: null, dispose: vi.fn() };
}

const decodedOf = (picked: PickedFile): ImageAsset => ({
  file: picked.file,
  fileName: picked.file.name,
  fileSize: picked.file.size,
  mimeType: 'image/png',
  extension: 'png',
  sourcePath: '',
  imageWidth: 40,
  imageHeight: 30,
  localImageUrl: 'blob:decoded',
});

async function mediaKit(picker: Partial<MediaPickerPort> = {}) {
  const chat = await signedInService('alice');
  const kit = homeKit();
  dispose = kit.dispose;
  kit.state.conversationRows = replaceConversationItems([], [conversationItem('C2Cbob', { title: 'Bob' }), conversationItem('GROUPteam')]);
  kit.state.currentConversationId = 'C2Cbob';
  const picked = pickedImage();
  const pickedFile: PickedFile = { file: new File(['report body'], ' report.txt ', { type: 'text/plain' }), sourcePath: '', inputElement: null, dispose: vi.fn() };
  const pickers: MediaPickerPort = {
    pickImage: vi.fn(async () => picked),
    prepareImageAsset: vi.fn(async (file: PickedFile) => decodedOf(file)),
    pickFile: vi.fn(async () => pickedFile),
    prepareFileAsset: (file: PickedFile) => ({ file: file.file, fileName: file.file.name, fileSize: file.file.size, mimeType: 'text/plain', extension: 'txt', sourcePath: '' }),
    pickVideo: vi.fn(async () => null),
    prepareVideoAsset: vi.fn(async () => {
      throw new Error('no video');
    }),
    ensureLocationPermission: vi.fn(async () => ({ granted: true, message: '' })),
    createObjectUrl: () => 'blob:provisional',
    now: () => 1_700_000_000_000,
    random: () => 0.123456789,
    delay: async () => undefined,
    ...picker,
  };
  const rows = useMessageRows(kit.ctx, kit.cache, kit.lists);
  const media = useMediaSending(kit.ctx, chat.service, pickers, rows, useSending(kit.ctx, chat.service, rows, kit.lists));
  return { ...chat, kit, media, picked, pickedFile, pickers, rowsOf: (id: string) => kit.cache.getMessageCache(id).messages };
}

describe('sending images', () => {
  it('sends the picked image with its decoded size and disposes the pick', async () => {
    const { kit, media, picked, rowsOf, cloud } = await mediaKit();
    await media.handleOpenImage();
    expect(rowsOf('C2Cbob')).toHaveLength(1);
    expect(rowsOf('C2Cbob')[0]).toMatchObject({ type: 'TIMImageElem', status: 'success', imageWidth: 40, imageHeight: 30, imageUrl: 'blob:decoded' });
    expect(kit.state.currentMessages).toHaveLength(1);
    expect(cloud.history('bob', 'C2Calice').messageList.at(-1)?.type).toBe('TIMImageElem');
    expect(picked.dispose).toHaveBeenCalledOnce();
  });

  it('lands in the conversation open when the button was pressed', async () => {
    let choose: (picked: PickedFile | null) => void = () => undefined;
    const { kit, media, rowsOf } = await mediaKit({ pickImage: () => new Promise((resolve) => (choose = resolve)) });
    const done = media.handleOpenImage();
    kit.state.currentConversationId = 'GROUPteam';
    await kit.ctx.nextTick();
    choose(pickedImage());
    await done;
    expect(rowsOf('C2Cbob')).toHaveLength(1);
    expect(rowsOf('GROUPteam')).toEqual([]);
  });

  it.each([
    ['an image', 'pickImage', (media: Awaited<ReturnType<typeof mediaKit>>['media']) => media.handleOpenImage()],
    ['a file', 'pickFile', (media: Awaited<ReturnType<typeof mediaKit>>['media']) => media.handleOpenFile()],
  ] as const)('%s picked after another conversation was opened does not quote the reply chosen there', async (_case, pickerName, open) => {
    let choose: (picked: PickedFile | null) => void = () => undefined;
    const { kit, media, rowsOf, cloud } = await mediaKit({ [pickerName]: () => new Promise((resolve) => (choose = resolve)) });
    const done = open(media);
    kit.state.currentConversationId = 'GROUPteam';
    await kit.ctx.nextTick();
    const quoted = chatMessage('g1', { conversationID: 'GROUPteam', kind: 'group', text: 'in the team' });
    kit.state.replyMessage = quoted;
    choose(pickedImage());
    await done;
    expect(rowsOf('C2Cbob')).toHaveLength(1);
    expect(rowsOf('C2Cbob')[0]?.cloudCustomData ?? '').not.toContain('g1');
    expect(cloud.history('bob', 'C2Calice').messageList.at(-1)?.cloudCustomData ?? '').toBe('');
    expect(kit.state.replyMessage).toBe(quoted);
  });

  it('a cancelled pick changes nothing and keeps the reply target', async () => {
    const { kit, media, rowsOf } = await mediaKit({ pickImage: async () => null });
    const quoted = chatMessage('q1');
    kit.state.replyMessage = quoted;
    await media.handleOpenImage();
    expect(rowsOf('C2Cbob')).toEqual([]);
    expect(kit.state.replyMessage).toBe(quoted);
  });

  it.each([
    ['a refused pick shows the picker text', { pickImage: async () => Promise.reject(new Error('请选择图片文件')) }, '请选择图片文件', 0],
    ['a decoding failure still sends the image', { prepareImageAsset: async () => Promise.reject(new Error('wait load timeout')) }, null, 1],
  ])('%s', async (_case, picker, toastText, rowCount) => {
    const { kit, media, rowsOf } = await mediaKit(picker);
    await media.handleOpenImage();
    expect(rowsOf('C2Cbob')).toHaveLength(rowCount);
    if (toastText) expect(kit.toast.error).toHaveBeenCalledWith(toastText);
    else expect(kit.toast.error).not.toHaveBeenCalled();
  });

  it('a failed upload marks its row failed and is told', async () => {
    const { kit, media, rowsOf, hand, picked } = await mediaKit();
    hand.sendAnswer = 'status-fail';
    await media.handleOpenImage();
    expect(rowsOf('C2Cbob').map((row) => row.status)).toEqual(['fail']);
    expect(kit.toast.error).toHaveBeenCalledWith(expect.stringContaining('发送图片失败'));
    expect(picked.dispose).toHaveBeenCalledOnce();
  });

  it('refuses images in edit mode', async () => {
    const { kit, media, pickers } = await mediaKit();
    kit.state.editMessage = chatMessage('e1', { isSelf: true });
    await media.handleOpenImage();
    expect(kit.toast.info).toHaveBeenCalledWith('编辑模式下暂不支持发送图片');
    expect(pickers.pickImage).not.toHaveBeenCalled();
  });
});

describe('sending files', () => {
  it('shows a local row at once, then the sent message takes its place', async () => {
    const { kit, media, pickedFile, rowsOf, cloud, service } = await mediaKit();
    const upload = service.sendFileMessage.bind(service);
    const shownBeforeUpload: ChatMessage[] = [];
    vi.spyOn(service, 'sendFileMessage').mockImplementation((request) => {
      shownBeforeUpload.push(...kit.state.currentMessages);
      return upload(request);
    });
    kit.state.replyMessage = chatMessage('q1');
    await media.handleOpenFile();
    expect(shownBeforeUpload).toHaveLength(1);
    const local = shownBeforeUpload[0]!;
    expect(local).toMatchObject({ messageID: expect.stringMatching(/^local-file-1700000000000-[0-9a-z]{1,6}$/), status: 'unSend', fileName: 'report.txt', previewText: '文件', from: 'alice', to: 'bob' });
    expect(JSON.parse(local.cloudCustomData).messageReply.messageID).toBe('q1');
    const rows = rowsOf('C2Cbob');
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ type: 'TIMFileElem', status: 'success', fileName: 'report.txt' });
    expect(rows[0]!.messageID).not.toMatch(/^local-/);
    expect(kit.state.currentMessages).toEqual(rows);
    expect(cloud.history('bob', 'C2Calice').messageList.at(-1)?.type).toBe('TIMFileElem');
    expect(pickedFile.dispose).toHaveBeenCalledOnce();
  });

  it('a failed upload leaves the row failed and tells why', async () => {
    const { kit, media, hand, rowsOf, pickedFile } = await mediaKit();
    hand.sendAnswer = 'status-fail';
    await media.handleOpenFile();
    expect(rowsOf('C2Cbob').map((row) => row.status)).toEqual(['fail']);
    expect(kit.toast.error).toHaveBeenCalledWith(expect.stringContaining('发送文件失败'));
    expect(pickedFile.dispose).toHaveBeenCalledOnce();
  });

  it.each([
    ['a refused pick', { pickFile: async () => Promise.reject(new Error('文件大小不能超过100MB')) }, '文件大小不能超过100MB'],
    ['a cancelled pick', { pickFile: async () => null }, null],
  ])('%s adds no row and keeps the reply target', async (_case, picker, toastText) => {
    const { kit, media, rowsOf } = await mediaKit(picker);
    const quoted = chatMessage('q1');
    kit.state.replyMessage = quoted;
    await media.handleOpenFile();
    expect(rowsOf('C2Cbob')).toEqual([]);
    expect(kit.state.replyMessage).toBe(quoted);
    if (toastText) expect(kit.toast.error).toHaveBeenCalledWith(toastText);
  });

  it('builds a group row with the group id and without a read receipt', () => {
    const row = buildLocalFileMessage({ id: 'GROUPteam', kind: 'group', userId: 'x' }, { fileName: ' ', fileSize: -3 }, '', {
      loginUserId: 'alice',
      profileName: 'Alice',
      profileAvatar: '',
      showReadStatus: true,
      nowMs: 5_000,
      random: 0.5,
    });
    expect(row).toMatchObject({ groupID: 'team', to: '', userID: '', fileName: 'file-5000', fileSize: 0, needReadReceipt: false, nick: 'Alice' });
    expect(row.rawMessage).toMatchObject({ ID: row.messageID, time: 5, groupID: 'team', payload: { fileName: 'file-5000', size: 0 } });
  });
});
