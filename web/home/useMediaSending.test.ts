import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ImageAsset, PickedFile } from '../chat-service';
import { signedInService } from '../test-support/chatService';
import { chatMessage, conversationItem, homeKit } from '../test-support/homeKit';
import { replaceConversationItems } from './conversationRows';
import { useMediaSending, type MediaPickerPort } from './useMediaSending';
import { useMessageRows } from './useMessageRows';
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
  const pickers: MediaPickerPort = {
    pickImage: vi.fn(async () => picked),
    prepareImageAsset: vi.fn(async (file: PickedFile) => decodedOf(file)),
    createObjectUrl: () => 'blob:provisional',
    now: () => 1_700_000_000_000,
    ...picker,
  };
  const rows = useMessageRows(kit.ctx, kit.cache, kit.lists);
  const media = useMediaSending(kit.ctx, chat.service, pickers, rows, useSending(kit.ctx, chat.service, rows, kit.lists));
  return { ...chat, kit, media, picked, pickers, rowsOf: (id: string) => kit.cache.getMessageCache(id).messages };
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
