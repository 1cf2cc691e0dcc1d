import type { ChatMessage } from '../../chat-service';
import { resolveMessageKind, trimmed } from '../messages/messageKind';
import { firstLine, formatByteSize } from '../messages/messageText';
import type { ReplyReference } from '../messages/replyReference';
import { buildStaticMapUrl } from '../location/staticMap';

export type ReplyDisplayKind = 'text' | 'image' | 'video' | 'voice' | 'file' | 'location' | 'other';

/** What a reply preview shows, from the reference and, when known, the quoted message itself. */
export interface ReplyPreviewView {
  kind: ReplyDisplayKind;
  sender: string;
  body: string;
  mediaLine: string;
  fileName: string;
  fileSize: string;
  voiceDuration: string;
  thumbnail: string;
}

function displayKind(reply: ReplyReference, target: ChatMessage | null): ReplyDisplayKind {
  if (!target) return reply.kind === 'unknown' ? 'other' : reply.kind;
  switch (resolveMessageKind(target)) {
    case 'text':
      return 'text';
    case 'image':
      return 'image';
    case 'video':
      return 'video';
    case 'audio':
      return 'voice';
    case 'file':
      return 'file';
    case 'location':
      return 'location';
    default:
      return 'other';
  }
}

function record(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function imageThumbnail(target: ChatMessage): string {
  const payload = record(record(target.rawMessage)['payload']);
  const variants = Array.isArray(payload['imageInfoArray']) ? payload['imageInfoArray'].map(record) : [];
  for (const type of [2, 3, 1]) {
    const entry = variants.find((variant) => Number(variant['type']) === type);
    const address = entry ? trimmed(entry['localUrl']) || trimmed(entry['url']) : '';
    if (address) return address;
  }
  const original = record(payload['originalImageInfo']);
  return trimmed(original['localUrl']) || trimmed(original['url']) || trimmed(target.imageUrl);
}

function videoThumbnail(target: ChatMessage): string {
  const payload = record(record(target.rawMessage)['payload']);
  return (
    [payload['snapshotPath'], payload['localSnapshotUrl'], payload['snapshotUrl']].map(trimmed).find((value) => value !== '') ??
    trimmed(target.videoSnapshotUrl)
  );
}

function thumbnailOf(kind: ReplyDisplayKind, target: ChatMessage | null): string {
  if (!target) return '';
  if (kind === 'image') return imageThumbnail(target);
  if (kind === 'video') return videoThumbnail(target);
  if (kind === 'location') return buildStaticMapUrl(target.locationLatitude ?? Number.NaN, target.locationLongitude ?? Number.NaN, '120*120');
  return '';
}

function seconds(value: number): string {
  return value > 0 ? `${Math.round(value)}″` : '';
}

function mediaLineOf(kind: ReplyDisplayKind, reply: ReplyReference, target: ChatMessage | null): string {
  if (!target) return reply.abstractText || '消息';
  switch (kind) {
    case 'file':
      return trimmed(target.fileName) || '文件';
    case 'location':
      return firstLine(trimmed(target.locationDescription)) || '位置';
    case 'voice':
      return target.soundSecond > 0 ? `语音 ${seconds(target.soundSecond)}` : '语音';
    case 'video':
      return '视频';
    case 'image':
      return '图片';
    case 'text':
      return firstLine(trimmed(target.text)) || '文本';
    default:
      return reply.abstractText || '消息';
  }
}

const PERSPECTIVE_LABELS = new Set(['', '我', '对方']);
const UNNAMED_QUOTE = '引用消息';

/**
 * The quoted message's sender as this reader sees it. The reference's label was written from the
 * quoting sender's side ("我" there is somebody else here), so a known quoted message decides. When
 * the quoted message cannot be found, the label and the abstract are only what the quoting sender
 * wrote: a peer's quote then names nobody, so that its text is never shown as another user's words;
 * the reader's own quotes keep the name their client wrote.
 */
export function quotedSenderLabel(reply: ReplyReference, target: ChatMessage | null, ownQuote = false): string {
  const written = trimmed(reply.sender);
  if (!target) return (ownQuote && written) || UNNAMED_QUOTE;
  if (target.isSelf) return '我';
  const named = trimmed(target.nameCard) || trimmed(target.nick);
  if (named) return named;
  if (!PERSPECTIVE_LABELS.has(written)) return written;
  return trimmed(target.from) || written || UNNAMED_QUOTE;
}

/** `ownQuote`: the quoting message is the reader's own. */
export function buildReplyPreviewView(reply: ReplyReference, target: ChatMessage | null, ownQuote = false): ReplyPreviewView {
  const kind = displayKind(reply, target);
  const targetText = target ? trimmed(target.text) : '';
  return {
    kind,
    sender: quotedSenderLabel(reply, target, ownQuote),
    body: (target ? targetText || reply.abstractText : reply.abstractText) || '原消息',
    mediaLine: mediaLineOf(kind, reply, target),
    fileName: trimmed(target?.fileName) || reply.abstractText.replace(/^文件：/, '').trim() || '文件',
    fileSize: target ? formatByteSize(target.fileSize) : '',
    voiceDuration: (target && seconds(target.soundSecond)) || '语音',
    thumbnail: thumbnailOf(kind, target),
  };
}
