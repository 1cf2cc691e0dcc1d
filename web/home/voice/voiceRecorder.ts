import type { AudioAsset } from '../../chat-service';
import type { VoicePayloadFile } from '../../chat-service/sending/media-assets';
import { audioExtensionOf, encodeWavFile } from './wavEncoding';

export const VOICE_TICK_MS = 200;
const CAPTURE_FRAMES = 4096;
const MIN_WAV_SAMPLE_RATE = 8000;
const DEFAULT_SAMPLE_RATE = 44100;
const RECORDER_TYPES = ['audio/mp4;codecs=mp4a.40.2', 'audio/mp4', 'audio/aac', 'audio/mpeg'];

export interface VoiceTick {
  durationMs: number;
  durationSeconds: number;
}

type RecorderConstructor = {
  new (stream: MediaStream, options?: MediaRecorderOptions): MediaRecorder;
  isTypeSupported?(type: string): boolean;
};
type AudioContextConstructor = new () => AudioContext;

/** What the recorder takes from the page; tests hand in fakes. */
export interface VoiceRecorderEnvironment {
  mediaDevices(): Pick<MediaDevices, 'getUserMedia'> | undefined;
  MediaRecorder(): RecorderConstructor | undefined;
  AudioContext(): AudioContextConstructor | undefined;
  /** The microphone to ask for: the preferred one the stored catalog lists, else its default, else "". */
  microphoneId(): string;
  createObjectUrl(blob: Blob): string;
  now(): number;
}

export interface VoiceRecorder {
  start(): Promise<void>;
  stop(): Promise<AudioAsset>;
  cancel(): void;
  dispose(): void;
  isRecording(): boolean;
}

/** The rejection of a start that a cancel overtook. */
export const RECORDING_CANCELLED = '录音已取消';

const wholeSecondsOf = (durationMs: number) => Math.max(1, Math.ceil(durationMs / 1000));

export function pickRecorderMimeType(recorder: RecorderConstructor | undefined): string {
  if (!recorder || typeof recorder.isTypeSupported !== 'function') return '';
  return RECORDER_TYPES.find((type) => recorder.isTypeSupported?.(type) === true) ?? '';
}

/** The recorded file with the extra fields the chat SDK reads, and its local playback address. */
function buildAudioAsset(blob: Blob, durationMs: number, env: VoiceRecorderEnvironment): AudioAsset {
  const mimeType = blob.type || 'audio/wav';
  const extension = audioExtensionOf(mimeType);
  const fileName = `voice-${env.now()}.${extension}`;
  const file = new File([blob], fileName, { type: mimeType });
  const localAudioUrl = env.createObjectUrl(file);
  const duration = Math.max(1, Math.round(durationMs));
  const fileSize = Math.max(1, file.size);
  const sdkPayloadFile = Object.assign(file, { duration, fileSize, uri: localAudioUrl, tempFilePath: localAudioUrl, fileName }) as VoicePayloadFile;
  return {
    file,
    sdkPayloadFile,
    fileName,
    fileSize,
    mimeType,
    extension,
    durationMs: duration,
    durationSeconds: wholeSecondsOf(duration),
    localAudioUrl,
  };
}

function joinSamples(chunks: readonly Float32Array[], count: number): Float32Array {
  const joined = new Float32Array(count);
  let offset = 0;
  for (const chunk of chunks) {
    joined.set(chunk, offset);
    offset += chunk.length;
  }
  return joined;
}

/** What one recording holds, from the microphone's stream to the captured audio. */
interface VoiceTake {
  recording: boolean;
  stream: MediaStream | null;
  recorder: MediaRecorder | null;
  chunks: Blob[];
  context: AudioContext | null;
  source: MediaStreamAudioSourceNode | null;
  processor: ScriptProcessorNode | null;
  gain: GainNode | null;
  samples: Float32Array[];
  sampleCount: number;
  sampleRate: number;
  startedAt: number;
  ticker: ReturnType<typeof setInterval> | null;
  /** Bumped by cancel and dispose, so that a start still waiting for the microphone gives it back. */
  startGeneration: number;
}

