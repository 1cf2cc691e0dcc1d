/** The engine's local devices and pictures: the browser's media devices, or a test's stand-in. */

export type DeviceKind = 'microphone' | 'camera';

export interface EngineDevice {
  deviceId: string;
  deviceName: string;
  groupId: string;
  kind: DeviceKind;
}

/** Follows how loud a stream's sound is. */
export interface LevelMeter {
  /** The loudest sample of about the last half second, from 0 to 1. */
  level(): number;
  stop(): void;
}

export interface CallMediaPort {
  listDevices(kind: DeviceKind): Promise<EngineDevice[]>;
  /** Opens the device (the default one for an empty id); rejects like getUserMedia. */
  open(kind: DeviceKind, deviceId: string): Promise<MediaStream | null>;
  close(stream: MediaStream | null): void;
  /** Shows a stream in the element with that id; false when there is no such element. */
  show(elementId: string, stream: MediaStream | null, muted: boolean): boolean;
  clear(elementId: string): void;
  /** Whether the page can carry media between members at all (some web views lack WebRTC). */
  carriesMedia(): boolean;
  /** A peer connection for the media between two members; null where the page has none. */
  createPeerConnection(): RTCPeerConnection | null;
  /** Plays a member's sound; the answer stops it. */
  play(stream: MediaStream): () => void;
  /** A meter of a stream's sound; null where the page cannot measure sound. */
  meter(stream: MediaStream): LevelMeter | null;
}

/** Samples a meter holds: at 48 kHz a little over half a second, so one read each half second sees all the sound. */
const METER_SAMPLES = 32768;

function notFound(message: string): Error {
  const error = new Error(message);
  error.name = 'NotFoundError';
  return error;
}

export function browserMediaPort(): CallMediaPort {
  let sound: { context: AudioContext; meters: number } | null = null;
  const devices = () => (typeof navigator === 'undefined' ? undefined : navigator.mediaDevices);
  return {
    async listDevices(kind) {
      const media = devices();
      if (!media?.enumerateDevices) return [];
      const wanted = kind === 'microphone' ? 'audioinput' : 'videoinput';
      return (await media.enumerateDevices())
        .filter((device) => device.kind === wanted)
        .map((device) => ({ deviceId: device.deviceId, deviceName: device.label, groupId: device.groupId, kind }));
    },
    async open(kind, deviceId) {
      const media = devices();
      if (!media?.getUserMedia) throw notFound(kind === 'microphone' ? 'No microphone detected' : 'No camera detected');
      const constraint: MediaTrackConstraints | boolean = deviceId ? { deviceId: { exact: deviceId } } : true;
      return media.getUserMedia(kind === 'microphone' ? { audio: constraint } : { video: constraint });
    },
    close(stream) {
      if (!stream) return;
      // A picture left holding a stopped capture stalls WebKitGTK's page when the next capture starts.
      if (typeof document !== 'undefined') {
        for (const video of document.querySelectorAll('video')) if (video.srcObject === stream) video.srcObject = null;
      }
      for (const track of stream.getTracks()) track.stop();
    },
    show(elementId, stream, muted) {
      const host = typeof document === 'undefined' ? null : document.getElementById(elementId);
      if (!host) return false;
      let video = host.querySelector('video');
      if (!video) {
        video = document.createElement('video');
        video.autoplay = true;
        video.playsInline = true;
        video.style.cssText = 'width:100%;height:100%;object-fit:cover;display:block';
        host.append(video);
      }
      video.muted = muted;
      if (video.srcObject !== stream) video.srcObject = stream;
      return true;
    },
    clear(elementId) {
      const video = typeof document === 'undefined' ? null : document.getElementById(elementId)?.querySelector('video');
      if (!video) return;
      video.srcObject = null;
      video.remove();
    },
    carriesMedia() {
      return typeof RTCPeerConnection === 'function';
    },
    createPeerConnection() {
      return typeof RTCPeerConnection === 'function' ? new RTCPeerConnection({ iceServers: [] }) : null;
    },
    play(stream) {
      if (typeof Audio !== 'function') return () => undefined;
      const element = new Audio();
      element.autoplay = true;
      element.srcObject = stream;
      void element.play().catch(() => undefined);
      return () => {
        element.pause();
        element.srcObject = null;
      };
    },
    meter(stream) {
      if (typeof AudioContext !== 'function' || stream.getAudioTracks().length === 0) return null;
      const context = (sound ??= { context: new AudioContext(), meters: 0 });
      context.meters += 1;
      // The sound thread runs as long as its context: the last meter closes it.
      const release = () => {
        context.meters -= 1;
        if (context.meters > 0 || sound !== context) return;
        sound = null;
        void context.context.close().catch(() => undefined);
      };
      let analyser: AnalyserNode;
      let source: MediaStreamAudioSourceNode;
      try {
        analyser = context.context.createAnalyser();
        analyser.fftSize = METER_SAMPLES;
        source = context.context.createMediaStreamSource(stream);
        source.connect(analyser);
      } catch {
        // A page whose sound graph cannot take the stream shows nobody speaking.
        release();
        return null;
      }
      const samples = new Float32Array(METER_SAMPLES);
      let stopped = false;
      return {
        level() {
          if (stopped) return 0;
          analyser.getFloatTimeDomainData(samples);
          let peak = 0;
          for (const sample of samples) peak = Math.max(peak, Math.abs(sample));
          return Math.min(1, peak);
        },
        stop() {
          if (stopped) return;
          stopped = true;
          source.disconnect();
          release();
        },
      };
    },
  };
}
