import type { ChatMessage } from '../messages/chat-message';
import { applyLocalVideoMetadataToRawMessage, type LocalAudioMetadata, type LocalFileMetadata, type LocalImageMetadata, type LocalVideoMetadata } from '../messages/media-metadata';
import { isRecord, toTrimmedText, type SdkRecord } from '../pickers/pickers';

/** A message row as the user's own send made it: the local files' metadata fills in what the SDK's record lacks. */

function isLocalAddress(address: string): boolean {
  return address.trim().startsWith('blob:');
}

/** Local values win while the metadata holds a local address; otherwise they only fill gaps. */
function text(record: string, meta: string, localWins: boolean): string {
  return localWins ? meta || record : record || meta;
}

function count(record: number, meta: number, localWins: boolean): number {
  if (localWins) return meta > 0 ? meta : record > 0 ? record : 0;
  return record > 0 ? record : meta;
}

function cloneSdkMessage(message: unknown): SdkRecord {
  if (!isRecord(message)) return {};
  const copy: SdkRecord = { ...message };
  if (isRecord(message['payload'])) copy['payload'] = { ...message['payload'] };
  if (isRecord(copy['payload']) && isRecord(copy['payload']['snapshot'])) copy['payload']['snapshot'] = { ...copy['payload']['snapshot'] };
  return copy;
}

export function applyLocalVideoMetadataToNormalizedMessage(message: ChatMessage, meta: LocalVideoMetadata): ChatMessage {
  const local = isLocalAddress(meta.videoUrl) || isLocalAddress(meta.snapshotUrl);
  const sdkMessage = cloneSdkMessage(message.sdkMessage);
  applyLocalVideoMetadataToRawMessage(sdkMessage, meta);
  const rawMessage = cloneSdkMessage(message.rawMessage);
  applyLocalVideoMetadataToRawMessage(rawMessage, meta);
  return {
    ...message,
    fileName: message.fileName || meta.fileName,
    fileSize: message.fileSize > 0 ? message.fileSize : meta.fileSize,
    videoUrl: text(message.videoUrl, meta.videoUrl, local),
    videoSecond: count(message.videoSecond, meta.durationSeconds, local),
    videoSnapshotUrl: text(message.videoSnapshotUrl, meta.snapshotUrl, local),
    videoSnapshotWidth: count(message.videoSnapshotWidth, meta.snapshotWidth, local),
    videoSnapshotHeight: count(message.videoSnapshotHeight, meta.snapshotHeight, local),
    localCustomData: toTrimmedText(sdkMessage['localCustomData']) || message.localCustomData,
    sdkMessage,
    rawMessage,
  };
}

export function applyLocalImageMetadataToNormalizedMessage(message: ChatMessage, meta: LocalImageMetadata): ChatMessage {
  const local = isLocalAddress(meta.imageUrl);
  return {
    ...message,
    fileName: message.fileName || meta.fileName,
    fileSize: message.fileSize > 0 ? message.fileSize : meta.fileSize,
    imageUrl: text(message.imageUrl, meta.imageUrl, local),
    imagePreviewUrl: local ? meta.imageUrl || message.imagePreviewUrl || message.imageUrl : message.imagePreviewUrl || message.imageUrl || meta.imageUrl,
    imageWidth: count(message.imageWidth, meta.imageWidth, local),
    imageHeight: count(message.imageHeight, meta.imageHeight, local),
  };
}

export function applyLocalAudioMetadataToNormalizedMessage(message: ChatMessage, meta: LocalAudioMetadata): ChatMessage {
  const local = isLocalAddress(meta.soundUrl);
  return {
    ...message,
    soundUrl: text(message.soundUrl, meta.soundUrl, local),
    soundSecond: local ? meta.soundSecond : message.soundSecond > 0 ? message.soundSecond : meta.soundSecond,
  };
}

export function applyLocalFileMetadataToNormalizedMessage(message: ChatMessage, meta: LocalFileMetadata): ChatMessage {
  return {
    ...message,
    fileName: message.fileName || meta.fileName,
    fileSize: message.fileSize > 0 ? message.fileSize : meta.fileSize,
    fileUrl: message.fileUrl || meta.fileUrl,
  };
}
