import { firstPresent, isPresent, isRecord, pickFirstString, toTrimmedText, tryParseJsonRecord, type SdkRecord } from '../pickers/pickers';
import type { ReaderContext } from '../pickers/sender';

/** A call of the vendor's call engine as it shows in the message history. */
export interface CallingInfo {
  kind: 'audio' | 'video' | 'unknown';
  content: string;
  durationSeconds: number;
  isGroupCall: boolean;
  callerId: string;
  isOutgoing: boolean;
  actionType: number;
  cmd: string;
  inviteId: string;
}

export interface CallingDisplay {
  info: CallingInfo;
  /** Signals that are not shown at all (acceptances, group signals other than the invitation, …). */
  excluded: boolean;
}

const ACTION = { invite: 1, cancel: 2, accept: 3, reject: 4, noAnswer: 5 } as const;

function parseInteger(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? Math.trunc(value) : 0;
  const parsed = Number.parseInt(toTrimmedText(value), 10);
  return Number.isFinite(parsed) ? parsed : 0;
}

/** Leading digits of the first non-empty text of the keys; `empty` when all are empty. */
function leadingIntegerOf(record: SdkRecord, keys: readonly string[], empty: number): number {
  const text = pickFirstString(record, keys);
  if (text === '') return empty;
  const parsed = Number.parseInt(text, 10);
  return Number.isFinite(parsed) ? parsed : empty;
}

function twoDigits(value: number): string {
  return String(value).padStart(2, '0');
}

export function formatCallingDuration(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return '00:00';
  const whole = Math.floor(seconds);
  return `${twoDigits(Math.floor(whole / 60))}:${twoDigits(whole % 60)}`;
}

/** The older call record form (business id "1"): media label and duration. */
export function buildTencentCallingTip(record: SdkRecord, data: SdkRecord | null): string {
  const fields = data ?? record;
  const media = leadingIntegerOf(fields, ['mediaType', 'callMediaType', 'callType', 'type'], -1);
  const label = media === 2 ? '视频通话' : media === 1 ? '语音通话' : '通话记录';
  const duration = leadingIntegerOf(fields, ['totalTime', 'duration', 'callDuration', 'time'], 0);
  return duration > 0 ? `${label} · ${formatCallingDuration(duration)}` : label;
}

const SHOW_NAME_KEYS = ['nameCard', 'friendRemark', 'nick', 'nickName', 'sender', 'from', 'userID', 'userId'];

/** Name of the member who started a group call: the message's names, else the merged source's. */
export function resolveCallingGroupShowName(message: SdkRecord, source: SdkRecord = {}): string {
  return pickFirstString(message, SHOW_NAME_KEYS) || pickFirstString(source, SHOW_NAME_KEYS) || '有人';
}

function sdkSenderOf(message: SdkRecord, source: SdkRecord): string {
  return toTrimmedText(firstPresent(message['from'], message['fromAccount'], message['sender'], source['from']));
}

function peerOf(message: SdkRecord, source: SdkRecord, sender: string, me: string): string {
  const conversationID = toTrimmedText(firstPresent(message['conversationID'], message['conversationId'], source['conversationID']));
  if (conversationID.startsWith('C2C')) return conversationID.slice(3).trim();
  return sender !== '' && sender !== me ? sender : toTrimmedText(firstPresent(message['to'], source['to']));
}

/** Who sends a one-to-one signal: the caller alone, the callee alone, or either party. */
type SignalSender = 'caller' | 'callee' | 'either';

function senderRoleOf(action: number, isHangUp: boolean): SignalSender {
  if (action === ACTION.reject) return 'callee';
  if (action === ACTION.cancel || action === ACTION.noAnswer || (action === ACTION.invite && !isHangUp)) return 'caller';
  return 'either';
}

/**
 * The caller. The signal's `inviter` is written by whoever sent the signal, so the cloud's sender
 * decides wherever the action tells who sent it: an invitation, a cancellation and a time-out come
 * from the caller, a refusal from the callee (the caller is then the other party). A hang-up may
 * come from either party: its `inviter` is believed when the user's own client wrote it, or when it
 * names the sender itself; a peer's claim that the user called stays with the peer. In a group the
 * inviter counts only when it is the sender.
 */
function resolveCaller(inviter: string, role: SignalSender, isGroupCall: boolean, message: SdkRecord, source: SdkRecord, me: string): string {
  const sender = sdkSenderOf(message, source);
  if (isGroupCall) {
    if (inviter !== '' && inviter === sender) return inviter;
    return sender || inviter || me;
  }
  if (sender === '') return inviter || me;
  const peer = peerOf(message, source, sender, me);
  if (role === 'caller') return sender;
  if (role === 'callee') return sender === me ? peer || inviter || me : me;
  if (inviter !== '' && (inviter === sender || (sender === me && inviter === peer))) return inviter;
  return sender;
}

