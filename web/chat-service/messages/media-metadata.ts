import { isPresent, isRecord, pickFirstNumber, pickFirstString, toNumber, toTrimmedText, tryParseJsonRecord, type SdkRecord } from '../pickers/pickers';

/**
 * What a prepared media asset already knows before its upload has finished, laid over the own
 * message so that it shows playable at once. Video metadata also lives in the SDK message's local
 * custom data under `vkVideoMessageMeta`, so every later normalisation finds it.
 */

export const VIDEO_META_KEY = 'vkVideoMessageMeta';

/** The picked file's own fields, read where the asset leaves one out. */
interface PickedFile {
  name?: string;
  size?: number;
  type?: string;
}

interface AssetBase {
  file?: PickedFile | null;
  fileName?: string | null;
  fileSize?: number | null;
  mimeType?: string | null;
  extension?: string | null;
}

export interface VideoAssetFields extends AssetBase {
  durationSeconds?: number | null;
  localVideoUrl?: string | null;
  videoWidth?: number | null;
  videoHeight?: number | null;
  snapshotUrl?: string | null;
  snapshotWidth?: number | null;
  snapshotHeight?: number | null;
}

export interface ImageAssetFields extends AssetBase {
  localImageUrl?: string | null;
  imageWidth?: number | null;
  imageHeight?: number | null;
}

export interface AudioAssetFields {
  localAudioUrl?: string | null;
  durationSeconds?: number | null;
}

export type FileAssetFields = AssetBase;

export interface LocalVideoMetadata {
  fileName: string;
  fileSize: number;
  mimeType: string;
  extension: string;
  durationSeconds: number;
  videoUrl: string;
  videoWidth: number;
  videoHeight: number;
  snapshotUrl: string;
  snapshotWidth: number;
  snapshotHeight: number;
}

export interface LocalImageMetadata {
  fileName: string;
  fileSize: number;
  mimeType: string;
  extension: string;
  imageUrl: string;
  imageWidth: number;
  imageHeight: number;
}

export interface LocalAudioMetadata {
  soundUrl: string;
  soundSecond: number;
}

export interface LocalFileMetadata {
  fileName: string;
  fileSize: number;
  fileUrl: string;
}

function atLeastZero(value: unknown): number {
  const number = toNumber(value, 0);
  return Number.isFinite(number) && number > 0 ? number : 0;
}

function atLeastOne(value: unknown): number {
  const number = toNumber(value, 0);
  return Number.isFinite(number) && number > 0 ? number : 1;
}

function own<T>(value: T | null | undefined, fallback: unknown): unknown {
  return isPresent(value) ? value : fallback;
}

function fileFields(asset: AssetBase): Pick<LocalImageMetadata, 'fileName' | 'fileSize' | 'mimeType' | 'extension'> {
  return {
    fileName: toTrimmedText(own(asset.fileName, asset.file?.name)),
    fileSize: atLeastZero(own(asset.fileSize, asset.file?.size)),
    mimeType: toTrimmedText(own(asset.mimeType, asset.file?.type)),
    extension: toTrimmedText(asset.extension).toLowerCase(),
  };
}

export function buildLocalVideoMetadata(asset: VideoAssetFields): LocalVideoMetadata {
  return {
    ...fileFields(asset),
    durationSeconds: atLeastOne(asset.durationSeconds),
    videoUrl: toTrimmedText(asset.localVideoUrl),
    videoWidth: atLeastZero(asset.videoWidth),
    videoHeight: atLeastZero(asset.videoHeight),
    snapshotUrl: toTrimmedText(asset.snapshotUrl),
    snapshotWidth: atLeastZero(asset.snapshotWidth),
    snapshotHeight: atLeastZero(asset.snapshotHeight),
  };
}

export function buildLocalImageMetadata(asset: ImageAssetFields): LocalImageMetadata {
  return {
    ...fileFields(asset),
    imageUrl: toTrimmedText(asset.localImageUrl),
    imageWidth: atLeastZero(asset.imageWidth),
    imageHeight: atLeastZero(asset.imageHeight),
  };
}

export function buildLocalAudioMetadata(asset: AudioAssetFields): LocalAudioMetadata {
  return { soundUrl: toTrimmedText(asset.localAudioUrl), soundSecond: atLeastOne(asset.durationSeconds) };
}

export function buildLocalFileMetadata(asset: FileAssetFields): LocalFileMetadata {
  const { fileName, fileSize } = fileFields(asset);
  return { fileName, fileSize, fileUrl: '' };
}

