/**
 * Call signalling carried in custom chat messages, in the form the chat history reads: an outer
 * record with the action and the invitees, and an inner "av_call" record with the call's details.
 * The engines speak it to each other; the cloud reads it to keep the rooms of running group calls.
 */

/** Negotiation of the media link between two members. */
export interface RtcMessage {
  to: string;
  kind: 'offer' | 'answer' | 'ice';
  sdp?: string;
  candidate?: RTCIceCandidateInit;
}

export const SIGNAL_ACTION = { invite: 1, cancel: 2, accept: 3, reject: 4, timeout: 5 } as const;

/** Commands inside a signal. Signals of action "accept" stay out of the history, so the transient ones use it. */
export type SignalCommand = 'audioCall' | 'videoCall' | 'hangup' | 'accept' | 'enter' | 'leave' | 'media' | 'rtc';

export interface MediaState {
  audio: boolean;
  video: boolean;
}

export interface CallSignal {
  action: number;
  command: SignalCommand;
  inviteId: string;
  /** The user the signal names as inviter; receivers trust the chat sender instead. */
  inviter: string;
  invitees: string[];
  groupId: string;
  roomId: number;
  callType: number;
  callEndSeconds?: number;
  lineBusy?: boolean;
  userData?: string;
  media?: MediaState;
  /** Negotiation of the media link to one member. */
  rtc?: RtcMessage;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function parseRecord(text: unknown): Record<string, unknown> | null {
  if (typeof text !== 'string') return null;
  try {
    const value: unknown = JSON.parse(text);
    return isRecord(value) ? value : null;
  } catch {
    return null;
  }
}

export function encodeSignal(signal: CallSignal): string {
  const detail: Record<string, unknown> = { cmd: signal.command, inviter: signal.inviter, room_id: signal.roomId };
  if (signal.userData !== undefined) detail['userData'] = signal.userData;
  if (signal.media) detail['media'] = signal.media;
  if (signal.rtc) detail['rtc'] = signal.rtc;
  const inner: Record<string, unknown> = { version: 4, businessID: 'av_call', call_type: signal.callType, room_id: signal.roomId, data: detail };
  if (signal.callEndSeconds !== undefined) inner['call_end'] = signal.callEndSeconds;
  if (signal.lineBusy) inner['line_busy'] = 'line_busy';
  return JSON.stringify({
    businessID: 1,
    inviteID: signal.inviteId,
    inviter: signal.inviter,
    actionType: signal.action,
    inviteeList: signal.invitees,
    groupID: signal.groupId,
    timeout: 30,
    data: JSON.stringify(inner),
  });
}

const COMMANDS: readonly SignalCommand[] = ['audioCall', 'videoCall', 'hangup', 'accept', 'enter', 'leave', 'media', 'rtc'];

export function decodeSignal(text: unknown): CallSignal | null {
  const outer = parseRecord(text);
  if (!outer) return null;
  const inner = parseRecord(outer['data']);
  if (!inner || inner['businessID'] !== 'av_call') return null;
  const detail = isRecord(inner['data']) ? inner['data'] : {};
  const command = COMMANDS.find((name) => name === detail['cmd']);
  const inviteId = typeof outer['inviteID'] === 'string' ? outer['inviteID'] : '';
  if (!command || inviteId === '') return null;
  const media = isRecord(detail['media']) ? { audio: detail['media']['audio'] === true, video: detail['media']['video'] === true } : undefined;
  return {
    action: Number(outer['actionType']) || 0,
    command,
    inviteId,
    inviter: String(outer['inviter'] ?? ''),
    invitees: Array.isArray(outer['inviteeList']) ? outer['inviteeList'].map(String) : [],
    groupId: String(outer['groupID'] ?? ''),
    roomId: Number(inner['room_id']) || 0,
    callType: Number(inner['call_type']) === 2 ? 2 : 1,
    callEndSeconds: typeof inner['call_end'] === 'number' ? inner['call_end'] : undefined,
    lineBusy: inner['line_busy'] !== undefined,
    userData: typeof detail['userData'] === 'string' ? detail['userData'] : undefined,
    media,
    rtc: isRecord(detail['rtc']) ? rtcOf(detail['rtc']) : undefined,
  };
}

function rtcOf(record: Record<string, unknown>): RtcMessage | undefined {
  const kind = record['kind'];
  if (kind !== 'offer' && kind !== 'answer' && kind !== 'ice') return undefined;
  return {
    to: String(record['to'] ?? ''),
    kind,
    sdp: typeof record['sdp'] === 'string' ? record['sdp'] : undefined,
    candidate: isRecord(record['candidate']) ? (record['candidate'] as RTCIceCandidateInit) : undefined,
  };
}

/** The group attribute under which the cloud publishes a group's running call. */
export const CALL_ROOM_ATTRIBUTE = 'groupCall';

/** A running group call as its group's attribute describes it: the members in its room. */
export interface CallRoom {
  callId: string;
  roomId: number;
  callType: number;
  userIDList: string[];
}

export function encodeCallRoom(room: CallRoom): string {
  return JSON.stringify({ callId: room.callId, roomId: room.roomId, callType: room.callType, userIDList: room.userIDList });
}

export function decodeCallRoom(text: unknown): CallRoom | null {
  const value = parseRecord(text);
  const callId = typeof value?.['callId'] === 'string' ? value['callId'] : '';
  if (!value || callId === '') return null;
  return {
    callId,
    roomId: Number(value['roomId']) || 0,
    callType: Number(value['callType']) === 2 ? 2 : 1,
    userIDList: Array.isArray(value['userIDList']) ? value['userIDList'].map(String) : [],
  };
}
