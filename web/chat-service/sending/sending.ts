import type { ChatMessage } from '../messages/chat-message';
import { encodeStickerPayload, encodeTypingStatus, encodeUserCardPayload, type StickerPayload, type UserCardPayload } from '../messages/custom-payloads';
import type { AudioAsset, FileAsset, ImageAsset, VideoAsset } from './media-assets';
import {
  applyLocalAudioMetadataToNormalizedMessage,
  applyLocalFileMetadataToNormalizedMessage,
  applyLocalImageMetadataToNormalizedMessage,
  applyLocalVideoMetadataToNormalizedMessage,
} from './message-local-media';
import {
  applyLocalVideoMetadataToRawMessage,
  buildLocalAudioMetadata,
  buildLocalFileMetadata,
  buildLocalImageMetadata,
  buildLocalVideoMetadata,
} from '../messages/media-metadata';
import { resolveTarget, type ConversationTarget } from './message-target';
import { isRecord, toNumber, toTrimmedText, type SdkRecord } from '../pickers/pickers';
import { normalizeSdkErrorMessage } from '../sdk/sdk-errors';
import { sdkMethod, sdkType, type ServiceCore } from '../sdk/service-core';

export interface SendMessageRequest extends ConversationTarget {
  text?: string;
  atUserList?: unknown[];
  atAll?: boolean;
  asset?: unknown;
  inputElement?: HTMLInputElement | null;
  payload?: unknown;
  description?: string;
  latitude?: unknown;
  longitude?: unknown;
  needReadReceipt?: boolean;
  cloudCustomData?: string;
  onCreated?: (message: ChatMessage) => void;
}

export interface TypingStatusRequest {
  conversationID: string;
  userID?: string | null;
  isTyping: boolean;
}

/** The words of one send kind in its texts: "发送{action}失败", "当前IM SDK不支持发送{support}消息". */
interface SendWords {
  action: string;
  support: string;
}

const WORDS = {
  text: { action: '消息', support: '文本' },
  image: { action: '图片', support: '图片' },
  video: { action: '视频', support: '视频' },
  audio: { action: '语音', support: '语音' },
  file: { action: '文件', support: '文件' },
  location: { action: '位置', support: '位置' },
  sticker: { action: '表情', support: '表情' },
  card: { action: '名片', support: '名片' },
} satisfies Record<string, SendWords>;

interface SendPlan {
  words: SendWords;
  create: string;
  payload: SdkRecord;
  /** An @-message create call used instead of `create` when it exists. */
  atCreate?: string;
  withProgress?: boolean;
  /** Writes into the created SDK instance, and later into the sent one, before they are read. */
  prepareInstance?: (instance: SdkRecord) => void;
  decorate?: (message: ChatMessage) => ChatMessage;
}

function fail(text: string): never {
  throw new Error(text);
}

function isFile(value: unknown): value is Blob {
  return typeof Blob !== 'undefined' && value instanceof Blob;
}

function assetOf<T>(request: SendMessageRequest): Partial<T> {
  return (isRecord(request.asset) ? request.asset : {}) as Partial<T>;
}

function conversationIdOf(request: SendMessageRequest): string {
  const id = toTrimmedText(request.conversationID);
  if (id === '') fail('会话ID缺失');
  return id;
}

function statusOf(answer: SdkRecord): string {
  const status = toTrimmedText(answer['status']) || toTrimmedText(isRecord(answer['message']) ? answer['message']['status'] : '');
  return status.toLowerCase();
}

function pickSent(data: unknown, created: SdkRecord): SdkRecord {
  if (isRecord(data) && isRecord(data['message'])) return data['message'];
  return isRecord(data) ? data : created;
}

