import type { ChatMessage } from '../../chat-service';
import { toFavoriteElemType, trimmed } from './messageKind';
import { firstLine, resolveSenderLabel, summarizeMessage, type SenderLabelOptions } from './messageText';

export type ReplyKind = 'text' | 'image' | 'video' | 'voice' | 'file' | 'location' | 'other' | 'unknown';

export interface ReplyReference {
  messageId: string;
  sender: string;
  abstractText: string;
  kind: ReplyKind;
}

export function buildReplyAbstract(message: ChatMessage): string {
  const time = Number(message.timestampMs);
  return JSON.stringify({
    summary: summarizeMessage(message),
    elemType: toFavoriteElemType(message),
    timestamp: Number.isFinite(time) ? Math.floor(time / 1000) : 0,
  });
}

/** The cloud custom data of a message that quotes `quoted`. */
export function buildReplyCloudData(quoted: ChatMessage, options: SenderLabelOptions = {}): string {
  return JSON.stringify({
    messageReply: {
      messageID: trimmed(quoted.messageID),
      messageAbstract: buildReplyAbstract(quoted),
      messageSender: resolveSenderLabel(quoted, options),
      messageType: toFavoriteElemType(quoted),
      version: 1,
    },
  });
}

function parseLooseInteger(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? Math.floor(value) : null;
  const parsed = Number.parseInt(trimmed(value), 10);
  return Number.isNaN(parsed) ? null : parsed;
}

function replyKindFromElemType(value: number | null): ReplyKind {
  switch (value) {
    case null:
      return 'unknown';
    case 1:
      return 'text';
    case 3:
      return 'image';
    case 4:
      return 'voice';
    case 5:
      return 'video';
    case 6:
      return 'file';
    case 7:
      return 'location';
    default:
      return 'other';
  }
}

const LABEL_KINDS: Record<string, ReplyKind> = {};
for (const [kind, word] of [
  ['image', '图片'],
  ['video', '视频'],
  ['voice', '语音'],
  ['file', '文件'],
  ['location', '位置'],
] as const) {
  for (const label of [word, `[${word}]`, `[${word}消息]`]) LABEL_KINDS[label] = kind;
}
for (const label of ['表情', '[表情]', '名片', '[名片]', '小程序', '[小程序]']) LABEL_KINDS[label] = 'other';

function replyKindFromLabel(label: string): ReplyKind {
  if (label === '') return 'unknown';
  return LABEL_KINDS[label] ?? 'text';
}

const KIND_LABELS: Partial<Record<ReplyKind, string>> = { image: '图片', video: '视频', voice: '语音', file: '文件', location: '位置' };

function replyLabelForKind(kind: ReplyKind, label: string): string {
  return KIND_LABELS[kind] ?? (label.replace(/^\[/, '').replace(/\]$/, '') || '消息');
}

const BRACKET_LABEL = /^\[([^\]]+?)消息\]\s*(.*)$/;

function parseReplyAbstractText(text: string): { text: string; kind: ReplyKind } {
  if (text === '') return { text: '原消息', kind: 'unknown' };
  const bracket = BRACKET_LABEL.exec(text);
  if (bracket) {
    const kind = replyKindFromLabel(bracket[1]!);
    const label = replyLabelForKind(kind, bracket[1]!);
    const rest = bracket[2]!.trim();
    return { text: rest === '' ? label : `${label}：${rest}`, kind };
  }
  const whole = replyKindFromLabel(text);
  if (whole !== 'text') return { text: replyLabelForKind(whole, text), kind: whole };
  return { text: firstLine(text), kind: 'text' };
}

function parseJsonRecord(text: string): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** The quote a message carries in its cloud custom data; null when it carries none or it is malformed. */
export function parseReplyReference(message: ChatMessage): ReplyReference | null {
  const data = trimmed(message.cloudCustomData);
  if (data === '') return null;
  const outer = parseJsonRecord(data);
  const reply = outer?.['messageReply'];
  if (typeof reply !== 'object' || reply === null || Array.isArray(reply)) return null;
  const record = reply as Record<string, unknown>;
  const messageId = trimmed(record['messageID']);
  if (messageId === '') return null;
  const sender = trimmed(record['messageSender']) || '对方';

  let abstractText = trimmed(record['messageAbstract']);
  let structuredKind: ReplyKind = 'unknown';
  if (abstractText.startsWith('{') && abstractText.endsWith('}')) {
    const inner = parseJsonRecord(abstractText);
    if (inner) {
      const summary = trimmed(inner['summary']);
      if (summary !== '') abstractText = summary;
      structuredKind = replyKindFromElemType('elemType' in inner ? parseLooseInteger(inner['elemType']) : null);
    }
  }
  const display = parseReplyAbstractText(abstractText);
  return { messageId, sender, abstractText: display.text, kind: structuredKind === 'unknown' ? display.kind : structuredKind };
}
