import type { CallMediaPort, LevelMeter } from './media.js';

export interface UserVolume {
  userId: string;
  /** 0 (silent) to 100. */
  volume: number;
}

/** A peak below this is the hiss of an open microphone, not a voice. */
const SILENCE = 0.02;
export const VOLUME_INTERVAL_MS = 500;

interface Source {
  stream: MediaStream;
  meter: LevelMeter | null;
  stopSound: () => void;
}

/**
 * The sound of one call: each member's sound is played, and the volumes of the members and the
 * local microphone are measured every half second. Volumes are reported when who is speaking
 * changes, so a quiet call, or one where the same people go on talking, raises no events.
 */
export class CallSound {
  private readonly sources = new Map<string, Source>();
  private timer: ReturnType<typeof setInterval> | null = null;
  private speaking = new Set<string>();

  constructor(
    private readonly media: CallMediaPort,
    private readonly report: (volumes: UserVolume[]) => void,
  ) {}

  /** The local microphone, measured but not played; null when it is closed. */
  setLocal(userId: string, stream: MediaStream | null): void {
    if (stream) this.add(userId, stream, false);
    else this.remove(userId);
  }

  /** A member's sound arrived (again, when the member's stream gained a track). */
  addMember(userId: string, stream: MediaStream): void {
    this.add(userId, stream, true);
  }

  removeMember(userId: string): void {
    this.remove(userId);
  }

  stop(): void {
    for (const userId of [...this.sources.keys()]) this.drop(userId);
    this.speaking.clear();
    this.sync();
  }

  private add(userId: string, stream: MediaStream, played: boolean): void {
    const existing = this.sources.get(userId);
    if (existing?.stream === stream) {
      // A stream's sound track may come after its picture: measure it once it is there.
      existing.meter ??= this.media.meter(stream);
    } else {
      if (existing) this.drop(userId);
      const stopSound = played ? this.media.play(stream) : () => undefined;
      this.sources.set(userId, { stream, stopSound, meter: this.media.meter(stream) });
    }
    this.sync();
  }

  private remove(userId: string): void {
    if (!this.sources.has(userId)) return;
    this.drop(userId);
    if (this.speaking.has(userId)) this.measure([{ userId, volume: 0 }]);
    this.sync();
  }

  private drop(userId: string): void {
    const source = this.sources.get(userId);
    source?.meter?.stop();
    source?.stopSound();
    this.sources.delete(userId);
  }

  /** The timer runs only while something is measured. */
  private sync(): void {
    const measuring = [...this.sources.values()].some((source) => source.meter !== null);
    if (measuring && this.timer === null) this.timer = setInterval(() => this.measure([]), VOLUME_INTERVAL_MS);
    if (!measuring && this.timer !== null) {
      clearInterval(this.timer);
      this.timer = null;
    }
  }

  private measure(silent: UserVolume[]): void {
    const volumes: UserVolume[] = [...silent];
    for (const [userId, source] of this.sources) {
      if (!source.meter) continue;
      const level = source.meter.level();
      volumes.push({ userId, volume: level < SILENCE ? 0 : Math.max(1, Math.round(level * 100)) });
    }
    const speaking = new Set(volumes.filter((entry) => entry.volume > 0).map((entry) => entry.userId));
    if (speaking.size === this.speaking.size && [...speaking].every((userId) => this.speaking.has(userId))) return;
    this.speaking = speaking;
    this.report(volumes);
  }
}
