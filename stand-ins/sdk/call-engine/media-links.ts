import { SIGNAL_ACTION, type CallSignal, type MediaState, type RtcMessage } from '../../cloud/call-signals.js';
import type { ActiveCall } from './active-call.js';
import { CallSound } from './call-sound.js';
import type { CallEventKey } from './events.js';
import type { CallMediaPort } from './media.js';
import { PeerLinks } from './peer-links.js';

const MEDIA_NOTICE_DELAY_MS = 150;

/** What the media links need of the engine: its devices, its call, and its signals and events. */
export interface MediaLinksCore {
  readonly me: string;
  readonly media: CallMediaPort;
  readonly active: ActiveCall | null;
  readonly microphone: MediaStream | null;
  readonly camera: MediaStream | null;
  readonly remoteViews: Map<string, string>;
  announceTimer: ReturnType<typeof setTimeout> | null;
  announced: MediaState;
  send(call: ActiveCall, part: Omit<CallSignal, 'inviteId' | 'inviter' | 'groupId' | 'roomId' | 'callType'>, stored: boolean, toUser?: string): Promise<void>;
  emit(key: CallEventKey, payload: Record<string, unknown>): void;
  linksOf(call: ActiveCall): PeerLinks;
  refreshTracks(): void;
  soundOf(call: ActiveCall): CallSound;
  syncLocalSound(): void;
  mediaState(): MediaState;
}

/** The call's sound and pictures: the peer links that carry them, the call's sound, and telling the others what the devices show. */
export const mediaLinkCalls = {
  linksOf(this: MediaLinksCore, call: ActiveCall): PeerLinks {
    call.links ??= new PeerLinks(
      () => this.media.createPeerConnection(),
      (rtc: RtcMessage) => void this.send(call, { action: SIGNAL_ACTION.accept, command: 'rtc', invitees: [], rtc }, false).catch(() => undefined),
      (userId, stream) => {
        // Pictures are shown muted: the member's sound plays once, through the call's sound.
        const elementId = this.remoteViews.get(userId);
        if (elementId) this.media.show(elementId, stream, true);
        if (this.active === call) this.soundOf(call).addMember(userId, stream);
      },
    );
    call.links.setTracks(this.microphone?.getAudioTracks?.()[0] ?? null, this.camera?.getVideoTracks?.()[0] ?? null);
    return call.links;
  },

  refreshTracks(this: MediaLinksCore): void {
    this.active?.links?.setTracks(this.microphone?.getAudioTracks?.()[0] ?? null, this.camera?.getVideoTracks?.()[0] ?? null);
  },

  soundOf(this: MediaLinksCore, call: ActiveCall): CallSound {
    call.sound ??= new CallSound(this.media, (volumes) => {
      if (this.active !== call) return;
      // One event a user. The vendor engine's field table names the figure's place
      // "isVideoAvailable", and so the figure arrives under that name.
      for (const { userId, volume } of volumes) this.emit('USER_VOICE_VOLUME', { userID: userId, isVideoAvailable: volume });
    });
    return call.sound;
  },

  /** The local microphone is measured while the call is connected. */
  syncLocalSound(this: MediaLinksCore): void {
    const call = this.active;
    if (call?.status === 'connected') this.soundOf(call).setLocal(this.me, this.microphone);
  },

  mediaState(this: MediaLinksCore): MediaState {
    return { audio: this.microphone !== null, video: this.camera !== null };
  },

  /**
   * Tells the others what the devices show. A device reopened into another element is closed
   * and opened within moments; the notice waits that long, so the others see no flicker.
   */
  async announceMedia(this: MediaLinksCore): Promise<void> {
    this.refreshTracks();
    this.syncLocalSound();
    const call = this.active;
    if (!call || call.status !== 'connected' || this.announceTimer !== null) return;
    this.announceTimer = setTimeout(() => {
      this.announceTimer = null;
      const state = this.mediaState();
      if (this.active !== call || (state.audio === this.announced.audio && state.video === this.announced.video)) return;
      this.announced = state;
      void this.send(call, { action: SIGNAL_ACTION.accept, command: 'media', invitees: [], media: state }, false).catch(() => undefined);
    }, MEDIA_NOTICE_DELAY_MS);
  },
};
