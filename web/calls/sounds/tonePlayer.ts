/** One audio player of a tone file: what the sound service needs of the page's audio. */
export interface TonePlayer {
  /** The file it was made for, as the service addressed it. */
  readonly file: string;
  loop: boolean;
  play(): Promise<void>;
  pause(): void;
  rewind(): void;
  /** Lets the file go: paused, rewound, no loop, no source. */
  release(): void;
  /** Called once when the tone ends or fails. */
  onFinished(handler: () => void): void;
}

export type TonePlayerFactory = (file: string) => TonePlayer;

export function createAudioTonePlayer(file: string): TonePlayer {
  const audio = new Audio();
  audio.preload = 'auto';
  audio.src = file;
  const rewind = () => {
    try {
      audio.currentTime = 0;
    } catch {
      // A player without loaded media has nothing to rewind.
    }
  };
  return {
    file,
    get loop() {
      return audio.loop;
    },
    set loop(value: boolean) {
      audio.loop = value;
    },
    play: () => audio.play(),
    pause: () => audio.pause(),
    rewind,
    release() {
      audio.pause();
      rewind();
      audio.loop = false;
      audio.removeAttribute('src');
      audio.load();
    },
    onFinished(handler) {
      let called = false;
      const once = () => {
        if (called) return;
        called = true;
        handler();
      };
      audio.addEventListener('ended', once, { once: true });
      audio.addEventListener('error', once, { once: true });
    },
  };
}
