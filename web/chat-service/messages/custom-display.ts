import { resolveCallingDisplayInfo, type CallingInfo } from './calling';
import {
  decodeMiniProgramPayload,
  decodeStickerPayload,
  decodeUserCardPayload,
  type MiniProgramPayload,
  type StickerPayload,
  type UserCardPayload,
} from './custom-payloads';
import { firstPresent, isRecord, pickFirstString, toTrimmedText, tryParseJsonRecord, type SdkRecord } from '../pickers/pickers';
import type { ReaderContext } from '../pickers/sender';
import { decodePayloadData, sanitizePreviewText } from '../pickers/text';

/** How one custom message ("TIMCustomElem") shows. */
export interface CustomMessageDisplay {
  previewText: string;
  text: string;
  excludeFromHistory: boolean;
  sticker: StickerPayload | null;
  userCard: UserCardPayload | null;
  miniProgram: MiniProgramPayload | null;
  callingInfo: CallingInfo | null;
  callingOwnerId: string;
  callingIsOutgoing: boolean;
}

function plainDisplay(text: string, extra: Partial<CustomMessageDisplay> = {}): CustomMessageDisplay {
  return {
    previewText: text,
    text,
    excludeFromHistory: false,
    sticker: null,
    userCard: null,
    miniProgram: null,
    callingInfo: null,
    callingOwnerId: '',
    callingIsOutgoing: false,
    ...extra,
  };
}

const SIGNALLING_WORDS = [
  'tsignaling',
  'inviteid',
  'actiontype',
  'av_call',
  'rtc_call',
  'call_end',
  'line_busy',
  'audiocall',
  'videocall',
  'switchtoaudio',
  'hangup',
  '"businessid":1',
  '"businessid":"1"',
];

const OWN_ENVELOPE_TYPES = new Set(['vk_card', 'vk_sticker', 'vk_mini_program']);

/** Our own envelopes are never signalling, whatever words a card's name or a title holds. */
function isOwnEnvelope(data: string): boolean {
  const parsed = tryParseJsonRecord(data);
  return parsed !== null && OWN_ENVELOPE_TYPES.has(toTrimmedText(parsed['type']));
}

const SIGNALLING_KEYS = new Set(['tsignaling', 'inviteid', 'invite_id', 'actiontype', 'call_end', 'line_busy']);
const SIGNALLING_BUSINESS_IDS = new Set(['av_call', 'rtc_call', '1']);
const SIGNALLING_COMMANDS = new Set(['audiocall', 'videocall', 'switchtoaudio', 'hangup']);

/**
 * Cloud custom data is signalling only when it is a JSON record with the signalling keys at its
 * top level: it also carries reply references, whose quoted text may hold any word.
 */
function isSignallingCloudData(cloudCustomData: string): boolean {
  const parsed = tryParseJsonRecord(cloudCustomData);
  if (!parsed) return false;
  for (const [key, value] of Object.entries(parsed)) {
    const name = key.toLowerCase();
    if (SIGNALLING_KEYS.has(name)) return true;
    if (name === 'businessid' && SIGNALLING_BUSINESS_IDS.has(toTrimmedText(value).toLowerCase())) return true;
    if (name === 'cmd' && SIGNALLING_COMMANDS.has(toTrimmedText(value).toLowerCase())) return true;
  }
  return false;
}

/** Whether a custom message is call signalling that must not show. */
export function looksLikeCallingPayload(data: string, cloudCustomData: string): boolean {
  const text = data.toLowerCase();
  if (text.trim() !== '' && !isOwnEnvelope(data) && SIGNALLING_WORDS.some((word) => text.includes(word))) return true;
  return isSignallingCloudData(cloudCustomData);
}

/** Who sent the notice, as the chat service names the sender. */
export interface NoticeSender {
  userID: string;
  groupID: string;
  name: string;
}

/**
 * The group-created text of a custom record whose business id is "group_create"; else empty.
 * Any member can post such a record, so the operator it names is believed only when the sender
 * is the group's owner; otherwise the real sender is named.
 */
export function resolveCustomGroupCreatedText(parsed: SdkRecord | null, sender: NoticeSender, reader: ReaderContext): string {
  const record = parsed ?? {};
  if (pickFirstString(record, ['businessID', 'businessId']) !== 'group_create') return '';
  const owner = sender.groupID !== '' ? (reader.groupOwnerOf?.(sender.groupID) ?? '') : '';
  const claimed = pickFirstString(record, ['opUser', 'operator', 'nickName', 'nick', 'name']);
  const operator = owner !== '' && owner === sender.userID ? claimed : sender.name;
  const content = pickFirstString(record, ['content', 'text', 'description']);
  return sanitizePreviewText(`${operator}${content}`) || '群聊创建成功！';
}

function noticeSenderOf(message: SdkRecord, source: SdkRecord): NoticeSender {
  const keys = (...names: string[]) => pickFirstString(message, names) || pickFirstString(source, names);
  const userID = keys('from', 'fromAccount', 'sender');
  return { userID, groupID: keys('groupID', 'groupId', 'to'), name: keys('nameCard', 'nick', 'nickName') || userID };
}

