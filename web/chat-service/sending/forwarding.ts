import type { ChatMessage } from '../messages/chat-message';
import { buildPreparedAudioAssetFromFile, downloadUrlAsFile, type FetchLike } from './favorite-files';
import { prepareFileAsset, prepareImageAsset, prepareVideoAsset, type PickerEnvironment } from './media-pickers';
import { resolveSdkMessageInstance } from '../history/message-changes';
import { resolveTarget, type ConversationTarget } from './message-target';
import { isRecord, toNumber, toTrimmedText } from '../pickers/pickers';
import { normalizeSdkErrorMessage } from '../sdk/sdk-errors';
import { sendAudioMessage, sendFileMessage, sendImageMessage, sendLocationMessage, sendTextMessage, sendVideoMessage, type SendMessageRequest } from './sending';
import { errorMessageOf, sdkMethod, type ServiceCore } from '../sdk/service-core';

export type ForwardTarget = ConversationTarget & { kind: 'group' | 'c2c' };

export interface ForwardOptions {
  onCreated?: (message: ChatMessage) => void;
}

export interface FavoriteOptions extends ForwardOptions {
  needReadReceipt?: boolean;
}

/** The fields of a backend favorite that a re-send reads. */
export interface FavoriteItem {
  id?: unknown;
  elemType?: unknown;
  textContent?: unknown;
  summary?: unknown;
  locationDesc?: unknown;
  latitude?: unknown;
  longitude?: unknown;
  originMediaUrl?: unknown;
  mediaUrl?: unknown;
  fileName?: unknown;
  duration?: unknown;
}

/** What the favorite road needs from the page: its fetch and the pickers' preparation. */
export interface FavoriteEnvironment {
  fetch?: FetchLike;
  pickers: PickerEnvironment;
}

function fail(text: string): never {
  throw new Error(text);
}

function statusOfAnswer(data: unknown): string {
  if (!isRecord(data)) return '';
  const status = toTrimmedText(data['status']) || toTrimmedText(isRecord(data['message']) ? data['message']['status'] : '');
  return status.toLowerCase();
}

export async function forwardChatMessage(core: ServiceCore, source: ChatMessage, target: ForwardTarget, options: ForwardOptions = {}): Promise<ChatMessage> {
  if (toTrimmedText(target.conversationID) === '') fail('目标会话缺失');
  const status = toTrimmedText(source.status).toLowerCase();
  const type = toTrimmedText(source.type);
  if (toTrimmedText(source.messageID) === '') fail('转发失败：原消息缺少 messageID');
  if (status !== '' && status !== 'success' && status !== 'succ') fail('转发失败：发送失败消息不支持转发');
  if (type === 'TIMGroupTipElem' || type === 'TIMGroupSystemNoticeElem') fail('转发失败：系统提示消息不支持转发');
  if (!core.initialized && !(await core.init())) fail('IM初始化失败');
  const instance = resolveSdkMessageInstance(source);
  if (!instance) fail('当前消息缺少原始实例，暂时无法转发');
  const resolved = resolveTarget(core, target);
  if (resolved.to === '') fail(resolved.isGroup ? '目标群ID缺失' : '目标用户ID缺失');
  const create = sdkMethod(core.tim, 'createForwardMessage');
  const send = sdkMethod(core.tim, 'sendMessage');
  if (!create || !send) fail('当前IM SDK不支持转发消息');
  try {
    const created = create({ to: resolved.to, conversationType: resolved.conversationType, payload: instance });
    if (!isRecord(created)) fail('转发失败：createForwardMessage 返回空实例');
    const optimistic = core.normalizeChatMessage(created);
    if (optimistic && options.onCreated) options.onCreated({ ...optimistic, status: 'unSend' });
    const answer = await send(created);
    const data = isRecord(answer) && 'data' in answer ? answer['data'] : answer;
    if (['fail', 'failed', 'error'].includes(statusOfAnswer(data))) fail('转发失败：消息发送失败');
    const sent = isRecord(data) && isRecord(data['message']) ? data['message'] : isRecord(data) ? data : created;
    const record = core.normalizeChatMessage(sent);
    if (!record) fail('转发成功但解析失败');
    return record;
  } catch (error) {
    console.error('[imService] forwardChatMessage failed', {
      sourceMessageId: source.messageID,
      sourceType: type,
      sourceStatus: status,
      targetConversationID: target.conversationID,
      targetKind: target.kind,
      targetUserID: target.userID,
      error: errorMessageOf(error),
    });
    throw new Error(normalizeSdkErrorMessage(error, '转发消息失败'));
  }
}