/** The video entry of a message's local custom data, or null when it says nothing. */
export function resolveLocalVideoMetadata(localCustomData: string): LocalVideoMetadata | null {
  const entry = tryParseJsonRecord(localCustomData)?.[VIDEO_META_KEY];
  if (!isRecord(entry)) return null;
  const meta: LocalVideoMetadata = {
    fileName: pickFirstString(entry, ['fileName', 'name']),
    fileSize: pickFirstNumber(entry, ['fileSize', 'size']),
    durationSeconds: pickFirstNumber(entry, ['durationSeconds', 'duration', 'second', 'videoSecond']),
    videoUrl: pickFirstString(entry, ['videoUrl', 'localVideoUrl', 'url']),
    snapshotUrl: pickFirstString(entry, ['snapshotUrl', 'localSnapshotUrl', 'coverUrl']),
    mimeType: pickFirstString(entry, ['mimeType', 'type']),
    extension: pickFirstString(entry, ['extension', 'ext']),
    videoWidth: pickFirstNumber(entry, ['videoWidth', 'width']),
    videoHeight: pickFirstNumber(entry, ['videoHeight', 'height']),
    snapshotWidth: pickFirstNumber(entry, ['snapshotWidth']),
    snapshotHeight: pickFirstNumber(entry, ['snapshotHeight']),
  };
  const empty = meta.fileName === '' && meta.videoUrl === '' && meta.snapshotUrl === '' && meta.durationSeconds === 0 && meta.fileSize === 0;
  return empty ? null : meta;
}

function fillText(payload: SdkRecord, field: string, ownKeys: readonly string[], fallback: string): void {
  payload[field] = pickFirstString(payload, ownKeys) || fallback;
}

function fillNumber(payload: SdkRecord, field: string, ownKeys: readonly string[], fallback: number): void {
  payload[field] = pickFirstNumber(payload, ownKeys) || fallback;
}

/** Writes the video metadata into the SDK message itself, where its payload leaves gaps. */
export function applyLocalVideoMetadataToRawMessage(message: SdkRecord, meta: LocalVideoMetadata): void {
  const payload: SdkRecord = isRecord(message['payload']) ? message['payload'] : {};
  message['payload'] = payload;
  if (toTrimmedText(message['type']) === '') message['type'] = 'TIMVideoFileElem';

  fillText(payload, 'fileName', ['fileName', 'filename', 'name'], meta.fileName);
  fillText(payload, 'name', ['name'], meta.fileName);
  fillNumber(payload, 'fileSize', ['fileSize', 'size'], meta.fileSize);
  fillNumber(payload, 'size', ['size', 'fileSize'], meta.fileSize);
  fillText(payload, 'videoUrl', ['videoUrl'], meta.videoUrl);
  fillText(payload, 'url', ['url', 'downloadUrl'], meta.videoUrl);
  fillNumber(payload, 'duration', ['duration', 'second', 'videoSecond'], meta.durationSeconds);
  fillNumber(payload, 'videoSecond', ['videoSecond', 'duration'], meta.durationSeconds);
  fillText(payload, 'snapshotUrl', ['snapshotUrl', 'snapshotURL', 'coverUrl'], meta.snapshotUrl);
  fillText(payload, 'localSnapshotUrl', ['localSnapshotUrl'], meta.snapshotUrl);
  fillText(payload, 'snapshotPath', ['snapshotPath'], meta.snapshotUrl);
  fillNumber(payload, 'snapshotWidth', ['snapshotWidth'], meta.snapshotWidth);
  fillNumber(payload, 'snapshotHeight', ['snapshotHeight'], meta.snapshotHeight);
  fillNumber(payload, 'width', ['width'], meta.snapshotWidth || meta.videoWidth);
  fillNumber(payload, 'height', ['height'], meta.snapshotHeight || meta.videoHeight);
  fillText(payload, 'type', ['type'], meta.extension || 'mp4');

  const snapshot: SdkRecord = isRecord(payload['snapshot']) ? payload['snapshot'] : {};
  payload['snapshot'] = snapshot;
  fillText(snapshot, 'url', ['url', 'downloadUrl', 'imageUrl'], meta.snapshotUrl);
  fillNumber(snapshot, 'width', ['width'], meta.snapshotWidth);
  fillNumber(snapshot, 'height', ['height'], meta.snapshotHeight);

  const local = tryParseJsonRecord(toTrimmedText(message['localCustomData'])) ?? {};
  const existing = isRecord(local[VIDEO_META_KEY]) ? local[VIDEO_META_KEY] : {};
  local[VIDEO_META_KEY] = { ...existing, ...meta };
  message['localCustomData'] = JSON.stringify(local);
}
