/** The call engine's event names and call types, with the values of the vendor's web engine. */
export const TUICallEvent = {
  ERROR: 'onError',
  INVITED: 'onInvited',
  ON_CALL_RECEIVED: 'onCallReceived',
  GROUP_CALL_INVITEE_LIST_UPDATE: 'onGroupCallInviteeListUpdate',
  ON_USER_INVITING: 'onUserInviting',
  USER_ACCEPT: 'onUserAccept',
  USER_ENTER: 'onUserEnter',
  USER_LEAVE: 'onUserLeave',
  USER_VIDEO_AVAILABLE: 'onUserVideoAvailable',
  USER_AUDIO_AVAILABLE: 'onUserAudioAvailable',
  USER_VOICE_VOLUME: 'onUserVoiceVolume',
  ON_CALL_BEGIN: 'onCallBegin',
  ON_CALL_END: 'onCallEnd',
  CALLING_END: 'onCallEnd',
  REJECT: 'onReject',
  NO_RESP: 'onNoResp',
  LINE_BUSY: 'onLineBusy',
  ON_CALL_NOT_CONNECTED: 'onCallNotConnected',
} as const;

export type CallEventKey = keyof typeof TUICallEvent;

export const TUICallType = { AUDIO_CALL: 1, VIDEO_CALL: 2 } as const;

/** Reasons of a call that ended before it began. */
export const NOT_CONNECTED_REASON = { rejected: 2, noResponse: 3, lineBusy: 5, canceled: 6 } as const;
