import { firstPresent, pickFirstString, toTrimmedText, tryParseJsonRecord, isRecord, type SdkRecord } from '../pickers/pickers';
import { pickStableMessageNumber } from '../pickers/stable-number';
import { decodePayloadData } from '../pickers/text';

/** Whole numbers as plain decimal text, never in exponent form. */
function decimal(value: number): string {
  return Number.isInteger(value) ? BigInt(value).toString() : String(value);
}

/** FNV-1a over the UTF-16 code units, 32 bits, as "h" and lower-case hex. */
export function computeStableTextFingerprint(text: string): string {
  let hash = 2166136261;
  for (let index = 0; index < text.length; index += 1) {
    hash ^= text.charCodeAt(index);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return `h${(hash >>> 0).toString(16)}`;
}

function parseActionType(value: unknown): number {
  if (typeof value === 'number') return value;
  const parsed = Number.parseInt(toTrimmedText(value), 10);
  return Number.isFinite(parsed) ? parsed : 0;
}

/** An id for call signals and other custom messages that carry no id of their own. */
export function resolveCustomSignalStableMessageId(
  raw: SdkRecord,
  merged: SdkRecord,
  payload: SdkRecord,
  conversationID: string,
  elemType: string,
): string {
  if (elemType !== 'TIMCustomElem') return '';
  const data = decodePayloadData(firstPresent(payload['data'], payload['extension'], payload['text'], raw['data'], merged['data']));
  if (data === '') return '';
  const outer = tryParseJsonRecord(data);
  const inner = outer ? tryParseJsonRecord(pickFirstString(outer, ['data'])) : null;
  const detail = inner && isRecord(inner['data']) ? inner['data'] : null;

  const senderKeys = ['from', 'fromAccount', 'sender', 'userID', 'userId'];
  const sender = pickFirstString(raw, senderKeys) || pickFirstString(merged, senderKeys);
  const inviteKeys = ['inviteID', 'inviteId', 'invite_id'];
  const invite = (outer ? pickFirstString(outer, inviteKeys) : '') || (detail ? pickFirstString(detail, inviteKeys) : '');
  const action = outer ? parseActionType(outer['actionType']) : 0;
  const cmd = detail ? toTrimmedText(detail['cmd']) : '';
  const group = outer ? pickFirstString(outer, ['groupID', 'groupId']) : '';
  const inviter = (detail ? toTrimmedText(detail['inviter']) : '') || (outer ? toTrimmedText(outer['inviter']) : '');

  if (invite !== '' || cmd !== '' || group !== '' || inviter !== '' || action > 0) {
    const parts = [conversationID, 'custom-signal', invite || 'no-invite'];
    if (action > 0) parts.push(`action:${decimal(action)}`);
    if (cmd !== '') parts.push(`cmd:${cmd}`);
    if (group !== '') parts.push(`group:${group}`);
    if (inviter !== '') parts.push(`inviter:${inviter}`);
    if (sender !== '') parts.push(`sender:${sender}`);
    return parts.join(':');
  }
  return [conversationID, 'custom-raw', sender || 'unknown', computeStableTextFingerprint(data)].join(':');
}

/**
 * The same id whenever the same message is normalised again: the SDK id, else one made of the
 * conversation and the fields that identify the message.
 */
export function resolveStableMessageId(
  raw: SdkRecord,
  merged: SdkRecord,
  payload: SdkRecord,
  conversationID: string,
  elemType: string,
): string {
  const sdkId = toTrimmedText(firstPresent(raw['ID'], raw['msgID'], raw['id'], merged['ID'], merged['msgID'], merged['id']));
  if (sdkId !== '') return sdkId;

  const sequence = pickStableMessageNumber(raw, merged, ['sequence', 'seq', 'lastSequence']);
  if (sequence > 0) return [conversationID, 'seq', decimal(sequence)].join(':');

  const clientSequence = pickStableMessageNumber(raw, merged, ['clientSequence']);
  if (clientSequence > 0) return [conversationID, 'client-seq', decimal(clientSequence)].join(':');

  const random = pickStableMessageNumber(raw, merged, ['random']);
  const time = pickStableMessageNumber(raw, merged, ['time', 'clientTime', 'timestamp']);
  if (random > 0 || time > 0) {
    const operation = toTrimmedText(firstPresent(payload['operationType'], payload['opType'], payload['tipsType'], payload['groupTipsType']));
    const parts = [conversationID, elemType || 'message', operation || 'op'];
    if (random > 0) parts.push(`random:${decimal(random)}`);
    if (time > 0) parts.push(`time:${decimal(time)}`);
    return parts.filter((part) => part !== '').join(':');
  }

  const signal = resolveCustomSignalStableMessageId(raw, merged, payload, conversationID, elemType);
  if (signal !== '') return signal;
  return [conversationID, elemType || 'message', decimal(Date.now())].join(':');
}

