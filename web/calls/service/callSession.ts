/** The one call the main window shows, as every observer reads it. */

export type CallPhase = 'idle' | 'calling' | 'incoming' | 'connected';
export type CallDirection = 'outgoing' | 'incoming' | null;
export type CallMediaType = 'audio' | 'video';
export type CallConversationType = 'c2c' | 'group';

export interface CallParticipant {
  userId: string;
  accepted: boolean;
  joined: boolean;
  audioEnabled: boolean;
  videoEnabled: boolean;
  speaking: boolean;
}

export type ParticipantFlags = Partial<Omit<CallParticipant, 'userId'>>;

export interface CallSession {
  visible: boolean;
  phase: CallPhase;
  direction: CallDirection;
  callType: CallMediaType;
  /** "call::" + the call id for incoming and joined calls; the key of the incoming-call attention. */
  attentionId: string;
  callId: string;
  conversationType: CallConversationType;
  groupId: string;
  peerUserId: string;
  remoteUserId: string;
  participantUserIds: string[];
  participants: CallParticipant[];
  statusText: string;
  localMicAvailable: boolean;
  localMicEnabled: boolean;
  localCameraEnabled: boolean;
  localCameraAvailable: boolean;
  remoteAudioEnabled: boolean;
  remoteVideoEnabled: boolean;
}

/** One participant as the group overlay shows it. */
export interface GroupCallMemberView extends CallParticipant {
  displayName: string;
  avatar: string;
  isSelf: boolean;
}

export interface CallSelfInfo {
  nickName?: string;
  avatar?: string;
}

/**
 * The user data of an invitation, sent as JSON text that the engine hands unchanged to the invited
 * clients; the keys keep this order.
 */
export type CallInvitationUserData =
  | { type: 'c2c'; userId: string; from: string; callId: string }
  | { type: 'group'; groupId: string; invitees: string[]; from: string; callId: string }
  | { type: 'group'; action: 'invite'; groupId: string; invitees: string[]; from: string; callId: string };

export function encodeInvitationUserData(data: CallInvitationUserData): string {
  return JSON.stringify(data);
}

export interface JoinGroupCallRequest {
  groupId: string;
  callId: string;
  roomId: string;
  mediaType: CallMediaType | string;
}

export const MAX_GROUP_CALL_TOTAL_PARTICIPANTS = 9;
export const MAX_GROUP_CALL_REMOTE_PARTICIPANTS = MAX_GROUP_CALL_TOTAL_PARTICIPANTS - 1;

export function defaultCallSession(): CallSession {
  return {
    visible: false,
    phase: 'idle',
    direction: null,
    callType: 'audio',
    attentionId: '',
    callId: '',
    conversationType: 'c2c',
    groupId: '',
    peerUserId: '',
    remoteUserId: '',
    participantUserIds: [],
    participants: [],
    statusText: '',
    localMicAvailable: false,
    localMicEnabled: false,
    localCameraEnabled: false,
    localCameraAvailable: false,
    remoteAudioEnabled: false,
    remoteVideoEnabled: false,
  };
}

export function newParticipant(userId: string, flags: ParticipantFlags = {}): CallParticipant {
  return {
    userId,
    accepted: flags.accepted === true,
    joined: flags.joined === true,
    audioEnabled: flags.audioEnabled === true,
    videoEnabled: flags.videoEnabled === true,
    speaking: flags.speaking === true,
  };
}

export function hasAnyFlag(participant: CallParticipant): boolean {
  return participant.accepted || participant.joined || participant.audioEnabled || participant.videoEnabled || participant.speaking;
}