function emptyTake(): VoiceTake {
  return {
    recording: false,
    stream: null,
    recorder: null,
    chunks: [],
    context: null,
    source: null,
    processor: null,
    gain: null,
    samples: [],
    sampleCount: 0,
    sampleRate: 0,
    startedAt: 0,
    ticker: null,
    startGeneration: 0,
  };
}

function stopTracks(of: MediaStream | null): void {
  for (const track of of?.getTracks() ?? []) {
    try {
      track.stop();
    } catch {
      // A track that is gone already is released.
    }
  }
}

/** The duration told every tick while recording. */
function createTicking(take: VoiceTake, env: VoiceRecorderEnvironment, options: { onTick?: (tick: VoiceTick) => void }) {
  function tick(): void {
    const durationMs = Math.max(0, env.now() - take.startedAt);
    options.onTick?.({ durationMs, durationSeconds: wholeSecondsOf(durationMs) });
  }

  function startTicking(): void {
    tick();
    take.ticker = setInterval(tick, VOICE_TICK_MS);
  }

  function stopTicking(): void {
    if (take.ticker !== null) clearInterval(take.ticker);
    take.ticker = null;
  }

  return { startTicking, stopTicking };
}

/** Gives back the microphone and the audio graph, and forgets what was captured. */
function createRelease(take: VoiceTake, stopTicking: () => void) {
  function releaseEverything(): void {
    stopTicking();
    take.processor?.disconnect();
    take.source?.disconnect();
    take.gain?.disconnect();
    if (take.processor) take.processor.onaudioprocess = null;
    void take.context?.close().catch(() => undefined);
    stopTracks(take.stream);
    take.stream = take.recorder = take.context = take.source = take.processor = take.gain = null;
    take.chunks = [];
    take.samples = [];
    take.sampleCount = 0;
    take.sampleRate = 0;
    take.startedAt = 0;
    take.recording = false;
  }

  return releaseEverything;
}

/** The media recorder's capture, in the AAC/MP4 or MPEG type the web view offers. */
function createMediaRecorderCapture(take: VoiceTake, env: VoiceRecorderEnvironment, stopTicking: () => void, releaseEverything: () => void) {
  function startMediaRecorder(opened: MediaStream, Recorder: RecorderConstructor, mimeType: string): void {
    const created = new Recorder(opened, { mimeType });
    take.chunks = [];
    created.ondataavailable = (event: BlobEvent) => {
      if (event.data && event.data.size > 0) take.chunks.push(event.data);
    };
    created.start();
    take.recorder = created;
  }

  async function stopMediaRecorder(): Promise<AudioAsset> {
    const running = take.recorder;
    if (!running || running.state !== 'recording') {
      releaseEverything();
      throw new Error('当前没有正在进行的录音');
    }
    await new Promise<void>((resolve, reject) => {
      running.onstop = () => resolve();
      running.onerror = () => reject(new Error('录音结束失败'));
      running.stop();
    });
    stopTicking();
    const durationMs = Math.max(1, env.now() - take.startedAt);
    const type = running.mimeType || take.chunks[0]?.type || 'audio/mp4';
    const blob = new Blob(take.chunks, { type });
    if (blob.size === 0) {
      releaseEverything();
      throw new Error('录音内容为空，请重试');
    }
    const asset = buildAudioAsset(blob, durationMs, env);
    releaseEverything();
    return asset;
  }

  return { startMediaRecorder, stopMediaRecorder };
}