function oneToOneText(action: number, cmd: string, hasEnd: boolean, lineBusy: boolean, outgoing: boolean, end: number): string {
  if (action === ACTION.reject && !lineBusy) return outgoing ? '对方已拒绝' : '已拒绝';
  if (action === ACTION.cancel) return outgoing ? '已取消' : '对方已取消';
  if (action === ACTION.invite && (cmd === 'hangup' || hasEnd)) return `通话时长：${formatCallingDuration(end)}`;
  if (action === ACTION.noAnswer) return outgoing ? '对方无应答' : '对方已取消';
  if (action === ACTION.reject && lineBusy) return outgoing ? '对方忙线中' : '对方已取消';
  if (action === ACTION.invite) return '发起通话';
  return '通话';
}

/** A call signal of the call engine (business id "av_call" or "rtc_call"), or null. */
export function resolveCallingSignalInfo(data: string, message: SdkRecord, source: SdkRecord, reader: ReaderContext): CallingDisplay | null {
  const signal = tryParseJsonRecord(data.trim());
  if (!signal) return null;
  const callData = tryParseJsonRecord(toTrimmedText(signal['data']));
  if (!callData) return null;
  const businessId = pickFirstString(callData, ['businessID', 'businessId']);
  if (businessId !== 'av_call' && businessId !== 'rtc_call') return null;

  const flagged = (key: string) => message[key] === true || source[key] === true;
  let excluded = flagged('isExcludedFromLastMessage') && flagged('isExcludedFromUnreadCount');
  const isGroupCall = toTrimmedText(signal['groupID']) !== '';
  const detail = isRecord(callData['data']) ? callData['data'] : {};
  const me = reader.loginUserId.trim();

  const inviter = toTrimmedText(detail['inviter']) || toTrimmedText(signal['inviter']);
  const action = parseInteger(signal['actionType']);
  const inviteKeys = ['inviteID', 'inviteId', 'invite_id'];
  const inviteId = pickFirstString(signal, inviteKeys) || pickFirstString(detail, inviteKeys);
  const cmd = toTrimmedText(detail['cmd']);
  const end = parseInteger(callData['call_end']);
  const hasEnd = isPresent(callData['call_end']);
  const isHangUp = action === ACTION.invite && (cmd === 'hangup' || hasEnd);
  const isInvitation = action === ACTION.invite && !isHangUp;
  const caller = resolveCaller(inviter, senderRoleOf(action, isHangUp), isGroupCall, message, source, me);

  const callType = parseInteger(callData['call_type']);
  const kind: CallingInfo['kind'] =
    callType === 1 ? 'audio' : callType === 2 ? 'video' : cmd === 'audioCall' || cmd === 'switchToAudio' ? 'audio' : cmd === 'videoCall' ? 'video' : 'unknown';
  const isOutgoing = caller === me;
  const lineBusy = isPresent(callData['line_busy']);

  if (action === ACTION.invite && hasEnd && !(end > 0) && cmd !== 'hangup') excluded = true;
  if (action === ACTION.accept) excluded = true;
  if (isGroupCall && !isInvitation) excluded = true;

  let content = '';
  let durationSeconds = 0;
  if (!excluded) {
    if (isGroupCall) {
      content = `${resolveCallingGroupShowName(message, source)}发起了群通话`;
    } else {
      content = oneToOneText(action, cmd, hasEnd, lineBusy, isOutgoing, end);
      if (action === ACTION.invite && (cmd === 'hangup' || hasEnd) && end > 0) durationSeconds = end;
    }
  }
  return {
    info: { kind, content, durationSeconds, isGroupCall, callerId: caller, isOutgoing, actionType: action, cmd, inviteId },
    excluded,
  };
}

/** A call signal, or the older call record form; null for anything else. */
export function resolveCallingDisplayInfo(data: string, message: SdkRecord, source: SdkRecord, reader: ReaderContext): CallingDisplay | null {
  const signal = resolveCallingSignalInfo(data, message, source, reader);
  if (signal) return signal;
  const record = tryParseJsonRecord(data.trim());
  if (!record || pickFirstString(record, ['businessID', 'businessId']) !== '1') return null;
  const fields = isRecord(record['data']) ? record['data'] : record;
  const media = leadingIntegerOf(fields, ['mediaType', 'callMediaType', 'callType', 'type'], -1);
  const duration = leadingIntegerOf(fields, ['totalTime', 'duration', 'callDuration', 'time'], 0);
  return {
    info: {
      kind: media === 1 ? 'audio' : media === 2 ? 'video' : 'unknown',
      content: buildTencentCallingTip(record, isRecord(record['data']) ? record['data'] : null),
      durationSeconds: duration > 0 ? duration : 0,
      isGroupCall: false,
      callerId: '',
      isOutgoing: false,
      actionType: 0,
      cmd: '',
      inviteId: '',
    },
    excluded: false,
  };
}
