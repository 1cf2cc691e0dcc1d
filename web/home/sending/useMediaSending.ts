import type { ChatMessage, FileAsset, ImageAsset, ImService, PickedFile, PickedVideo, VideoAsset } from '../../chat-service';
import { fileExtensionOf } from '../../chat-service/sending/media-pickers';
import type { ConversationListItem } from '../state/conversationRows';
import type { HomeContext } from '../state/homeContext';
import { applyPreparedVideoAsset, buildLocalFileMessage, buildLocalVideoMessage, mergeSentFileMessage, mergeSentVideoMessage, type LocalRowContext } from './localMessageRows';
import type { MessageRowsApi } from '../messages/useMessageRows';
import type { SendingApi } from './useSending';
import { errorMessageOr } from '../../shell/errorText';

/** The chat-service operations that media sends use. */
export type MediaSendingIm = Pick<ImService, 'sendImageMessage' | 'sendFileMessage' | 'sendVideoMessage' | 'sendLocationMessage' | 'findMessage' | 'getLoginUserId'>;

/** Lookups of a sent video until the cloud reports its cover and duration. */
export const VIDEO_REFRESH_ATTEMPTS = 6;
const videoRefreshPauseMs = (attempt: number) => Math.min(1600, 220 * attempt);

/** A place picked in the location picker. */
export interface PickedLocation {
  title?: unknown;
  address?: unknown;
  latitude?: unknown;
  longitude?: unknown;
}

/** The file choosers and the local decoding of what was chosen. */
export interface MediaPickerPort {
  pickImage(): Promise<PickedFile | null>;
  prepareImageAsset(picked: PickedFile): Promise<ImageAsset>;
  pickFile(): Promise<PickedFile | null>;
  prepareFileAsset(picked: PickedFile): FileAsset;
  pickVideo(): Promise<PickedVideo | null>;
  prepareVideoAsset(picked: PickedVideo): Promise<VideoAsset>;
  /** The location permission; refused answers carry the text to show. */
  ensureLocationPermission(): Promise<{ granted: boolean; message: string }>;
  createObjectUrl(file: Blob): string;
  now(): number;
  random(): number;
  delay(ms: number): Promise<void>;
}

/** What every part of the media sends works with. */
interface MediaSendingInputs {
  ctx: HomeContext;
  im: MediaSendingIm;
  pickers: MediaPickerPort;
  rows: MessageRowsApi;
  sending: SendingApi;
}

type StartMediaPick = ReturnType<typeof createMediaPicks>['startMediaPick'];

/** The open conversation taken once a media button is pressed, and the user's pick. */
function createMediaPicks({ ctx }: MediaSendingInputs) {
  const { state, derived, toast } = ctx;

  /**
   * The open conversation, taken once, and the user's pick; null when nothing is open, while
   * editing (told), or when the pick is cancelled or refused.
   */
  async function startMediaPick<T>(word: string, choose: () => Promise<T | null>, fallback: string): Promise<{ conversation: ConversationListItem; picked: T } | null> {
    const conversation = derived.currentConversation.value;
    if (!conversation) return null;
    if (state.editMessage) {
      toast.info(`编辑模式下暂不支持发送${word}`);
      return null;
    }
    const picked = await pick(choose, fallback);
    return picked ? { conversation, picked } : null;
  }

  /** A picker's answer; its refusal (wrong type, too large) is told with its own text. */
  async function pick<T>(choose: () => Promise<T | null>, fallback: string): Promise<T | null> {
    try {
      return await choose();
    } catch (error) {
      toast.error(errorMessageOr(error, fallback));
      return null;
    }
  }

  return { startMediaPick };
}

/** The local row's author and clock, for rows built before the cloud answers. */
function createLocalRowContext({ ctx, im, pickers }: MediaSendingInputs) {
  const { state } = ctx;

  function localRowContext(): LocalRowContext {
    return {
      loginUserId: im.getLoginUserId(),
      profileName: state.profileName,
      profileAvatar: state.profileAvatar,
      showReadStatus: state.showReadStatus,
      nowMs: pickers.now(),
      random: pickers.random(),
    };
  }

  return localRowContext;
}

/** Images: sent at once as picked, their decoded size patched on beside the upload. */
function createImageSending({ im, pickers, rows, sending }: MediaSendingInputs, startMediaPick: StartMediaPick) {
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
    const chosen = await startMediaPick('图片', () => pickers.pickImage(), '发送图片失败');
    if (!chosen) return;
    const { conversation, picked } = chosen;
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

  return { applyPreparedImageAsset, handleOpenImage };
}

/** Files: a local row first, merged with each copy the cloud gives back. */
function createFileSending({ ctx, im, pickers, rows, sending }: MediaSendingInputs, startMediaPick: StartMediaPick, localRowContext: () => LocalRowContext) {
  const { toast } = ctx;

  async function handleOpenFile(): Promise<void> {
    const chosen = await startMediaPick('文件', () => pickers.pickFile(), '发送文件失败');
    if (!chosen) return;
    const { conversation, picked } = chosen;
    const conversationId = conversation.id;
    const reply = sending.takeReply(conversation);
    let rowId = '';
    try {
      const asset = pickers.prepareFileAsset(picked);
      const local = buildLocalFileMessage(conversation, { fileName: picked.file.name, fileSize: picked.file.size }, reply.cloudCustomData, localRowContext());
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
      toast.error(errorMessageOr(error, '发送文件失败'));
    } finally {
      picked.dispose();
    }
  }

  return { handleOpenFile };
}