/** The raw samples' capture, written into a WAV file when it stops. */
function createSampleCapture(take: VoiceTake, env: VoiceRecorderEnvironment, stopTicking: () => void, releaseEverything: () => void) {
  async function startSampleCapture(opened: MediaStream): Promise<void> {
    const Context = env.AudioContext();
    if (!Context) throw new Error('当前环境无法生成可跨端播放的语音格式，请使用支持 wav 或 aac/m4a 录音的环境');
    const created = new Context();
    take.context = created;
    if (created.state === 'suspended') await created.resume();
    take.source = created.createMediaStreamSource(opened);
    take.processor = created.createScriptProcessor(CAPTURE_FRAMES, 1, 1);
    take.gain = created.createGain();
    take.gain.gain.value = 0;
    take.processor.onaudioprocess = (event: AudioProcessingEvent) => {
      const chunk = new Float32Array(event.inputBuffer.getChannelData(0));
      take.samples.push(chunk);
      take.sampleCount += chunk.length;
      take.sampleRate = event.inputBuffer.sampleRate || created.sampleRate || take.sampleRate;
    };
    take.source.connect(take.processor);
    take.processor.connect(take.gain);
    take.gain.connect(created.destination);
  }

  function stopSampleCapture(): AudioAsset {
    stopTicking();
    const durationMs = Math.max(1, env.now() - take.startedAt);
    const joined = joinSamples(take.samples, take.sampleCount);
    if (joined.length === 0) {
      releaseEverything();
      throw new Error('录音内容为空，请重试');
    }
    const rate = Math.max(MIN_WAV_SAMPLE_RATE, Math.round(take.sampleRate || DEFAULT_SAMPLE_RATE));
    const asset = buildAudioAsset(encodeWavFile(joined, rate), durationMs, env);
    releaseEverything();
    return asset;
  }

  return { startSampleCapture, stopSampleCapture };
}

/**
 * Records a voice message from the microphone: with the media recorder where the web view offers
 * an AAC/MP4 or MPEG type, else as raw samples written into a WAV file.
 */
export function createVoiceRecorder(env: VoiceRecorderEnvironment, options: { onTick?: (tick: VoiceTick) => void } = {}): VoiceRecorder {
  const take = emptyTake();
  const { startTicking, stopTicking } = createTicking(take, env, options);
  const releaseEverything = createRelease(take, stopTicking);
  const { startMediaRecorder, stopMediaRecorder } = createMediaRecorderCapture(take, env, stopTicking, releaseEverything);
  const { startSampleCapture, stopSampleCapture } = createSampleCapture(take, env, stopTicking, releaseEverything);

  async function start(): Promise<void> {
    if (take.recording) return;
    const devices = env.mediaDevices();
    if (!devices || typeof devices.getUserMedia !== 'function') throw new Error('当前环境不支持录音');
    const microphoneId = env.microphoneId();
    take.startGeneration += 1;
    const generation = take.startGeneration;
    const opened = await devices.getUserMedia({ audio: microphoneId !== '' ? { deviceId: { exact: microphoneId } } : true });
    if (generation !== take.startGeneration) {
      stopTracks(opened);
      throw new Error(RECORDING_CANCELLED);
    }
    take.stream = opened;
    try {
      const Recorder = env.MediaRecorder();
      const mimeType = pickRecorderMimeType(Recorder);
      if (Recorder && mimeType !== '') startMediaRecorder(opened, Recorder, mimeType);
      else await startSampleCapture(opened);
      if (generation !== take.startGeneration) throw new Error(RECORDING_CANCELLED);
    } catch (error) {
      releaseEverything();
      throw error;
    }
    take.startedAt = env.now();
    take.recording = true;
    startTicking();
  }

  async function stop(): Promise<AudioAsset> {
    if (!take.recording) throw new Error('当前没有正在进行的录音');
    return take.context ? stopSampleCapture() : stopMediaRecorder();
  }

  function cancel(): void {
    take.startGeneration += 1;
    if (take.recorder?.state === 'recording') {
      try {
        take.recorder.stop();
      } catch {
        // Released below either way.
      }
    }
    releaseEverything();
  }

  function dispose(): void {
    take.startGeneration += 1;
    releaseEverything();
  }

  return { start, stop, cancel, dispose, isRecording: () => take.recording };
}
