import type { RtcMessage } from '../../cloud/call-signals.js';

/**
 * The media between the members of a call: one peer connection per other member, negotiated
 * through call signals. Each connection carries one audio and one video lane from the start, so
 * turning a device on or off swaps a track without negotiating again.
 */

interface Link {
  connection: RTCPeerConnection;
  audio: RTCRtpTransceiver | null;
  video: RTCRtpTransceiver | null;
  pendingIce: RTCIceCandidateInit[];
  stream: MediaStream;
}

export class PeerLinks {
  private readonly links = new Map<string, Link>();
  private tracks: { audio: MediaStreamTrack | null; video: MediaStreamTrack | null } = { audio: null, video: null };

  constructor(
    private readonly create: () => RTCPeerConnection | null,
    private readonly send: (message: RtcMessage) => void,
    private readonly onStream: (userId: string, stream: MediaStream) => void,
  ) {}

  streamOf(userId: string): MediaStream | null {
    return this.links.get(userId)?.stream ?? null;
  }

  /** The offering side adds the two lanes; the answering side takes them from the offer. */
  private open(userId: string, offering: boolean): Link | null {
    const existing = this.links.get(userId);
    if (existing) return existing;
    const connection = this.create();
    if (!connection) return null;
    const link: Link = { connection, audio: null, video: null, pendingIce: [], stream: new MediaStream() };
    if (offering) {
      link.audio = connection.addTransceiver('audio', { direction: 'sendrecv' });
      link.video = connection.addTransceiver('video', { direction: 'sendrecv' });
      this.applyTracks(link);
    }
    connection.onicecandidate = (event) => {
      if (event.candidate) this.send({ to: userId, kind: 'ice', candidate: event.candidate.toJSON() });
    };
    connection.ontrack = (event) => {
      if (!link.stream.getTracks().includes(event.track)) link.stream.addTrack(event.track);
      this.onStream(userId, link.stream);
    };
    this.links.set(userId, link);
    return link;
  }

  private applyTracks(link: Link): void {
    void link.audio?.sender.replaceTrack(this.tracks.audio).catch(() => undefined);
    void link.video?.sender.replaceTrack(this.tracks.video).catch(() => undefined);
  }

  /** Starts the link to a member who just came in; the member already in the call offers. */
  async connect(userId: string): Promise<void> {
    const link = this.open(userId, true);
    if (!link) return;
    const offer = await link.connection.createOffer();
    await link.connection.setLocalDescription(offer);
    this.send({ to: userId, kind: 'offer', sdp: offer.sdp ?? '' });
  }

  async handle(from: string, message: RtcMessage): Promise<void> {
    if (message.kind === 'offer') {
      const link = this.open(from, false);
      if (!link) return;
      await link.connection.setRemoteDescription({ type: 'offer', sdp: message.sdp ?? '' });
      for (const transceiver of link.connection.getTransceivers()) {
        const kind = transceiver.receiver.track.kind;
        if (kind !== 'audio' && kind !== 'video') continue;
        transceiver.direction = 'sendrecv';
        link[kind] ??= transceiver;
      }
      this.applyTracks(link);
      await this.flushIce(link);
      const answer = await link.connection.createAnswer();
      await link.connection.setLocalDescription(answer);
      this.send({ to: from, kind: 'answer', sdp: answer.sdp ?? '' });
      return;
    }
    const link = this.links.get(from);
    if (!link) return;
    if (message.kind === 'answer') {
      await link.connection.setRemoteDescription({ type: 'answer', sdp: message.sdp ?? '' });
      await this.flushIce(link);
    } else if (message.candidate) {
      if (link.connection.remoteDescription) await link.connection.addIceCandidate(message.candidate).catch(() => undefined);
      else link.pendingIce.push(message.candidate);
    }
  }

  private async flushIce(link: Link): Promise<void> {
    const pending = link.pendingIce;
    link.pendingIce = [];
    for (const candidate of pending) await link.connection.addIceCandidate(candidate).catch(() => undefined);
  }

  setTracks(audio: MediaStreamTrack | null, video: MediaStreamTrack | null): void {
    this.tracks = { audio, video };
    for (const link of this.links.values()) this.applyTracks(link);
  }

  close(userId: string): void {
    this.links.get(userId)?.connection.close();
    this.links.delete(userId);
  }

  closeAll(): void {
    for (const userId of [...this.links.keys()]) this.close(userId);
  }
}
