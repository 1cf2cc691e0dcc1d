import type { ChatMessage } from '../chat-service';
import { canFavoriteMessage, resolveMessageKind, toFavoriteElemType } from '../chat/messages/messageKind';
import { firstLine, resolveSenderLabel } from '../chat/messages/messageText';
import type { FavoriteAddPayload } from './favoriteRecords';
import { plainObject, readText, type PlainRecord } from './recordReading';

export interface FavoriteAddContext {
  selfName: string;
  selfAvatar: string;
  /** The open conversation's title: the peer's name of a one-to-one chat. */
  conversationTitle: string;
  resolveFileDownloadSource(message: ChatMessage): Promise<{ url: string; fileName: string; fileSize: number }>;
}

export class FavoriteNotSupportedError extends Error {
  constructor() {
    super('当前消息暂不支持收藏');
  }
}

function withoutPrefix(id: string, prefix: string): string {
  return id.toUpperCase().startsWith(prefix) ? id.slice(prefix.length) : id;
}

function sourceConversationId(message: ChatMessage): string {
  const conversationId = readText(message.conversationID);
  if (message.kind === 'group') {
    const groupId = readText(message.groupID) || withoutPrefix(conversationId, 'GROUP');
    return groupId === '' ? '' : `group_${groupId}`;
  }
  const counterpart = message.isSelf ? readText(message.to) : readText(message.from);
  const peer = readText(message.userID) || counterpart || withoutPrefix(conversationId, 'C2C');
  return peer === '' ? '' : `c2c_${peer}`;
}

function sdkRecords(message: ChatMessage): PlainRecord[] {
  return [plainObject(message.sdkMessage), plainObject(message.rawMessage)].filter((record): record is PlainRecord => record !== null);
}

function messageKey(message: ChatMessage): string {
  const records = sdkRecords(message);
  for (const field of ['msgID', 'id', 'ID']) {
    for (const record of records) {
      const value = readText(record[field]);
      if (value !== '') return value;
    }
  }
  const id = readText(message.messageID);
  if (id !== '') return id;
  const random = records.map((record) => record['random']).find((value) => typeof value === 'number' && Number.isFinite(value));
  return `${readText(message.from)}_${Math.floor(message.timestampMs / 1000)}_${random ?? 0}`;
}

function isWebAddress(address: string): boolean {
  return /^https?:\/\//i.test(address);
}

/** The full-size, thumbnail and large variants of an image, by the SDK's variant types. */
export function imageFavoriteAddresses(message: ChatMessage): { originMediaUrl: string; originCoverUrl: string } {
  const records = sdkRecords(message);
  const payloads = records.map((record) => plainObject(record['payload'])).filter((payload): payload is PlainRecord => payload !== null);
  let variants: PlainRecord[] = [];
  for (const payload of payloads) {
    const list = Array.isArray(payload['imageInfoArray']) ? payload['imageInfoArray'] : Array.isArray(payload['imageList']) ? payload['imageList'] : null;
    if (list) {
      variants = list.map(plainObject).filter((entry): entry is PlainRecord => entry !== null);
      break;
    }
  }
  const original = payloads.map((payload) => plainObject(payload['originalImageInfo'])).find((entry) => entry !== null) ?? null;
  const address = (entry: PlainRecord | null | undefined) => {
    const url = readText(entry?.['url']);
    return isWebAddress(url) ? url : '';
  };
  const hasTypeZero = variants.some((entry) => entry['type'] === 0);
  const [setA, setB, setC] = hasTypeZero ? [[0], [1], [2]] : [[1], [2], [4, 3]];
  const entryOf = (types: number[]) => variants.find((entry) => typeof entry['type'] === 'number' && types.includes(entry['type']));
  const fullSize = address(original) || address(entryOf(setA!));
  const b = address(entryOf(setB!));
  const c = address(entryOf(setC!));
  return { originMediaUrl: fullSize || c || b, originCoverUrl: b || c || fullSize };
}

function summaryOf(message: ChatMessage, kind: string): string {
  switch (kind) {
    case 'text':
      return firstLine(readText(message.text)) || '文本';
    case 'image':
      return '图片';
    case 'audio':
      return message.soundSecond > 0 ? `语音 ${Math.round(message.soundSecond)}″` : '语音';
    case 'video':
      return message.videoSecond > 0 ? `视频 ${Math.round(message.videoSecond)}s` : '视频';
    case 'file':
      return readText(message.fileName) || '文件';
    case 'location':
      return firstLine(readText(message.locationDescription)) || '位置';
    default:
      return '消息';
  }
}

/** The add request of a chat message; messages that cannot be saved throw `FavoriteNotSupportedError`. */
export async function buildFavoriteAddPayload(message: ChatMessage, context: FavoriteAddContext): Promise<FavoriteAddPayload> {
  const elemType = toFavoriteElemType(message);
  if (!canFavoriteMessage(message) || elemType === 0) throw new FavoriteNotSupportedError();
  const kind = resolveMessageKind(message);
  const peerName = !message.isSelf && message.kind === 'c2c' ? context.conversationTitle : '';
  const payload: FavoriteAddPayload = {
    conversationId: sourceConversationId(message),
    msgKey: messageKey(message),
    elemType,
    fromUserId: readText(message.from),
    fromName: resolveSenderLabel(message, { selfName: context.selfName, peerName }),
    fromAvatar: message.isSelf ? context.selfAvatar : readText(message.avatar),
    msgTime: Math.floor(message.timestampMs / 1000),
    summary: summaryOf(message, kind),
  };
  switch (kind) {
    case 'text':
      return { ...payload, textContent: readText(message.text) };
    case 'location':
      return { ...payload, locationDesc: readText(message.locationDescription), latitude: message.locationLatitude, longitude: message.locationLongitude };
    case 'file': {
      const source = await context.resolveFileDownloadSource(message);
      return { ...payload, fileName: source.fileName || readText(message.fileName), fileSize: source.fileSize || message.fileSize, originMediaUrl: source.url };
    }
    case 'audio':
      return { ...payload, duration: Math.round(message.soundSecond), originMediaUrl: readText(message.soundUrl) };
    case 'video':
      return { ...payload, duration: Math.round(message.videoSecond), originMediaUrl: readText(message.videoUrl), originCoverUrl: readText(message.videoSnapshotUrl) };
    default:
      return { ...payload, ...imageFavoriteAddresses(message) };
  }
}
