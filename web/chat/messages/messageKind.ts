import type { ChatMessage } from '../../chat-service';

export type MessageKind =
  | 'system'
  | 'image'
  | 'video'
  | 'audio'
  | 'file'
  | 'location'
  | 'relay'
  | 'sticker'
  | 'user-card'
  | 'mini-program'
  | 'calling'
  | 'text'
  | 'custom-fallback';

/** Absent texts count as empty; every text is compared trimmed. */
export function trimmed(value: unknown): string {
  if (typeof value === 'string') return value.trim();
  return typeof value === 'number' || typeof value === 'boolean' ? String(value) : '';
}

export function isSystemMessage(message: ChatMessage): boolean {
  return message.isRevoked === true || message.type === 'TIMGroupTipElem' || message.type === 'TIMGroupSystemNoticeElem';
}

const LIFECYCLE_PATTERN = /(群聊|群组|社群).*(创建|解散)|(创建群组|创建社群|解散群聊|解散群组|解散社群)/;

export function isGroupLifecycleNotice(message: ChatMessage): boolean {
  if (message.type !== 'TIMCustomElem') return false;
  if (trimmed(message.customData) === 'group_create') return true;
  return LIFECYCLE_PATTERN.test(`${trimmed(message.previewText)} ${trimmed(message.text)}`);
}

function customDataLower(message: ChatMessage): string {
  return message.type === 'TIMCustomElem' ? trimmed(message.customData).toLowerCase() : '';
}

const POLL_TYPE = /"type"\s*:\s*"(vk_)?(vote|poll)"/;
const POLL_KEY = /"(voteid|pollid|vote_id|poll_id)"\s*:/;

export function isPollMessage(message: ChatMessage): boolean {
  const data = customDataLower(message);
  if (data === '') return false;
  return POLL_TYPE.test(data) || POLL_KEY.test(data) || data.includes('投票');
}

export function isRedPacketMessage(message: ChatMessage): boolean {
  const data = customDataLower(message);
  if (data === '') return false;
  return ['red_packet', 'redpacket', 'hongbao', '红包'].some((word) => data.includes(word));
}

export function resolveMessageKind(message: ChatMessage): MessageKind {
  if (isSystemMessage(message)) return 'system';
  switch (message.type) {
    case 'TIMImageElem':
      if (trimmed(message.imageUrl) !== '') return 'image';
      break;
    case 'TIMVideoFileElem':
      if (trimmed(message.videoUrl) !== '' || trimmed(message.videoSnapshotUrl) !== '') return 'video';
      break;
    case 'TIMSoundElem':
      if (trimmed(message.soundUrl) !== '') return 'audio';
      break;
    case 'TIMFileElem':
      if (trimmed(message.fileName) !== '' || trimmed(message.fileUrl) !== '') return 'file';
      break;
    case 'TIMLocationElem':
      return 'location';
    case 'TIMRelayElem':
      return 'relay';
    case 'TIMCustomElem':
      if ([message.stickerUrl, message.stickerAssetId, message.stickerLocalKey].some((field) => trimmed(field) !== '')) return 'sticker';
      if (message.userCard) return 'user-card';
      if (message.miniProgram) return 'mini-program';
      if (message.callingInfo) return 'calling';
      return isGroupLifecycleNotice(message) ? 'text' : 'custom-fallback';
  }
  return 'text';
}

export function isMessageSent(message: ChatMessage): boolean {
  const status = trimmed(message.status).toLowerCase();
  return status === '' || status === 'success' || status === 'succ';
}

export function isMessageFailed(message: ChatMessage): boolean {
  const status = trimmed(message.status).toLowerCase();
  return status === 'fail' || status === 'failed' || status === 'error';
}

const QUOTABLE: ReadonlySet<MessageKind> = new Set(['text', 'image', 'video', 'audio', 'file', 'location']);

export function canQuoteMessage(message: ChatMessage): boolean {
  return QUOTABLE.has(resolveMessageKind(message));
}

export function canFavoriteMessage(message: ChatMessage): boolean {
  return isMessageSent(message) && QUOTABLE.has(resolveMessageKind(message));
}

export function canForwardMessage(message: ChatMessage): boolean {
  return (
    !isSystemMessage(message) &&
    trimmed(message.messageID) !== '' &&
    isMessageSent(message) &&
    message.type !== 'TIMGroupTipElem' &&
    message.type !== 'TIMGroupSystemNoticeElem' &&
    resolveMessageKind(message) !== 'calling' &&
    !isPollMessage(message)
  );
}

export function hasMessageContextMenu(message: ChatMessage): boolean {
  if (isSystemMessage(message)) return false;
  const kind = resolveMessageKind(message);
  return kind !== 'sticker' && kind !== 'calling' && !isRedPacketMessage(message);
}

/** Element-type numbers of favourites and reply references. */
export function toFavoriteElemType(message: ChatMessage): number {
  switch (resolveMessageKind(message)) {
    case 'text':
      return 1;
    case 'image':
      return 3;
    case 'audio':
      return 4;
    case 'video':
      return 5;
    case 'file':
      return 6;
    case 'location':
      return 7;
    default:
      return 0;
  }
}
