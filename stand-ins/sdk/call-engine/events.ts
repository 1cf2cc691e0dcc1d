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

export const TUICallType = { AUDIO_CALL: 1, VIDEO_CALL: 2 } as const;

/** Reasons of a call that ended before it began. */
export const NOT_CONNECTED_REASON = { rejected: 2, noResponse: 3, lineBusy: 5, canceled: 6 } as const;

/** The engine's role in a call, as its call events report it. */
export const CALL_ROLE = { caller: 1, called: 2 } as const;
