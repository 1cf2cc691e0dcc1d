/** The call engine's event names and call types, with the values of the vendor's web engine (3.3.4). */
export const TUICallEvent = {
  ERROR: 'onError',
  ON_CALL_RECEIVED: 'onCallReceived',
  INVITED: 'onInvited',
  GROUP_CALL_INVITEE_LIST_UPDATE: 'onGroupCallInviteeListUpdate',
  ON_USER_INVITING: 'onUserInviting',
  USER_ACCEPT: 'onUserAccept',
  USER_ENTER: 'onUserJoin',
  USER_LEAVE: 'onUserLeave',
  USER_VIDEO_AVAILABLE: 'onUserVideoAvailable',
  USER_AUDIO_AVAILABLE: 'onUserAudioAvailable',
  USER_VOICE_VOLUME: 'onUserVoiceVolumeChanged',
  ON_CALL_BEGIN: 'onCallBegin',
  CALL_END: 'onCallEnd',
  CALLING_END: 'onCallEnd',
  REJECT: 'onUserReject',
  NO_RESP: 'onUserNoResponse',
  LINE_BUSY: 'onUserLineBusy',
  ON_CALL_NOT_CONNECTED: 'onCallNotConnected',
  ON_CALL_CANCELED: 'onCallCancelled',
  CALLING_CANCEL: 'onCallingCancel',
} as const;

export type CallEventKey = keyof typeof TUICallEvent;

/**
 * The fields of each event's payload, in order. The vendor's engine builds every payload it raises
 * from a table like this one, so a field it lacks never reaches a handler; the engine raises
 * INVITED with the payload of ON_CALL_RECEIVED, and ON_CALL_CANCELED and CALLING_CANCEL with that
 * of ON_CALL_NOT_CONNECTED. GROUP_CALL_INVITEE_LIST_UPDATE is named but never raised.
 */
export const CALL_EVENT_FIELDS = {
  ERROR: ['code', 'message'],
  ON_CALL_RECEIVED: ['callerId', 'calleeIdList', 'chatGroupID', 'callMediaType', 'userData', 'roomID', 'strRoomID', 'callId', 'callRole'],
  ON_CALL_BEGIN: ['roomID', 'strRoomID', 'callMediaType', 'callRole', 'callId', 'chatGroupID'],
  CALL_END: ['roomID', 'strRoomID', 'callMediaType', 'callRole', 'callId', 'totalTime', 'reason', 'userID', 'chatGroupID'],
  LINE_BUSY: ['userID'],
  REJECT: ['userID'],
  USER_ACCEPT: ['userID'],
  NO_RESP: ['userIDList'],
  ON_USER_INVITING: ['userID'],
  USER_ENTER: ['userID'],
  USER_LEAVE: ['userID'],
  USER_AUDIO_AVAILABLE: ['userID', 'isAudioAvailable'],
  USER_VIDEO_AVAILABLE: ['userID', 'isVideoAvailable'],
  USER_VOICE_VOLUME: ['userID', 'isVideoAvailable'],
  ON_CALL_NOT_CONNECTED: ['userID', 'callId', 'roomID', 'strRoomID', 'callMediaType', 'callRole', 'reason', 'chatGroupID'],
} as const satisfies Partial<Record<CallEventKey, readonly string[]>>;

type RaisedKey = keyof typeof CALL_EVENT_FIELDS;

/** The event whose table an event's payload follows. */
const PAYLOAD_OF: Partial<Record<CallEventKey, RaisedKey>> = {
  INVITED: 'ON_CALL_RECEIVED',
  ON_CALL_CANCELED: 'ON_CALL_NOT_CONNECTED',
  CALLING_CANCEL: 'ON_CALL_NOT_CONNECTED',
  CALLING_END: 'CALL_END',
};

/** The payload as the vendor's engine would raise it: the table's fields only, in its order. */
export function raisedPayload(key: CallEventKey, payload: Record<string, unknown>): Record<string, unknown> {
  const table = key in CALL_EVENT_FIELDS ? (key as RaisedKey) : PAYLOAD_OF[key];
  if (!table) throw new Error(`the call engine raises no ${key}`);
  return Object.fromEntries(CALL_EVENT_FIELDS[table].map((field) => [field, payload[field]]));
}

export const TUICallType = { AUDIO_CALL: 1, VIDEO_CALL: 2 } as const;

/** Reasons of a call that ended before it began. */
export const NOT_CONNECTED_REASON = { rejected: 2, noResponse: 3, lineBusy: 5, canceled: 6 } as const;

/** The engine's role in a call, as its call events report it. */
export const CALL_ROLE = { caller: 1, called: 2 } as const;