const GROUP_CREATED_OR_DISMISSED = /(群聊|群组|社群).*(创建|解散)|(创建群组|创建社群|解散群聊|解散群组|解散社群)/;

export function resolveCustomGroupCreatedOrDismissedString(message: SdkRecord, description: string, extension: string): string {
  const candidates = [sanitizePreviewText(toTrimmedText(message['messageForShow'])), description, extension];
  return candidates.find((candidate) => GROUP_CREATED_OR_DISMISSED.test(candidate)) ?? '';
}

const STICKER_WORDS = /sticker|emoji|emoticon/i;

function looseJsonText(parsed: SdkRecord): string {
  const inner = isRecord(parsed['data']) ? parsed['data'] : null;
  const fields = inner ?? parsed;
  const type = toTrimmedText(parsed['type']);
  const nameKeys = ['nickname', 'nickName', 'nick', 'name'];
  const idKeys = ['userId', 'userID', 'uid'];
  if (type === 'vk_card') {
    const label = pickFirstString(fields, [...nameKeys, ...idKeys]);
    return label !== '' ? `[名片] ${label}` : '[名片]';
  }
  if (type === 'vk_mini_program') {
    const title = pickFirstString(fields, ['title', 'name']);
    return title !== '' ? `[小程序] · ${title}` : '[小程序]';
  }
  if (type === 'vk_sticker') return '[表情]';
  const name = pickFirstString(fields, nameKeys);
  const userId = pickFirstString(fields, idKeys);
  if (name !== '' || userId !== '') return `[名片] ${name || userId}`;
  const title = pickFirstString(fields, ['title', 'name']);
  if (title !== '' && pickFirstString(fields, ['appid', 'appId', 'miniProgramId']) !== '') return `[小程序] · ${title}`;
  if (STICKER_WORDS.test(pickFirstString(parsed, ['businessID', 'businessId', 'type']))) return '[表情]';
  return '';
}

/** How a custom message shows: call records, hidden signalling, our own cards and stickers, fallbacks. */
export function resolveCustomMessageDisplay(payload: SdkRecord, message: SdkRecord, source: SdkRecord, reader: ReaderContext): CustomMessageDisplay {
  const description = sanitizePreviewText(toTrimmedText(payload['description']));
  const extension = sanitizePreviewText(toTrimmedText(payload['extension']));
  const data = decodePayloadData(payload['data']);

  const calling = resolveCallingDisplayInfo(data, message, source, reader);
  if (calling) {
    const shown = calling.excluded ? '' : calling.info.content;
    return plainDisplay(shown, {
      excludeFromHistory: calling.excluded,
      callingInfo: calling.excluded ? null : calling.info,
      callingOwnerId: calling.info.callerId,
      callingIsOutgoing: calling.info.isOutgoing,
    });
  }

  const cloudCustomData = toTrimmedText(firstPresent(message['cloudCustomData'], source['cloudCustomData']));
  if (looksLikeCallingPayload(data, cloudCustomData)) return plainDisplay('', { excludeFromHistory: true });

  const userCard = decodeUserCardPayload(data);
  if (userCard) {
    const label = userCard.nickname.trim() || userCard.userId.trim();
    return plainDisplay(label !== '' ? `[名片] ${label}` : '[名片]', { userCard });
  }
  const miniProgram = decodeMiniProgramPayload(data);
  if (miniProgram) return plainDisplay(miniProgram.title.trim() !== '' ? `[小程序] · ${miniProgram.title.trim()}` : '[小程序]', { miniProgram });
  const sticker = decodeStickerPayload(data);
  if (sticker) return plainDisplay('[表情]', { sticker });

  if (data === 'group_create') return plainDisplay('群聊创建成功！');
  const parsed = tryParseJsonRecord(data);
  const groupCreated = resolveCustomGroupCreatedText(parsed, noticeSenderOf(message, source), reader);
  if (groupCreated !== '') return plainDisplay(groupCreated);
  if (parsed) {
    const loose = looseJsonText(parsed);
    if (loose !== '') return plainDisplay(loose);
  }
  if (STICKER_WORDS.test(data)) return plainDisplay('[表情]');

  const wording = resolveCustomGroupCreatedOrDismissedString(source, description, extension);
  if (wording !== '') return plainDisplay(wording);
  if (description !== '') return plainDisplay(description);
  if (extension !== '') return plainDisplay(extension);
  const cleaned = sanitizePreviewText(data);
  return plainDisplay(cleaned === '' || cleaned.startsWith('{') || cleaned.startsWith('[') ? '[自定义消息]' : cleaned);
}

export function resolveCustomMessagePreview(payload: SdkRecord, source: SdkRecord, reader: ReaderContext): string {
  return resolveCustomMessageDisplay(payload, source, source, reader).previewText;
}
