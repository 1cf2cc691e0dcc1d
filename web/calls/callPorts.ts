/**
 * What the call service needs of the tones and of the desktop attention. The tone and attention
 * modules fill these in; until they do, calls ring silently and raise no attention.
 */

import type { CallConversationType, CallMediaType } from './callSession';

export interface CallTones {
  init(): Promise<void>;
  /** The signed-in user's own call tone ("sound_1" … "sound_8"). */
  currentCallSoundKey(): string;
  playIncomingCallRingtone(): Promise<void> | void;
  playOutgoingCallWaitingTone(soundKey: string): Promise<void> | void;
  stopCallRingtone(): void;
}

/** The desktop attention of a ringing call. */
export interface IncomingCallAttention {
  attentionId: string;
  title: string;
  subtitle: string;
  avatar: string;
  callType: CallMediaType;
  conversationType: CallConversationType;
  peerUserId?: string;
  groupId?: string;
}

export interface CallAttentionSink {
  syncIncomingCallAttention(attention: IncomingCallAttention | null): void | Promise<void>;
}

export const silentCallTones: CallTones = {
  async init() {},
  currentCallSoundKey: () => 'sound_1',
  playIncomingCallRingtone() {},
  playOutgoingCallWaitingTone() {},
  stopCallRingtone() {},
};

let tones: CallTones = silentCallTones;
let attention: CallAttentionSink = { syncIncomingCallAttention() {} };

export function provideCallTones(port: CallTones): void {
  tones = port;
}

export function provideCallAttention(sink: CallAttentionSink): void {
  attention = sink;
}

export function callTones(): CallTones {
  return tones;
}

export function callAttention(): CallAttentionSink {
  return attention;
}
