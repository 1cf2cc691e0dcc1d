import { firstPresentOf, isRecord, toTrimmedText, type SdkRecord } from '../pickers/pickers';

/** The program's own custom message envelope {"type", "ver": 1, "data"} and the typing signal. */

export const CUSTOM_PAYLOAD_VERSION = 1;

export type CustomPayloadType = 'vk_card' | 'vk_sticker' | 'vk_mini_program';

/** The whole JSON text of one of the program's own custom messages. */
export interface CustomPayloadEnvelope {
  type: CustomPayloadType;
  ver: typeof CUSTOM_PAYLOAD_VERSION;
  data: object;
}

export interface UserCardPayload {
  userId: string;
  nickname: string;
  avatar: string;
  bio?: string;
}

export type StickerSource = 'default' | 'favorite' | 'store';

export interface StickerPayload {
  source: StickerSource;
  localKey?: string;
  packId?: string;
  assetId?: string;
  url?: string;
  hash?: string;
}

export interface MiniProgramPayload {
  title: string;
  icon: string;
  description: string;
  entryType: 'app' | 'web';
  url?: string;
  appId?: string;
}

function readVersion(value: unknown): number {
  if (typeof value === 'number' && Number.isFinite(value)) return Math.trunc(value);
  const parsed = Number.parseInt(toTrimmedText(value), 10);
  return Number.isFinite(parsed) ? parsed : 0;
}

/** The JSON object a custom element's text holds, or null for anything else. */
function parseRecord(text: string): SdkRecord | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  try {
    const parsed: unknown = JSON.parse(trimmed);
    return isRecord(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

function envelopeData(text: string, type: CustomPayloadType): SdkRecord | null {
  const parsed = parseRecord(text);
  if (!parsed) return null;
  if (toTrimmedText(parsed['type']) !== type || readVersion(parsed['ver']) !== CUSTOM_PAYLOAD_VERSION) return null;
  return isRecord(parsed['data']) ? parsed['data'] : null;
}

/**
 * Addresses in a peer's payload become image sources only with these schemes; anything else
 * (javascript:, file:, blob: of another page) is dropped.
 */
export function safeImageSource(value: unknown): string {
  const text = toTrimmedText(value);
  const lower = text.toLowerCase();
  return lower.startsWith('http://') || lower.startsWith('https://') || lower.startsWith('data:image/') ? text : '';
}

function withOptional<T extends object>(target: T, key: string, value: unknown): T {
  const text = toTrimmedText(value);
  if (text !== '') Object.assign(target, { [key]: text });
  return target;
}

function envelope(type: CustomPayloadType, data: object): string {
  const payload: CustomPayloadEnvelope = { type, ver: CUSTOM_PAYLOAD_VERSION, data };
  return JSON.stringify(payload);
}

export function encodeUserCardPayload(card: Partial<Record<keyof UserCardPayload, unknown>>): string {
  const data: UserCardPayload = {
    userId: toTrimmedText(card.userId),
    nickname: toTrimmedText(card.nickname),
    avatar: toTrimmedText(card.avatar),
  };
  return envelope('vk_card', withOptional(data, 'bio', card.bio));
}

export function encodeStickerPayload(sticker: StickerPayload): string {
  const data: Record<string, unknown> = { source: sticker.source };
  for (const key of ['localKey', 'packId', 'assetId', 'url', 'hash'] as const) {
    const value = sticker[key];
    if (value === undefined || value === null || value === '') continue;
    data[key] = key === 'packId' || key === 'assetId' ? toTrimmedText(value) : value;
  }
  return envelope('vk_sticker', data);
}

export function decodeUserCardPayload(text: string): UserCardPayload | null {
  const data = envelopeData(text, 'vk_card');
  if (!data) return null;
  const userId = toTrimmedText(firstPresentOf(data, ['userId', 'userID']));
  const nickname = toTrimmedText(firstPresentOf(data, ['nickname', 'nickName', 'nick']));
  if (userId === '' && nickname === '') return null;
  return withOptional({ userId, nickname, avatar: safeImageSource(data['avatar']) }, 'bio', data['bio']);
}

export function decodeStickerPayload(text: string): StickerPayload | null {
  const data = envelopeData(text, 'vk_sticker');
  if (!data) return null;
  const source = toTrimmedText(data['source']);
  if (source !== 'default' && source !== 'favorite' && source !== 'store') return null;
  const sticker: StickerPayload = { source };
  for (const key of ['localKey', 'packId', 'assetId', 'hash']) withOptional(sticker, key, data[key]);
  withOptional(sticker, 'url', safeImageSource(data['url']));
  return sticker;
}

export function decodeMiniProgramPayload(text: string): MiniProgramPayload | null {
  const data = envelopeData(text, 'vk_mini_program');
  if (!data) return null;
  const entryType = toTrimmedText(data['entryType'] ?? 'web').toLowerCase() === 'app' ? 'app' : 'web';
  const program: MiniProgramPayload = {
    title: toTrimmedText(data['title']),
    icon: safeImageSource(data['icon']),
    description: toTrimmedText(data['description']),
    entryType,
  };
  withOptional(program, 'url', data['url']);
  withOptional(program, 'appId', data['appId']);
  if (entryType === 'web' && program.url === undefined) return null;
  if (entryType === 'app' && program.appId === undefined) return null;
  return program;
}

const TYPING_BUSINESS_ID = 'user_typing_status';
const TYPING = 'EIMAMSG_InputStatus_Ing';
const TYPING_ENDED = 'EIMAMSG_InputStatus_End';

export interface TypingStatus {
  isTyping: boolean;
}

/** The JSON text of the typing signal, sent as the data of a custom message. */
export interface TypingStatusPayload {
  businessID: typeof TYPING_BUSINESS_ID;
  typingStatus: 1 | 0;
  userAction: 14;
  version: 0;
  actionParam: typeof TYPING | typeof TYPING_ENDED;
}

export function encodeTypingStatus({ isTyping }: TypingStatus): string {
  const payload: TypingStatusPayload = {
    businessID: TYPING_BUSINESS_ID,
    typingStatus: isTyping ? 1 : 0,
    userAction: 14,
    version: 0,
    actionParam: isTyping ? TYPING : TYPING_ENDED,
  };
  return JSON.stringify(payload);
}

export function decodeTypingStatus(text: string): TypingStatus | null {
  const parsed = parseRecord(text);
  if (!parsed || toTrimmedText(parsed['businessID']) !== TYPING_BUSINESS_ID) return null;
  const status = parsed['typingStatus'];
  // A missing status reads as no number; an empty text reads as 0.
  const number = status === undefined || status === null ? Number.NaN : Number(typeof status === 'string' ? status.trim() : status);
  if (typeof status !== 'object' && Number.isFinite(number)) return { isTyping: number === 1 };
  const action = toTrimmedText(parsed['actionParam']);
  return action !== '' ? { isTyping: action === TYPING } : null;
}

/** The typing signal; a text naming its business id that does not parse still counts. */
export function isTypingStatusPayload(text: string): boolean {
  const trimmed = text.trim();
  if (trimmed === '' || !trimmed.includes(TYPING_BUSINESS_ID)) return false;
  try {
    const parsed: unknown = JSON.parse(trimmed);
    return isRecord(parsed) && toTrimmedText(parsed['businessID']) === TYPING_BUSINESS_ID;
  } catch {
    return true;
  }
}