/** Videos: a local row with the picked file, then the sent record looked up until its cover is known. */
function createVideoSending({ ctx, im, pickers, rows, sending }: MediaSendingInputs, startMediaPick: StartMediaPick, localRowContext: () => LocalRowContext) {
  const { toast } = ctx;

  /** Looks the sent video up until its cover and duration are known; each find patches the row. */
  async function refreshSentVideoMessage(conversationId: string, messageId: string, attempts = VIDEO_REFRESH_ATTEMPTS): Promise<void> {
    for (let attempt = 1; attempt <= attempts; attempt += 1) {
      if (attempt > 1) await pickers.delay(videoRefreshPauseMs(attempt));
      const found = await im.findMessage(messageId);
      if (!found) continue;
      rows.patchConversationMessage(conversationId, messageId, (row) => mergeSentVideoMessage(row, found));
      if (found.videoSnapshotUrl !== '' && found.videoSecond > 0) return;
    }
  }

  async function handleOpenVideo(): Promise<void> {
    const chosen = await startMediaPick('视频', () => pickers.pickVideo(), '发送视频失败');
    if (!chosen) return;
    const { conversation, picked } = chosen;
    const conversationId = conversation.id;
    const reply = sending.takeReply(conversation);
    const local = buildLocalVideoMessage(conversation, picked.file, reply.cloudCustomData, pickers.createObjectUrl(picked.file), localRowContext());
    let rowId = local.messageID;
    rows.appendConversationMessage(conversationId, local);
    const takeRecord = (record: ChatMessage) => {
      rows.patchConversationMessage(conversationId, rowId, (row) => mergeSentVideoMessage(row, record));
      rowId = record.messageID;
      void refreshSentVideoMessage(conversationId, record.messageID);
    };
    try {
      const asset = await pickers.prepareVideoAsset(picked);
      rows.patchConversationMessage(conversationId, rowId, (row) => applyPreparedVideoAsset(row, asset));
      takeRecord(await im.sendVideoMessage(sending.sendRequest(conversation, { asset }, reply, takeRecord)));
    } catch (error) {
      rows.setConversationMessageStatus(conversationId, rowId, 'fail');
      toast.error(errorMessageOr(error, '发送视频失败'));
    }
  }

  return { refreshSentVideoMessage, handleOpenVideo };
}

/** Locations: the permission, the picker and the send of the picked place. */
function createLocationSending({ ctx, im, pickers, sending }: MediaSendingInputs) {
  const { state, derived, toast } = ctx;

  async function handleOpenLocation(): Promise<void> {
    const conversationId = derived.currentConversation.value?.id;
    if (conversationId === undefined) return;
    if (state.editMessage) {
      toast.info('编辑模式下暂不支持发送位置');
      return;
    }
    const permission = await pickers.ensureLocationPermission();
    if (!permission.granted) {
      toast.warning(permission.message.trim() || '需要位置权限');
      return;
    }
    // The picker sends into the conversation open when it confirms: it opens only where it was asked for.
    if (derived.currentConversation.value?.id !== conversationId || state.editMessage) return;
    state.locationPickerOpen = true;
  }

  function closeLocationPicker(): void {
    if (!state.locationSending) state.locationPickerOpen = false;
  }

  function locationDescription(title: string, address: string): string {
    return address !== '' && address !== title ? `${title}\n${address}` : title;
  }

  async function sendPickedLocation(picked: PickedLocation): Promise<void> {
    const conversation: ConversationListItem | null = derived.currentConversation.value;
    if (!conversation) return;
    const title = typeof picked.title === 'string' ? picked.title.trim() : '';
    const address = typeof picked.address === 'string' ? picked.address.trim() : '';
    const latitude = Number(picked.latitude);
    const longitude = Number(picked.longitude);
    if (title === '' || picked.latitude === null || picked.longitude === null || !Number.isFinite(latitude) || !Number.isFinite(longitude)) {
      toast.error('位置数据无效');
      return;
    }
    state.locationSending = true;
    try {
      const sent = await sending.sendOptimistic(
        conversation,
        (request) => im.sendLocationMessage(request),
        { description: locationDescription(title, address), latitude, longitude },
        '发送位置失败',
      );
      if (sent !== null) state.locationPickerOpen = false;
    } finally {
      state.locationSending = false;
    }
  }

  return { handleOpenLocation, closeLocationPicker, sendPickedLocation };
}

/** The composer's media buttons: each send lands in the conversation open when it was pressed. */
export function useMediaSending(ctx: HomeContext, im: MediaSendingIm, pickers: MediaPickerPort, rows: MessageRowsApi, sending: SendingApi) {
  const inputs: MediaSendingInputs = { ctx, im, pickers, rows, sending };
  const { startMediaPick } = createMediaPicks(inputs);
  const localRowContext = createLocalRowContext(inputs);
  const { applyPreparedImageAsset, handleOpenImage } = createImageSending(inputs, startMediaPick);
  const { handleOpenFile } = createFileSending(inputs, startMediaPick, localRowContext);
  const { refreshSentVideoMessage, handleOpenVideo } = createVideoSending(inputs, startMediaPick, localRowContext);
  const { handleOpenLocation, closeLocationPicker, sendPickedLocation } = createLocationSending(inputs);

  return {
    handleOpenImage,
    handleOpenFile,
    handleOpenVideo,
    handleOpenLocation,
    closeLocationPicker,
    sendPickedLocation,
    applyPreparedImageAsset,
    refreshSentVideoMessage,
    localRowContext,
  };
}
