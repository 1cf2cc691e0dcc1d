import type { CallingInfo } from './calling';
import { isTypingStatusPayload, type MiniProgramPayload, type UserCardPayload } from './custom-payloads';
import { resolveCustomMessageDisplay, type CustomMessageDisplay } from './custom-display';
import { GROUP_TIP, isForgedGroupTip, resolveGroupTipOperationType } from './group-tips';
import { resolveLocalVideoMetadata } from './media-metadata';
import { resolveStableMessageId } from './message-ids';
import { mergeLastMessageSource, resolveMessagePayloadRecord } from './message-source';
import {
  firstPresent,
  isRecord,
  isTruthy,
  pickFirstNumber,
  pickFirstString,
  pickNullableNumber,
  pickRecordArray,
  toTrimmedText,
  tryParseJsonRecord,
  type SdkRecord,
} from '../pickers/pickers';
import {
  mergeGroupTipSource,
  resolveConversationPreviewBody,
  resolveRevokedMessageText,
  type ConversationKind,
  type PreviewContext,
} from './previews';
import { isMessageMarkedRevoked, isStandaloneRevokeEventRecord } from './revoke';
import { pickStableMessageNumber } from '../pickers/stable-number';
import { decodePayloadData, extractLocationTitle, withoutUnseenMarks } from '../pickers/text';

/** The SDK's element types, as the SDK writes them. */
export type ChatElemType =
  | 'TIMTextElem'
  | 'TIMImageElem'
  | 'TIMSoundElem'
  | 'TIMVideoFileElem'
  | 'TIMFileElem'
  | 'TIMLocationElem'
  | 'TIMFaceElem'
  | 'TIMRelayElem'
  | 'TIMCustomElem'
  | 'TIMGroupTipElem'
  | 'TIMGroupSystemNoticeElem';

/** One message as every view sees it: every field present, texts trimmed, numbers 0 when absent. */
export interface ChatMessage {
  messageID: string;
  conversationID: string;
  kind: ConversationKind;
  isSelf: boolean;
  from: string;
  to: string;
  userID: string;
  groupID: string;
  /** A `ChatElemType`, or whatever else the SDK named; empty when it named none. */
  type: ChatElemType | (string & {});
  flow: 'out' | 'in';
  status: string;
  timestampMs: number;
  sequence: number;
  previewText: string;
  text: string;
  customData: string;
  localCustomData: string;
  cloudCustomData: string;
  translatedText: string;
  avatar: string;
  nick: string;
  nameCard: string;
  imageUrl: string;
  imagePreviewUrl: string;
  imageWidth: number;
  imageHeight: number;
  fileName: string;
  fileUrl: string;
  fileSize: number;
  soundUrl: string;
  soundSecond: number;
  videoUrl: string;
  videoSecond: number;
  videoSnapshotUrl: string;
  videoSnapshotWidth: number;
  videoSnapshotHeight: number;
  locationDescription: string;
  locationLatitude: number | null;
  locationLongitude: number | null;
  relayAbstractList: string[];
  stickerSource: string;
  stickerLocalKey: string;
  stickerPackId: string;
  stickerAssetId: string;
  stickerUrl: string;
  stickerHash: string;
  userCard: UserCardPayload | null;
  miniProgram: MiniProgramPayload | null;
  callingInfo: CallingInfo | null;
  needReadReceipt: boolean;
  isPeerRead: boolean;
  isRevoked: boolean;
  /** The SDK's own message object, handed back to the SDK for recall, edit, delete and forward. */
  sdkMessage: unknown;
  /** The merged source the record was read from. */
  rawMessage: SdkRecord;
}

/** The chat service's own notification account; its messages never reach the views. */
export const SYSTEM_ACCOUNT = '@TIM#SYSTEM';

