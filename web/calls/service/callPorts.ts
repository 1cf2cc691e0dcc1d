/**
 * What the call service needs of the tones.
 * The page's sound service fills the tones in; until it does, calls ring silently.
 */

export interface CallTones {
  init(): Promise<void>;
  /** The signed-in user's own call tone ("sound_1" … "sound_8"). */
  currentCallSoundKey(): string;
  playIncomingCallRingtone(): Promise<void> | void;
  playOutgoingCallWaitingTone(soundKey: string): Promise<void> | void;
  stopCallRingtone(): void;
}

export const silentCallTones: CallTones = {
  async init() {},
  currentCallSoundKey: () => 'sound_1',
  playIncomingCallRingtone() {},
  playOutgoingCallWaitingTone() {},
  stopCallRingtone() {},
};

let tones: CallTones = silentCallTones;

export function provideCallTones(port: CallTones): void {
  tones = port;
}

export function callTones(): CallTones {
  return tones;
}
