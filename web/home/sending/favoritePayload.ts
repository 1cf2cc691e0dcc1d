import { groupIdOfConversation, type ChatMessage } from '../../chat-service';
import type { FileDownloadSource } from '../../chat-service/history/history';
import { firstLine, resolveSenderLabel } from '../../chat/messages/messageText';

/** The body of a favourite's add request. */
export interface FavoriteAddPayload {
  conversationId: string;
  msgKey: string;
  elemType: number;
  fromUserId: string;
  fromName: string;
  fromAvatar: string;
  msgTime: number;
  summary: string;
  textContent?: string;
  locationDesc?: string;
  latitude?: number | null;
  longitude?: number | null;
  fileName?: string;
  fileSize?: number;
  duration?: number;
  originMediaUrl?: string;
  originCoverUrl?: string;
}

export interface FavoriteContext {
  conversationKind: 'c2c' | 'group';
  selfName: string;
  selfAvatar: string;
  /** The open one-to-one conversation's title, for the peer's messages. */
  peerName?: string;
  /** Files only: where the file downloads from. */
  fileSource?: FileDownloadSource;
}

type SdkRecord = Record<string, unknown>;
const asRecord = (value: unknown): SdkRecord => (typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as SdkRecord) : {});
const text = (value: unknown) => (typeof value === 'string' ? value.trim() : typeof value === 'number' && Number.isFinite(value) ? String(value) : '');

function favoriteConversationId(message: ChatMessage, kind: 'c2c' | 'group'): string {
  if (kind === 'group') {
    const groupId = message.groupID.trim() || groupIdOfConversation({ id: message.conversationID, kind });
    return groupId === '' ? '' : `group_${groupId}`;
  }
  const peer = message.userID.trim() || (message.isSelf ? message.to : message.from).trim() || message.conversationID.trim().replace(/^C2C/i, '');
  return peer === '' ? '' : `c2c_${peer}`;
}

function favoriteMessageKey(message: ChatMessage): string {
  const sdk = asRecord(message.sdkMessage);
  const raw = asRecord(message.rawMessage);
  for (const key of ['msgID', 'id', 'ID']) {
    const found = text(sdk[key]) || text(raw[key]);
    if (found !== '') return found;
  }
  if (message.messageID.trim() !== '') return message.messageID.trim();
  const random = Number(sdk['random'] ?? raw['random']);
  return `${message.from}_${Math.floor(message.timestampMs / 1000)}_${Number.isFinite(random) ? random : 0}`;
}

function favoriteSummary(message: ChatMessage, elemType: number): string {
  switch (elemType) {
    case 1:
      return firstLine(message.text.trim()) || '文本';
    case 3:
      return '图片';
    case 4: {
      const seconds = Math.round(message.soundSecond);
      return seconds > 0 ? `语音 ${seconds}″` : '语音';
    }
    case 5: {
      const seconds = Math.round(message.videoSecond);
      return seconds > 0 ? `视频 ${seconds}s` : '视频';
    }
    case 6:
      return message.fileName.trim() || '文件';
    case 7:
      return firstLine(message.locationDescription.trim()) || '位置';
    default:
      return '消息';
  }
}

export interface ImageCandidate {
  source: 'sdkMessage' | 'rawMessage';
  bucket: 'imageInfoArray' | 'imageList';
  type: number;
  url: string;
}

const isWebAddress = (url: string) => /^https?:\/\//i.test(url);

/** The image entries of the SDK message, then of the raw message; only http(s) addresses count. */
export function collectImageCandidates(message: ChatMessage): { candidates: ImageCandidate[]; originalUrl: string } {
  const candidates: ImageCandidate[] = [];
  let originalUrl = '';
  for (const source of ['sdkMessage', 'rawMessage'] as const) {
    const payload = asRecord(asRecord(message[source])['payload']);
    const bucket = Array.isArray(payload['imageInfoArray']) ? 'imageInfoArray' : 'imageList';
    const entries = Array.isArray(payload[bucket]) ? (payload[bucket] as unknown[]) : [];
    for (const entry of entries) {
      if (typeof entry !== 'object' || entry === null || Array.isArray(entry)) continue;
      const record = entry as SdkRecord;
      const url = text(record['url']) || text(record['imageUrl']) || text(record['downloadUrl']);
      candidates.push({ source, bucket, type: Number(record['type']), url: isWebAddress(url) ? url : '' });
    }
    if (originalUrl === '') {
      const original = asRecord(payload['originalImageInfo']);
      const url = text(original['url']);
      if (isWebAddress(url)) originalUrl = url;
    }
  }
  return { candidates, originalUrl };
}