/** The element fields of a message that carries no picture, file, sound, video, place, relay, sticker, card or call. */
export function noElementContent(): Pick<
  ChatMessage,
  | 'imageUrl' | 'imagePreviewUrl' | 'imageWidth' | 'imageHeight' | 'fileUrl' | 'soundUrl' | 'soundSecond'
  | 'videoUrl' | 'videoSecond' | 'videoSnapshotUrl' | 'videoSnapshotWidth' | 'videoSnapshotHeight'
  | 'locationDescription' | 'locationLatitude' | 'locationLongitude' | 'relayAbstractList'
  | 'stickerSource' | 'stickerLocalKey' | 'stickerPackId' | 'stickerAssetId' | 'stickerUrl' | 'stickerHash'
  | 'userCard' | 'miniProgram' | 'callingInfo'
> {
  return {
    imageUrl: '',
    imagePreviewUrl: '',
    imageWidth: 0,
    imageHeight: 0,
    fileUrl: '',
    soundUrl: '',
    soundSecond: 0,
    videoUrl: '',
    videoSecond: 0,
    videoSnapshotUrl: '',
    videoSnapshotWidth: 0,
    videoSnapshotHeight: 0,
    locationDescription: '',
    locationLatitude: null,
    locationLongitude: null,
    relayAbstractList: [],
    stickerSource: '',
    stickerLocalKey: '',
    stickerPackId: '',
    stickerAssetId: '',
    stickerUrl: '',
    stickerHash: '',
    userCard: null,
    miniProgram: null,
    callingInfo: null,
  };
}

const GROUP_CREATE_TIP = /(创建群聊|创建群组|创建社群|(群聊|群组|社群).*(创建))/;

function conversationKindOf(conversationID: string): ConversationKind {
  return conversationID.toUpperCase().startsWith('GROUP') ? 'group' : 'c2c';
}

const KNOWN_TIP_TYPES: ReadonlySet<number> = new Set(Object.values(GROUP_TIP).filter((type) => type >= 0));

/**
 * The SDK's own group-created tips are hidden. The wording test is applied only to tips of no
 * known operation type, so a group renamed to a name holding those words keeps its tip.
 */
function shouldHideSystemGroupCreateTip(type: string, previewText: string, text: string, tipSource: SdkRecord): boolean {
  if (type !== 'TIMGroupTipElem' && type !== 'TIMGroupSystemNoticeElem') return false;
  if (KNOWN_TIP_TYPES.has(resolveGroupTipOperationType(tipSource))) return false;
  const combined = `${previewText} ${text}`.replace(/https?:\/\/\S*/g, '').replace(/\s+/g, ' ').trim();
  return combined !== '' && GROUP_CREATE_TIP.test(combined);
}

interface ImageFields {
  imageUrl: string;
  imagePreviewUrl: string;
  imageWidth: number;
  imageHeight: number;
}

const ADDRESS_KEYS = ['localUrl', 'url', 'imageUrl', 'downloadUrl'];

function resolveImages(payload: SdkRecord): ImageFields {
  const variants = pickRecordArray(payload, ['imageInfoArray']);
  const typeOf = (entry: SdkRecord) => (firstPresent(entry['type']) === undefined ? 0 : Number(entry['type']));
  const fromZero = variants.some((entry) => firstPresent(entry['type']) !== undefined && Number(entry['type']) === 0);
  const variant = (type: number) => variants.find((entry) => typeOf(entry) === type);
  const [a, b, c] = fromZero ? [variant(0), variant(1), variant(2)] : [variant(1), variant(2), variant(4) ?? variant(3)];
  const address = (entry: SdkRecord | undefined) => (entry ? pickFirstString(entry, ADDRESS_KEYS) : '');
  const original = isRecord(payload['originalImageInfo']) ? payload['originalImageInfo'] : {};
  const fallback = () => address(original) || address(payload);
  const sizeOrder = fromZero ? [2, 0, 1] : [4, 3, 1, 2];
  const size = (keys: string[]) => {
    for (const type of sizeOrder) {
      const value = pickFirstNumber(variant(type), keys);
      if (value > 0) return value;
    }
    return pickFirstNumber(original, keys) || pickFirstNumber(payload, keys);
  };
  return {
    imageUrl: address(c) || address(a) || address(b) || fallback(),
    imagePreviewUrl: address(a) || address(c) || address(b) || fallback(),
    imageWidth: size(['width', 'imageWidth']),
    imageHeight: size(['height', 'imageHeight']),
  };
}