export function pickFavoriteMediaUrl(item: FavoriteItem, fields: readonly (keyof FavoriteItem)[]): string {
  for (const field of fields) {
    const text = toTrimmedText(item[field]);
    if (text !== '') return text;
  }
  return '';
}

function finite(value: unknown): number {
  return value === undefined || value === null ? Number.NaN : toNumber(value);
}

export async function sendFavoriteMessage(
  core: ServiceCore,
  item: FavoriteItem,
  target: ForwardTarget,
  options: FavoriteOptions = {},
  environment: FavoriteEnvironment,
): Promise<ChatMessage> {
  const base: SendMessageRequest = {
    conversationID: target.conversationID,
    kind: target.kind,
    userID: target.userID ?? null,
    needReadReceipt: options.needReadReceipt === true && target.kind === 'c2c',
    ...(options.onCreated ? { onCreated: options.onCreated } : {}),
  };
  const elemTypeNumber = Math.floor(toNumber(item.elemType));
  const elemType = Number.isFinite(elemTypeNumber) ? elemTypeNumber : 0;
  const fileName = toTrimmedText(item.fileName);
  // A favorite fetched and prepared while its account signed out is never sent as the account
  // signed in since.
  const session = core.sessionEpoch;
  const stillTheirs = <T>(prepared: T): T => {
    if (core.sessionEpoch !== session) fail('账号已退出，收藏未转发');
    return prepared;
  };
  const download = async (url: string, fallbackBaseName: string, fallbackExtension: string) =>
    stillTheirs(await downloadUrlAsFile(url, { fileName, fallbackBaseName, fallbackExtension }, environment.fetch));

  if (elemType === 1) {
    const text = pickFavoriteMediaUrl(item, ['textContent', 'summary']);
    if (text === '') fail('当前收藏暂无可转发文本');
    return sendTextMessage(core, { ...base, text });
  }
  if (elemType === 7) {
    const description = pickFavoriteMediaUrl(item, ['locationDesc', 'summary']);
    if (description === '') fail('当前收藏缺少位置描述');
    const latitude = finite(item.latitude);
    const longitude = finite(item.longitude);
    if (!Number.isFinite(latitude) || !Number.isFinite(longitude)) fail('当前收藏缺少有效坐标');
    return sendLocationMessage(core, { ...base, description, latitude, longitude });
  }
  if (elemType === 3) {
    const url = pickFavoriteMediaUrl(item, ['originMediaUrl', 'mediaUrl']);
    if (url === '') fail('当前收藏图片不可转发');
    const file = await download(url, 'favorite-image', 'jpg');
    const asset = stillTheirs(await prepareImageAsset({ file, sourcePath: '' }, environment.pickers));
    return sendImageMessage(core, { ...base, asset, inputElement: null });
  }
  if (elemType === 5) {
    const url = pickFavoriteMediaUrl(item, ['originMediaUrl', 'mediaUrl']);
    if (url === '') fail('当前收藏视频不可转发');
    const file = await download(url, 'favorite-video', 'mp4');
    return sendVideoMessage(core, { ...base, asset: stillTheirs(await prepareVideoAsset({ file, sourcePath: '' }, environment.pickers)) });
  }
  if (elemType === 4) {
    const url = pickFavoriteMediaUrl(item, ['originMediaUrl', 'mediaUrl']);
    if (url === '') fail('当前收藏语音不可转发');
    const file = await download(url, 'favorite-audio', 'm4a');
    return sendAudioMessage(core, { ...base, asset: buildPreparedAudioAssetFromFile(file, item.duration) });
  }
  if (elemType === 6) {
    const url = pickFavoriteMediaUrl(item, ['mediaUrl', 'originMediaUrl']);
    if (url === '') fail('当前收藏文件不可转发');
    const file = await download(url, 'favorite-file', 'dat');
    return sendFileMessage(core, { ...base, asset: prepareFileAsset({ file, sourcePath: '' }, environment.pickers), inputElement: null });
  }
  return fail('暂不支持转发该收藏类型');
}
