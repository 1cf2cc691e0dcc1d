import type { ChatMessage } from '../../chat-service';
import { splitEmojiTokens, type EmojiTokenPart } from '../emoji/defaultEmoji';
import { shownText } from './textBound';
import { resolveMessageKind, trimmed } from './messageKind';

export type SendStatus = 'none' | 'sending' | 'failed' | 'read' | 'delivered';
export type ConversationKind = 'c2c' | 'group';

export interface SenderLabelOptions {
  selfName?: string;
  peerName?: string;
}

/** The first `limit` characters, counted in code points so that no emoji is split. */
export function cutCodePoints(text: string, limit: number): string {
  const points = Array.from(text);
  return points.length <= limit ? text : points.slice(0, limit).join('');
}

export function codePointLength(text: string): number {
  return Array.from(text).length;
}

export function firstLine(text: string): string {
  return (text.split(/\r?\n/)[0] ?? '').trim();
}

export function resolveSenderLabel(message: ChatMessage, options: SenderLabelOptions = {}): string {
  if (message.isSelf) return trimmed(options.selfName) || '我';
  return trimmed(options.peerName) || trimmed(message.nameCard) || trimmed(message.nick) || trimmed(message.from) || '对方';
}

export const SUMMARY_LIMIT = 120;

export function summarizeMessage(message: ChatMessage): string {
  switch (resolveMessageKind(message)) {
    case 'text': {
      const text = trimmed(message.text) || trimmed(message.previewText);
      if (text === '') return '[消息]';
      return cutCodePoints(firstLine(text), SUMMARY_LIMIT) || '[消息]';
    }
    case 'image':
      return '图片';
    case 'video':
      return message.videoSecond > 0 ? `视频 ${Math.round(message.videoSecond)}s` : '视频';
    case 'audio':
      return message.soundSecond > 0 ? `语音 ${Math.round(message.soundSecond)}″` : '语音';
    case 'file':
      return trimmed(message.fileName) || '文件';
    case 'location': {
      const source = [message.locationDescription, message.text, message.previewText].map(trimmed).find((value) => value !== '');
      return source ? firstLine(source) || '位置' : '位置';
    }
    default:
      return trimmed(message.previewText) || trimmed(message.text) || '[消息]';
  }
}

export function resolveSendStatus(
  message: ChatMessage,
  conversationKind: ConversationKind | string,
  showReadStatus: boolean,
  options: { hideFailed?: boolean } = {},
): SendStatus {
  if (!message.isSelf) return 'none';
  const status = trimmed(message.status).toLowerCase();
  if (status === 'unsend' || status === 'sending') return 'sending';
  if (status === 'fail' || status === 'failed' || status === 'error') return options.hideFailed === true ? 'none' : 'failed';
  if (showReadStatus !== true || conversationKind === 'group') return 'none';
  return message.isPeerRead ? 'read' : 'delivered';
}

function scaled(value: number, unit: string, oneDecimalBelow: number): string {
  return `${value < oneDecimalBelow ? value.toFixed(1) : Math.round(value).toString()} ${unit}`;
}

export function formatByteSize(count: number): string {
  if (!Number.isFinite(count) || count <= 0) return '';
  if (count < 1024) return `${Math.round(count)} B`;
  if (count < 1024 ** 2) return scaled(count / 1024, 'KB', 10);
  if (count < 1024 ** 3) return scaled(count / 1024 ** 2, 'MB', 10);
  return `${(count / 1024 ** 3).toFixed(1)} GB`;
}

const pad2 = (value: number) => String(value).padStart(2, '0');

export function formatMediaDuration(seconds: number): string {
  const whole = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  return `${pad2(Math.floor(whole / 60))}:${pad2(whole % 60)}`;
}

export function resolveFileDisplayName(message: ChatMessage): string {
  return trimmed(message.fileName) || trimmed(message.previewText) || '文件';
}

export function resolveRelayTitle(message: ChatMessage): string {
  const entry = (message.relayAbstractList ?? []).map(trimmed).find((line) => line !== '');
  return entry || trimmed(message.previewText) || '[聊天记录]';
}

/** Of the text as drawn: a huge text up to its bound. */
export function splitMessageEmojiParts(message: ChatMessage): EmojiTokenPart[] {
  return splitEmojiTokens(shownText(message.text || message.previewText || ''));
}

export function formatMessageClock(timestampMs: number): string {
  const date = new Date(timestampMs);
  return `${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
}

export function messageMatchesKeyword(message: ChatMessage, keyword: string): boolean {
  const needle = trimmed(keyword).toLowerCase();
  if (needle === '') return false;
  return (trimmed(message.text) || trimmed(message.previewText)).toLowerCase().includes(needle);
}
