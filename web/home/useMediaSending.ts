import type { FileAsset, ImageAsset, ImService, PickedFile } from '../chat-service';
import { fileExtensionOf } from '../chat-service/media-pickers';
import type { HomeContext } from './homeContext';
import { buildLocalFileMessage, mergeSentFileMessage } from './localMessageRows';
import type { MessageRowsApi } from './useMessageRows';
import { errorText, type SendingApi } from './useSending';

/** The chat-service operations that media sends use. */
export type MediaSendingIm = Pick<ImService, 'sendImageMessage' | 'sendFileMessage' | 'getLoginUserId'>;

/** The file choosers and the local decoding of what was chosen. */
export interface MediaPickerPort {
  pickImage(): Promise<PickedFile | null>;
  prepareImageAsset(picked: PickedFile): Promise<ImageAsset>;
  pickFile(): Promise<PickedFile | null>;
  prepareFileAsset(picked: PickedFile): FileAsset;
  createObjectUrl(file: Blob): string;
  now(): number;
  random(): number;
}

/** The composer's media buttons: each send lands in the conversation open when it was pressed. */
export function useMediaSending(ctx: HomeContext, im: MediaSendingIm, pickers: MediaPickerPort, rows: MessageRowsApi, sending: SendingApi) {
  const { state, derived, toast } = ctx;

  function applyPreparedImageAsset(conversationId: string, messageId: string, asset: ImageAsset): void {
    rows.patchConversationMessage(conversationId, messageId, (row) => ({
      ...row,
      fileName: asset.fileName,
      fileSize: asset.fileSize,
      imageUrl: asset.localImageUrl,
      ...(asset.imageWidth > 0 ? { imageWidth: asset.imageWidth } : {}),
      ...(asset.imageHeight > 0 ? { imageHeight: asset.imageHeight } : {}),
    }));
  }

  /** The image as picked, sent at once; the decoding for its size runs beside the upload. */
  function provisionalImageAsset(picked: PickedFile): ImageAsset {
    const fileName = picked.file.name.trim() || `image-${pickers.now()}.png`;
    return {
      file: picked.file,
      fileName,
      fileSize: Math.max(0, picked.file.size),
      mimeType: picked.file.type,
      extension: fileExtensionOf(fileName),
      sourcePath: picked.sourcePath,
      imageWidth: 0,
      imageHeight: 0,
      localImageUrl: pickers.createObjectUrl(picked.file),
    };
  }

  async function handleOpenImage(): Promise<void> {
    const conversation = derived.currentConversation.value;
    if (!conversation) return;
    if (state.editMessage) {
      toast.info('编辑模式下暂不支持发送图片');
      return;
    }
    const picked = await pick(() => pickers.pickImage(), '发送图片失败');
    if (!picked) return;
    try {
      const prepared: { asset: ImageAsset | null } = { asset: null };
      let rowId = '';
      const decoding = pickers
        .prepareImageAsset(picked)
        .then((asset) => {
          prepared.asset = asset;
          if (rowId !== '') applyPreparedImageAsset(conversation.id, rowId, asset);
        })
        .catch(() => undefined);
      const sentId = await sending.sendOptimistic(
        conversation,
        (request) => im.sendImageMessage(request),
        { asset: provisionalImageAsset(picked), inputElement: picked.inputElement },
        '发送图片失败',
        (id) => {
          rowId = id;
          if (prepared.asset) applyPreparedImageAsset(conversation.id, id, prepared.asset);
        },
      );
      // The returned message replaced the patched copy: the decoded size goes on again.
      if (sentId !== null && prepared.asset) applyPreparedImageAsset(conversation.id, sentId, prepared.asset);
      await decoding;
    } finally {
      picked.dispose();
    }
  }

  /** A picker's answer; its refusal (wrong type, too large) is told with its own text. */
  async function pick(choose: () => Promise<PickedFile | null>, fallback: string): Promise<PickedFile | null> {
    try {
      return await choose();
    } catch (error) {
      toast.error(errorText(error, fallback));
      return null;
    }
  }

  async function handleOpenFile(): Promise<void> {
    const conversation = derived.currentConversation.value;
    if (!conversation) return;
    if (state.editMessage) {
      toast.info('编辑模式下暂不支持发送文件');
      return;
    }
    const picked = await pick(() => pickers.pickFile(), '发送文件失败');
    if (!picked) return;
    const conversationId = conversation.id;
    const reply = sending.takeReply(conversation);
    let rowId = '';
    try {
      const asset = pickers.prepareFileAsset(picked);
      const local = buildLocalFileMessage(conversation, { fileName: picked.file.name, fileSize: picked.file.size }, reply.cloudCustomData, {
        loginUserId: im.getLoginUserId(),
        profileName: state.profileName,
        profileAvatar: state.profileAvatar,
        showReadStatus: state.showReadStatus,
        nowMs: pickers.now(),
        random: pickers.random(),
      });
      rowId = local.messageID;
      rows.appendConversationMessage(conversationId, local);
      const sent = await im.sendFileMessage(
        sending.sendRequest(conversation, { asset, inputElement: picked.inputElement }, reply, (copy) => {
          rows.patchConversationMessage(conversationId, rowId, (row) => mergeSentFileMessage(row, copy));
          rowId = copy.messageID;
        }),
      );
      rows.patchConversationMessage(conversationId, rowId, (row) => mergeSentFileMessage(row, sent));
      rowId = sent.messageID;
    } catch (error) {
      if (rowId !== '') rows.setConversationMessageStatus(conversationId, rowId, 'fail');
      else sending.restoreReply(conversationId, reply);
      toast.error(errorText(error, '发送文件失败'));
    } finally {
      picked.dispose();
    }
  }

  return { handleOpenImage, handleOpenFile, applyPreparedImageAsset };
}
