import { noElementContent, type AudioAsset, type ChatMessage, type VideoAsset } from '../../chat-service';
import { applyLocalFileMetadataToNormalizedMessage } from '../../chat-service/sending/message-local-media';
import {
  applyLocalVideoMetadataToRawMessage,
  buildLocalVideoMetadata,
  VIDEO_META_KEY,
  type LocalVideoMetadata,
} from '../../chat-service/messages/media-metadata';
import { fileExtensionOf } from '../../chat-service/sending/media-pickers';
import type { SdkRecord } from '../../chat-service/pickers/pickers';
import type { ConversationListItem } from '../state/conversationRows';

/** Who sends, and when: what every local row takes from the main window. */
export interface LocalRowContext {
  loginUserId: string;
  profileName: string;
  profileAvatar: string;
  showReadStatus: boolean;
  nowMs: number;
  /** A number in [0, 1); its fraction digits make the id's random part. */
  random: number;
}

type LocalRowPrefix = 'local-file-' | 'local-audio-' | 'local-video-';
type LocalRowConversation = Pick<ConversationListItem, 'id' | 'kind' | 'userId'>;

export function localMessageId(prefix: LocalRowPrefix, nowMs: number, random: number): string {
  return `${prefix}${nowMs}-${random.toString(36).slice(2, 8)}`;
}

const atLeastZero = (value: number) => (Number.isFinite(value) && value > 0 ? value : 0);

interface LocalRowKind {
  prefix: LocalRowPrefix;
  type: 'TIMFileElem' | 'TIMSoundElem' | 'TIMVideoFileElem';
  previewText: string;
  fields: Partial<ChatMessage>;
  payload: SdkRecord;
  localCustomData?: string;
}

/** The fields every local media row shares; the kind adds its element fields and SDK payload. */
function buildLocalRow(conversation: LocalRowConversation, replyText: string, context: LocalRowContext, kind: LocalRowKind): ChatMessage {
  const messageID = localMessageId(kind.prefix, context.nowMs, context.random);
  const isGroup = conversation.kind === 'group';
  const peer = isGroup ? '' : (conversation.userId ?? '');
  const groupID = isGroup ? conversation.id.replace(/^group/i, '') : '';
  const localCustomData = kind.localCustomData ?? '';
  const rawMessage: SdkRecord = {
    ID: messageID,
    conversationID: conversation.id,
    type: kind.type,
    flow: 'out',
    isSelf: true,
    status: 'unSend',
    time: Math.floor(context.nowMs / 1000),
    from: context.loginUserId,
    to: peer,
    userID: peer,
    groupID,
    cloudCustomData: replyText,
    payload: kind.payload,
    ...(localCustomData !== '' ? { localCustomData } : {}),
  };
  return {
    messageID,
    conversationID: conversation.id,
    kind: conversation.kind,
    isSelf: true,
    from: context.loginUserId,
    to: peer,
    userID: peer,
    groupID,
    type: kind.type,
    flow: 'out',
    status: 'unSend',
    timestampMs: context.nowMs,
    sequence: context.nowMs,
    previewText: kind.previewText,
    text: '',
    customData: '',
    localCustomData,
    cloudCustomData: replyText,
    translatedText: '',
    avatar: context.profileAvatar,
    nick: context.profileName,
    nameCard: '',
    ...noElementContent(),
    fileName: '',
    fileSize: 0,
    ...kind.fields,
    needReadReceipt: context.showReadStatus && !isGroup,
    isPeerRead: false,
    isRevoked: false,
    sdkMessage: { ...rawMessage, payload: { ...kind.payload } },
    rawMessage,
  };
}

/** The row shown for a file while it is prepared and uploaded, until the chat service's copy takes its place. */
export function buildLocalFileMessage(conversation: LocalRowConversation, file: { fileName: string; fileSize: number }, replyText: string, context: LocalRowContext): ChatMessage {
  const fileName = file.fileName.trim() || `file-${context.nowMs}`;
  const fileSize = atLeastZero(file.fileSize);
  return buildLocalRow(conversation, replyText, context, {
    prefix: 'local-file-',
    type: 'TIMFileElem',
    previewText: '文件',
    fields: { fileName, fileSize },
    payload: { fileName, name: fileName, fileSize, size: fileSize, fileUrl: '', url: '' },
  });
}

/** The row of a recorded clip, playing from the clip's own local address until the upload ends. */
export function buildLocalAudioMessage(conversation: LocalRowConversation, clip: AudioAsset, replyText: string, context: LocalRowContext): ChatMessage {
  const fileSize = atLeastZero(clip.fileSize);
  return buildLocalRow(conversation, replyText, context, {
    prefix: 'local-audio-',
    type: 'TIMSoundElem',
    previewText: '语音',
    fields: { fileSize, soundUrl: clip.localAudioUrl, soundSecond: clip.durationSeconds },
    payload: { url: clip.localAudioUrl, soundUrl: clip.localAudioUrl, second: clip.durationSeconds, duration: clip.durationSeconds, size: fileSize, fileSize },
  });
}