/** The one send flow: target, create, optimistic copy, send, read the answer. */
async function send(core: ServiceCore, request: SendMessageRequest, plan: SendPlan): Promise<ChatMessage> {
  const { action, support } = plan.words;
  if (!core.initialized && !(await core.init())) fail('IM初始化失败');
  if (!core.tim) fail('IM未初始化');
  const target = resolveTarget(core, request);
  if (target.to === '') fail(target.isGroup ? '群ID缺失' : '用户ID缺失');
  const create = sdkMethod(core.tim, plan.create);
  const sendMessage = sdkMethod(core.tim, 'sendMessage');
  if (!create || !sendMessage) fail(`当前IM SDK不支持发送${support}消息`);

  const atCreate = plan.atCreate && target.isGroup ? sdkMethod(core.tim, plan.atCreate) : null;
  const createName = atCreate ? plan.atCreate! : plan.create;
  const cloudCustomData = toTrimmedText(request.cloudCustomData);
  const options: SdkRecord = {
    to: target.to,
    conversationType: target.conversationType,
    payload: plan.payload,
    needReadReceipt: !target.isGroup && request.needReadReceipt === true,
    ...(cloudCustomData !== '' ? { cloudCustomData } : {}),
    ...(plan.withProgress ? { onProgress: () => undefined } : {}),
  };
  const decorate = plan.decorate ?? ((message: ChatMessage) => message);
  try {
    const created = (atCreate ?? create)(options);
    if (!isRecord(created)) fail(`发送${action}失败：${createName} 返回空实例`);
    plan.prepareInstance?.(created);
    const optimistic = core.normalizeChatMessage(created);
    if (optimistic && request.onCreated) request.onCreated({ ...decorate(optimistic), status: 'unSend' });

    const answer = await sendMessage(created);
    const data = isRecord(answer) && 'data' in answer ? answer['data'] : answer;
    if (['fail', 'failed', 'error'].includes(statusOf(isRecord(data) ? data : {}))) fail(`发送${action}失败：消息发送失败`);
    const sent = pickSent(Array.isArray(data) ? null : data, created);
    plan.prepareInstance?.(sent);
    const record = core.normalizeChatMessage(sent);
    if (!record) fail(`${action}发送成功但解析失败`);
    return decorate(record);
  } catch (error) {
    throw new Error(normalizeSdkErrorMessage(error, `发送${action}失败`));
  }
}

function mentionList(core: ServiceCore, request: SendMessageRequest, isGroup: boolean): string[] {
  if (!isGroup) return [];
  const ids = Array.isArray(request.atUserList) ? request.atUserList.map(toTrimmedText).filter((id) => id !== '') : [];
  if (request.atAll === true) ids.push(sdkType(core, 'MSG_AT_ALL', '@ALL'));
  return [...new Set(ids)];
}

export async function sendTextMessage(core: ServiceCore, request: SendMessageRequest): Promise<ChatMessage> {
  conversationIdOf(request);
  const text = toTrimmedText(request.text).replace(/\r\n/g, '\n').trim();
  if (text === '') fail('消息内容不能为空');
  const atUserList = mentionList(core, request, request.kind === 'group');
  return send(core, request, {
    words: WORDS.text,
    create: 'createTextMessage',
    ...(atUserList.length > 0 ? { atCreate: 'createTextAtMessage', payload: { text, atUserList } } : { payload: { text } }),
  });
}

export async function sendImageMessage(core: ServiceCore, request: SendMessageRequest): Promise<ChatMessage> {
  conversationIdOf(request);
  const asset = assetOf<ImageAsset>(request);
  const meta = buildLocalImageMetadata(asset);
  return send(core, request, {
    words: WORDS.image,
    create: 'createImageMessage',
    payload: { file: request.inputElement ?? asset.file },
    withProgress: true,
    decorate: (message) => applyLocalImageMetadataToNormalizedMessage(message, meta),
  });
}

export async function sendVideoMessage(core: ServiceCore, request: SendMessageRequest): Promise<ChatMessage> {
  conversationIdOf(request);
  const asset = assetOf<VideoAsset>(request);
  if (!isFile(asset.file)) fail('视频文件缺失');
  const meta = buildLocalVideoMetadata(asset);
  return send(core, request, {
    words: WORDS.video,
    create: 'createVideoMessage',
    payload: { file: asset.file },
    withProgress: true,
    prepareInstance: (instance) => applyLocalVideoMetadataToRawMessage(instance, meta),
    decorate: (message) => applyLocalVideoMetadataToNormalizedMessage(message, meta),
  });
}