/**
 * The message's own address when it is a web one, else the first web address its chat records
 * carry in these payload fields. A video or voice clip just sent plays on from its local copy,
 * which the favourites service cannot fetch, while its chat record holds the uploaded one.
 */
function webAddressOf(own: string, message: ChatMessage, fields: string[]): string {
  if (isWebAddress(own.trim())) return own.trim();
  for (const source of ['sdkMessage', 'rawMessage'] as const) {
    const payload = asRecord(asRecord(message[source])['payload']);
    const found = fields.map((field) => text(payload[field])).find(isWebAddress);
    if (found) return found;
  }
  return own.trim();
}

/** The full picture and its cover, by the image types the cloud gives its sizes. */
export function chooseImageAddresses(message: ChatMessage): { originMediaUrl: string; originCoverUrl: string } {
  const { candidates, originalUrl } = collectImageCandidates(message);
  // The first entry in list order whose type is in the set and whose address is usable.
  const ofTypes = (...types: number[]) => candidates.find((candidate) => types.includes(candidate.type) && candidate.url !== '')?.url ?? '';
  const zeroBased = candidates.some((candidate) => candidate.type === 0);
  const [first, second, third] = zeroBased ? [ofTypes(0), ofTypes(1), ofTypes(2)] : [ofTypes(1), ofTypes(2), ofTypes(4, 3)];
  const originMediaUrl = originalUrl || first || third || second;
  return { originMediaUrl, originCoverUrl: second || third || originMediaUrl };
}

/** What the favourites service stores of a message. */
export function buildFavoriteAddPayload(message: ChatMessage, elemType: number, context: FavoriteContext): FavoriteAddPayload {
  const peerName = !message.isSelf && context.conversationKind === 'c2c' ? context.peerName : undefined;
  const payload: FavoriteAddPayload = {
    conversationId: favoriteConversationId(message, context.conversationKind),
    msgKey: favoriteMessageKey(message),
    elemType,
    fromUserId: message.from.trim(),
    fromName: resolveSenderLabel(message, { selfName: context.selfName, ...(peerName ? { peerName } : {}) }).trim(),
    fromAvatar: (message.isSelf ? context.selfAvatar : message.avatar).trim(),
    msgTime: Math.floor(message.timestampMs / 1000),
    summary: favoriteSummary(message, elemType),
  };
  switch (elemType) {
    case 1:
      return { ...payload, textContent: message.text.trim() };
    case 3:
      return { ...payload, ...chooseImageAddresses(message) };
    case 4:
      return { ...payload, duration: Math.round(message.soundSecond), originMediaUrl: webAddressOf(message.soundUrl, message, ['url', 'downloadUrl', 'soundUrl']) };
    case 5:
      return {
        ...payload,
        duration: Math.round(message.videoSecond),
        originMediaUrl: webAddressOf(message.videoUrl, message, ['videoUrl', 'remoteVideoUrl', 'url', 'downloadUrl']),
        originCoverUrl: webAddressOf(message.videoSnapshotUrl, message, ['snapshotUrl', 'coverUrl']),
      };
    case 6: {
      const source = context.fileSource;
      return {
        ...payload,
        fileName: (source?.fileName || message.fileName).trim(),
        fileSize: source?.fileSize || message.fileSize,
        originMediaUrl: (source?.url ?? '').trim(),
      };
    }
    case 7:
      return { ...payload, locationDesc: message.locationDescription.trim(), latitude: message.locationLatitude, longitude: message.locationLongitude };
    default:
      return payload;
  }
}
