import type { CallMediaPort, LevelMeter } from './media.js';

/**
 * Devices of a test: one microphone and one camera whose opening a test may hold or fail. Streams
 * carry no sound to measure unless the test sets a `level`.
 */
export class FakeMedia implements CallMediaPort {
  microphones = [{ deviceId: 'default', deviceName: '默认麦克风', groupId: 'g1', kind: 'microphone' as const }];
  cameras = [{ deviceId: 'cam-1', deviceName: '前置摄像头', groupId: 'g2', kind: 'camera' as const }];
  openFailure: Partial<Record<'microphone' | 'camera', unknown>> = {};
  hold: Promise<void> | null = null;
  opened: string[] = [];
  closed = 0;
  /** The loudness of every stream, 0 to 1; null: not measurable. */
  level: number | null = null;
  /** Meters not stopped yet. */
  meters = 0;
  /** Whether the page has media links; the fake never makes one either way. */
  mediaTransport = true;

  async listDevices(kind: 'microphone' | 'camera') {
    return kind === 'microphone' ? this.microphones : this.cameras;
  }
  async open(kind: 'microphone' | 'camera', deviceId: string) {
    if (this.hold) await this.hold;
    const failure = this.openFailure[kind];
    if (failure !== undefined) throw failure;
    this.opened.push(`${kind}:${deviceId}`);
    return {} as MediaStream;
  }
  close(stream: MediaStream | null) {
    if (stream) this.closed += 1;
  }
  show() {
    return true;
  }
  clear() {}
  carriesMedia() {
    return this.mediaTransport;
  }
  createPeerConnection() {
    return null;
  }
  play() {
    return () => undefined;
  }
  meter(): LevelMeter | null {
    if (this.level === null) return null;
    this.meters += 1;
    return { level: () => this.level ?? 0, stop: () => void (this.meters -= 1) };
  }
}