/** The text kept in a video message's local custom data. */
export function buildVideoMessageMeta(fields: Partial<LocalVideoMetadata>): string {
  const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');
  const number = (value: unknown) => (typeof value === 'number' ? atLeastZero(value) : 0);
  const meta: LocalVideoMetadata = {
    fileName: text(fields.fileName),
    fileSize: number(fields.fileSize),
    mimeType: text(fields.mimeType),
    extension: text(fields.extension).toLowerCase(),
    durationSeconds: number(fields.durationSeconds),
    videoUrl: text(fields.videoUrl),
    videoWidth: number(fields.videoWidth),
    videoHeight: number(fields.videoHeight),
    snapshotUrl: text(fields.snapshotUrl),
    snapshotWidth: number(fields.snapshotWidth),
    snapshotHeight: number(fields.snapshotHeight),
  };
  return JSON.stringify({ [VIDEO_META_KEY]: meta });
}

/** The row of a picked video, playing from `objectUrl` while the video is prepared and uploaded. */
export function buildLocalVideoMessage(conversation: LocalRowConversation, file: File, replyText: string, objectUrl: string, context: LocalRowContext): ChatMessage {
  const fileName = file.name.trim() || `video-${context.nowMs}.mp4`;
  const fileSize = atLeastZero(file.size);
  const extension = fileExtensionOf(fileName);
  const localCustomData = buildVideoMessageMeta({ fileName, fileSize, mimeType: file.type, extension, videoUrl: objectUrl });
  return buildLocalRow(conversation, replyText, context, {
    prefix: 'local-video-',
    type: 'TIMVideoFileElem',
    previewText: '视频',
    fields: { fileName, fileSize, videoUrl: objectUrl, videoSecond: 0 },
    localCustomData,
    payload: {
      fileName,
      name: fileName,
      fileSize,
      size: fileSize,
      videoUrl: objectUrl,
      url: objectUrl,
      duration: 0,
      videoSecond: 0,
      snapshotUrl: '',
      localSnapshotUrl: '',
      snapshotPath: '',
      snapshotWidth: 0,
      snapshotHeight: 0,
      width: 0,
      height: 0,
      type: extension || 'mp4',
    },
  });
}

/** The chat service's record in the place of a file row, keeping the row's values where the record has none. */
export function mergeSentFileMessage(row: ChatMessage, record: ChatMessage): ChatMessage {
  return applyLocalFileMetadataToNormalizedMessage(record, { fileName: row.fileName, fileSize: row.fileSize, fileUrl: row.fileUrl });
}

export function mergeSentAudioMessage(row: ChatMessage, record: ChatMessage): ChatMessage {
  return {
    ...record,
    soundUrl: record.soundUrl || row.soundUrl,
    soundSecond: record.soundSecond > 0 ? record.soundSecond : row.soundSecond,
  };
}

/** A video record over its row: the local video plays on until the record has a cover of its own. */
export function mergeSentVideoMessage(row: ChatMessage, record: ChatMessage): ChatMessage {
  const file = mergeSentFileMessage(row, record);
  const hasCover = record.videoSnapshotUrl !== '';
  const keepLocalVideo = !hasCover && row.videoUrl.startsWith('blob:');
  return {
    ...file,
    videoUrl: keepLocalVideo ? row.videoUrl : record.videoUrl || row.videoUrl,
    videoSecond: record.videoSecond > 0 ? record.videoSecond : row.videoSecond,
    videoSnapshotUrl: hasCover ? record.videoSnapshotUrl : row.videoSnapshotUrl,
    videoSnapshotWidth: hasCover && record.videoSnapshotWidth > 0 ? record.videoSnapshotWidth : row.videoSnapshotWidth,
    videoSnapshotHeight: hasCover && record.videoSnapshotHeight > 0 ? record.videoSnapshotHeight : row.videoSnapshotHeight,
    localCustomData: record.localCustomData || row.localCustomData,
  };
}

function withVideoPayload(message: unknown, meta: LocalVideoMetadata): SdkRecord {
  const copy: SdkRecord = typeof message === 'object' && message !== null ? { ...(message as SdkRecord) } : {};
  // Fresh payload values: the prepared video's fields replace the picked file's placeholders.
  copy['payload'] = {};
  copy['localCustomData'] = '';
  applyLocalVideoMetadataToRawMessage(copy, meta);
  return copy;
}

/** The prepared video's duration, size and cover laid onto its row. */
export function applyPreparedVideoAsset(row: ChatMessage, asset: VideoAsset): ChatMessage {
  const meta = buildLocalVideoMetadata(asset);
  const localCustomData = buildVideoMessageMeta(meta);
  const sdkMessage = { ...withVideoPayload(row.sdkMessage, meta), localCustomData };
  const rawMessage = { ...withVideoPayload(row.rawMessage, meta), localCustomData };
  return {
    ...row,
    localCustomData,
    fileName: meta.fileName,
    fileSize: meta.fileSize,
    videoUrl: meta.videoUrl,
    videoSecond: meta.durationSeconds,
    videoSnapshotUrl: meta.snapshotUrl,
    videoSnapshotWidth: meta.snapshotWidth,
    videoSnapshotHeight: meta.snapshotHeight,
    sdkMessage,
    rawMessage,
  };
}