export async function sendAudioMessage(core: ServiceCore, request: SendMessageRequest): Promise<ChatMessage> {
  conversationIdOf(request);
  const asset = assetOf<AudioAsset>(request);
  if (!isFile(asset.file)) fail('语音文件缺失');
  const meta = buildLocalAudioMetadata(asset);
  return send(core, request, {
    words: WORDS.audio,
    create: 'createAudioMessage',
    payload: { file: asset.sdkPayloadFile },
    withProgress: true,
    decorate: (message) => applyLocalAudioMetadataToNormalizedMessage(message, meta),
  });
}

export async function sendFileMessage(core: ServiceCore, request: SendMessageRequest): Promise<ChatMessage> {
  conversationIdOf(request);
  const asset = assetOf<FileAsset>(request);
  if (!isFile(asset.file)) fail('文件缺失');
  const meta = buildLocalFileMetadata(asset);
  return send(core, request, {
    words: WORDS.file,
    create: 'createFileMessage',
    payload: { file: request.inputElement ?? asset.file },
    withProgress: true,
    decorate: (message) => applyLocalFileMetadataToNormalizedMessage(message, meta),
  });
}

function coordinate(value: unknown): number {
  return value === undefined || value === null ? Number.NaN : toNumber(value);
}

export async function sendLocationMessage(core: ServiceCore, request: SendMessageRequest): Promise<ChatMessage> {
  conversationIdOf(request);
  const description = toTrimmedText(request.description);
  if (description === '') fail('位置描述缺失');
  const latitude = coordinate(request.latitude);
  const longitude = coordinate(request.longitude);
  if (!Number.isFinite(latitude) || !Number.isFinite(longitude)) fail('位置坐标无效');
  return send(core, request, { words: WORDS.location, create: 'createLocationMessage', payload: { description, latitude, longitude } });
}

export async function sendStickerMessage(core: ServiceCore, request: SendMessageRequest): Promise<ChatMessage> {
  conversationIdOf(request);
  const sticker = (isRecord(request.payload) ? request.payload : {}) as Partial<StickerPayload>;
  if (!sticker.source) fail('表情消息内容不能为空');
  return send(core, request, {
    words: WORDS.sticker,
    create: 'createCustomMessage',
    payload: { data: encodeStickerPayload(sticker as StickerPayload), description: '[表情]', extension: 'vk_sticker' },
  });
}

export async function sendUserCardMessage(core: ServiceCore, request: SendMessageRequest): Promise<ChatMessage> {
  conversationIdOf(request);
  const card = (isRecord(request.payload) ? request.payload : {}) as Partial<UserCardPayload>;
  const label = toTrimmedText(card.nickname) || toTrimmedText(card.userId) || '名片';
  return send(core, request, {
    words: WORDS.card,
    create: 'createCustomMessage',
    payload: { data: encodeUserCardPayload(card), description: `[名片] ${label}`, extension: 'vk_card' },
  });
}

/** The typing signal: one-to-one, to online users only; it never fails. */
export async function sendTypingStatusMessage(core: ServiceCore, request: TypingStatusRequest): Promise<void> {
  const conversationID = toTrimmedText(request.conversationID);
  const target = resolveTarget(core, { conversationID, kind: 'c2c', userID: request.userID });
  if (conversationID === '' || target.to === '') return;
  if (!core.initialized && !(await core.init())) return;
  const create = sdkMethod(core.tim, 'createCustomMessage');
  const sendMessage = sdkMethod(core.tim, 'sendMessage');
  if (!create || !sendMessage) return;
  try {
    const message = create({
      to: target.to,
      conversationType: sdkType(core, 'CONV_C2C', 'C2C'),
      payload: { data: encodeTypingStatus({ isTyping: request.isTyping }), description: '', extension: '' },
      needReadReceipt: false,
    });
    await sendMessage(message, { onlineUserOnly: true });
  } catch {
    // A lost typing hint is not worth a word to anyone.
  }
}