/** A day: no voice or video clip runs longer, so a longer claim says nothing about the clip. */
const MAX_CLIP_SECONDS = 24 * 60 * 60;

function clipSeconds(payload: SdkRecord, keys: readonly string[]): number {
  const seconds = pickFirstNumber(payload, keys);
  return seconds <= MAX_CLIP_SECONDS ? seconds : 0;
}

function resolveMessageVideoSnapshotUrl(payload: SdkRecord): string {
  if (isRecord(payload['snapshot'])) return pickFirstString(payload['snapshot'], ['url', 'downloadUrl', 'imageUrl']);
  return pickFirstString(payload, ['snapshotUrl', 'snapshotURL', 'coverUrl', 'localSnapshotUrl', 'snapshotPath']);
}

function resolveRelayAbstractList(payload: SdkRecord): string[] {
  const list = Array.isArray(payload['abstractList'])
    ? payload['abstractList']
    : Array.isArray(payload['messageAbstractList'])
      ? payload['messageAbstractList']
      : [];
  return list.map(toTrimmedText).filter((line) => line !== '');
}

function extractTranslatedTextFromLocalCustomData(localCustomData: string): string {
  const parsed = tryParseJsonRecord(localCustomData);
  return parsed ? pickFirstString(parsed, ['translatedText']) : '';
}

function resolveChatMessageText(type: string, payload: SdkRecord, previewText: string, revoked: boolean): string {
  if (revoked) return previewText;
  if (type === 'TIMTextElem') return toTrimmedText(payload['text']).replace(/\r\n/g, '\n').trim() || previewText;
  if (type === 'TIMLocationElem') return extractLocationTitle(toTrimmedText(firstPresent(payload['description'], payload['desc']))) || previewText;
  return previewText;
}

/** One SDK message (instance, event record, history entry) as a `ChatMessage`; null when it cannot show. */
export function normalizeChatMessage(message: unknown, context: PreviewContext): ChatMessage | null {
  if (!isRecord(message)) return null;
  const raw = message;
  const merged = mergeLastMessageSource(raw);
  const payload = resolveMessagePayloadRecord(merged);

  const sender = toTrimmedText(firstPresent(raw['from'], raw['fromAccount'], raw['sender'], merged['from']));
  const receiver = toTrimmedText(firstPresent(raw['to'], merged['to']));
  const groupID = toTrimmedText(firstPresent(raw['groupID'], raw['groupId'], merged['groupID'], merged['groupId']));
  const userID = toTrimmedText(firstPresent(raw['userID'], raw['userId'], merged['userID'], merged['userId']));

  let conversationID = toTrimmedText(firstPresent(raw['conversationID'], raw['conversationId']));
  if (conversationID === '') {
    if (groupID !== '') conversationID = `GROUP${groupID}`;
    else if (userID !== '' || receiver !== '') conversationID = `C2C${userID || receiver}`;
  }
  if (conversationID === '') return null;
  const kind = conversationKindOf(conversationID);

  const namedType = toTrimmedText(firstPresent(merged['type'], raw['type'], raw['elemType']));
  // A tip its sender could not have written shows as a message of that sender's, of no known kind.
  const type = isForgedGroupTip({ ...merged, type: namedType }, payload) ? '' : namedType;
  const revoked = isMessageMarkedRevoked(raw) || isMessageMarkedRevoked(merged);
  const messageID = resolveStableMessageId(raw, merged, payload, conversationID, type);

  const flow = toTrimmedText(firstPresent(raw['flow'], merged['flow'])).toLowerCase();
  const me = context.loginUserId.trim();
  const ownByMessage =
    raw['isSelf'] === true || toTrimmedText(raw['isSelf']).toLowerCase() === 'true' || flow === 'out' || (me !== '' && sender === me);

  const customData = decodePayloadData(firstPresent(payload['data'], payload['extension'], payload['text'], raw['data']));
  const standaloneRevoke = isStandaloneRevokeEventRecord(raw, merged, payload, type);
  const custom: CustomMessageDisplay | null = type === 'TIMCustomElem' ? resolveCustomMessageDisplay(payload, raw, merged, context) : null;

  const previewText = standaloneRevoke
    ? resolveRevokedMessageText(raw, kind, context)
    : custom
      ? custom.previewText
      : resolveConversationPreviewBody(raw, kind, context);
  const text = standaloneRevoke ? previewText : custom ? custom.text : resolveChatMessageText(type, payload, previewText, revoked);
  if (custom?.excludeFromHistory) return null;
  if (shouldHideSystemGroupCreateTip(type, previewText, text, mergeGroupTipSource(raw, payload))) return null;

  const localCustomData = toTrimmedText(firstPresent(raw['localCustomData'], merged['localCustomData']));
  const cloudCustomData = toTrimmedText(firstPresent(raw['cloudCustomData'], merged['cloudCustomData']));
  const localVideo = resolveLocalVideoMetadata(localCustomData);
  const images = resolveImages(payload);

  const callOwner = custom?.callingOwnerId ?? '';
  const isSelf = callOwner !== '' ? custom!.callingIsOutgoing : ownByMessage;
  const from = callOwner !== '' ? callOwner : sender;
  const hideAuthor = custom?.callingInfo != null && sender !== callOwner;
  const author = (key: string) => (hideAuthor ? '' : toTrimmedText(firstPresent(raw[key], merged[key])));

  const seconds = Number(firstPresent(raw['time'], merged['time']));
  const receipt = firstPresent(raw['readReceiptInfo'], merged['readReceiptInfo']);
  const sticker = custom?.sticker ?? null;

  return {
    messageID,
    conversationID,
    kind,
    isSelf,
    from,
    to: receiver,
    userID: kind === 'c2c' ? userID || (isSelf ? receiver : from) : userID,
    groupID,
    type,
    flow: isSelf ? 'out' : 'in',
    status: toTrimmedText(firstPresent(raw['status'], merged['status'])) || 'success',
    timestampMs: Number.isFinite(seconds) && seconds > 0 ? seconds * 1000 : Date.now(),
    sequence: pickStableMessageNumber(raw, merged, ['sequence', 'seq', 'lastSequence']),
    previewText,
    text,
    customData,
    localCustomData,
    cloudCustomData,
    translatedText: extractTranslatedTextFromLocalCustomData(localCustomData),
    avatar: author('avatar'),
    nick: author('nick'),
    nameCard: author('nameCard'),
    ...images,
    // A peer's name is shown as it will be saved: no mark may turn "pdf.exe" into "exe.pdf" on screen.
    fileName: withoutUnseenMarks(pickFirstString(payload, ['fileName', 'filename', 'name'])).trim() || (localVideo?.fileName ?? ''),
    fileUrl: pickFirstString(payload, ['fileUrl', 'remoteFileUrl', 'path', 'url', 'downloadUrl']),
    fileSize: pickFirstNumber(payload, ['fileSize', 'size']) || (localVideo?.fileSize ?? 0),
    soundUrl: pickFirstString(payload, ['url', 'downloadUrl', 'soundUrl']),
    soundSecond: clipSeconds(payload, ['second', 'duration', 'soundSecond']),
    videoUrl: pickFirstString(payload, ['videoUrl', 'url', 'downloadUrl']) || (localVideo?.videoUrl ?? ''),
    videoSecond: clipSeconds(payload, ['duration', 'second', 'videoSecond']) || (localVideo?.durationSeconds ?? 0),
    videoSnapshotUrl: resolveMessageVideoSnapshotUrl(payload) || (localVideo?.snapshotUrl ?? ''),
    videoSnapshotWidth: pickFirstNumber(payload, ['snapshotWidth', 'width']) || (localVideo?.snapshotWidth ?? 0),
    videoSnapshotHeight: pickFirstNumber(payload, ['snapshotHeight', 'height']) || (localVideo?.snapshotHeight ?? 0),
    locationDescription: toTrimmedText(firstPresent(payload['description'], payload['desc'])),
    locationLatitude: pickNullableNumber(payload, ['latitude', 'lat']),
    locationLongitude: pickNullableNumber(payload, ['longitude', 'lng', 'lon']),
    relayAbstractList: resolveRelayAbstractList(payload),
    stickerSource: sticker?.source ?? '',
    stickerLocalKey: sticker?.localKey ?? '',
    stickerPackId: sticker?.packId ?? '',
    stickerAssetId: sticker?.assetId ?? '',
    stickerUrl: sticker?.url ?? '',
    stickerHash: sticker?.hash ?? '',
    userCard: custom?.userCard ?? null,
    miniProgram: custom?.miniProgram ?? null,
    callingInfo: custom?.callingInfo ?? null,
    needReadReceipt: raw['needReadReceipt'] === true || merged['needReadReceipt'] === true,
    // The vendor's message carries both marks, each set by its own road (the peer's read time, a
    // receipt) and false until then: either one being set means the peer has read it.
    isPeerRead: [raw['isPeerRead'], merged['isPeerRead'], isRecord(receipt) ? receipt['isPeerRead'] : undefined].some(isTruthy),
    isRevoked: revoked || standaloneRevoke,
    sdkMessage: raw,
    rawMessage: merged,
  };
}

export function isTypingStatusMessage(message: ChatMessage): boolean {
  return message.type.toUpperCase().includes('CUSTOM') && isTypingStatusPayload(message.customData);
}

export interface MessageListOptions {
  includeTypingWeakSignal: boolean;
}

export function normalizeChatMessageList(messages: unknown, options: MessageListOptions, context: PreviewContext): ChatMessage[] {
  if (!Array.isArray(messages)) return [];
  const result: ChatMessage[] = [];
  for (const message of messages) {
    const normalized = normalizeChatMessage(message, context);
    if (!normalized) continue;
    if (!options.includeTypingWeakSignal && isTypingStatusMessage(normalized)) continue;
    result.push(normalized);
  }
  return result;
}

/** The message list of an SDK message event, however the event nests it. */
export function extractEventMessageList(payload: unknown): unknown[] {
  const data = isRecord(payload) && 'data' in payload ? payload['data'] : payload;
  if (Array.isArray(data)) return data;
  if (isRecord(data)) {
    if (Array.isArray(data['dataList'])) return data['dataList'];
    if (Array.isArray(data['messageList'])) return data['messageList'];
    return [data];
  }
  return [];
}

/** Messages of the system account are dropped: they are the chat service's own notices. */
function isFromSystemAccount(message: ChatMessage): boolean {
  return message.from.toUpperCase() === SYSTEM_ACCOUNT || message.conversationID.toUpperCase().replace(/^C2C_?/, '') === SYSTEM_ACCOUNT;
}

/** Received and updated messages, typing signals included, system-account messages left out. */
export function normalizeReceivedMessages(payload: unknown, context: PreviewContext): ChatMessage[] {
  return normalizeChatMessageList(extractEventMessageList(payload), { includeTypingWeakSignal: true }, context).filter(
    (message) => !isFromSystemAccount(message),
  );
}
