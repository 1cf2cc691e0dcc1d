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

/**
 * Records a voice message from the microphone: with the media recorder where the web view offers
 * an AAC/MP4 or MPEG type, else as raw samples written into a WAV file.
 */
export function createVoiceRecorder(env: VoiceRecorderEnvironment, options: { onTick?: (tick: VoiceTick) => void } = {}): VoiceRecorder {
  let recording = false;
  let stream: MediaStream | null = null;
  let recorder: MediaRecorder | null = null;
  let chunks: Blob[] = [];
  let context: AudioContext | null = null;
  let source: MediaStreamAudioSourceNode | null = null;
  let processor: ScriptProcessorNode | null = null;
  let gain: GainNode | null = null;
  let samples: Float32Array[] = [];
  let sampleCount = 0;
  let sampleRate = 0;
  let startedAt = 0;
  let ticker: ReturnType<typeof setInterval> | null = null;
  // Bumped by cancel and dispose, so that a start still waiting for the microphone gives it back.
  let startGeneration = 0;

  function tick(): void {
    const durationMs = Math.max(0, env.now() - startedAt);
    options.onTick?.({ durationMs, durationSeconds: wholeSecondsOf(durationMs) });
  }

  function startTicking(): void {
    tick();
    ticker = setInterval(tick, VOICE_TICK_MS);
  }

  function stopTicking(): void {
    if (ticker !== null) clearInterval(ticker);
    ticker = null;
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

  function releaseEverything(): void {
    stopTicking();
    processor?.disconnect();
    source?.disconnect();
    gain?.disconnect();
    if (processor) processor.onaudioprocess = null;
    void context?.close().catch(() => undefined);
    stopTracks(stream);
    stream = recorder = context = source = processor = gain = null;
    chunks = [];
    samples = [];
    sampleCount = 0;
    sampleRate = 0;
    startedAt = 0;
    recording = false;
  }

  function startMediaRecorder(opened: MediaStream, Recorder: RecorderConstructor, mimeType: string): void {
    const created = new Recorder(opened, { mimeType });
    chunks = [];
    created.ondataavailable = (event: BlobEvent) => {
      if (event.data && event.data.size > 0) chunks.push(event.data);
    };
    created.start();
    recorder = created;
  }

  async function startSampleCapture(opened: MediaStream): Promise<void> {
    const Context = env.AudioContext();
    if (!Context) throw new Error('当前环境无法生成可跨端播放的语音格式，请使用支持 wav 或 aac/m4a 录音的环境');
    const created = new Context();
    context = created;
    if (created.state === 'suspended') await created.resume();
    source = created.createMediaStreamSource(opened);
    processor = created.createScriptProcessor(CAPTURE_FRAMES, 1, 1);
    gain = created.createGain();
    gain.gain.value = 0;
    processor.onaudioprocess = (event: AudioProcessingEvent) => {
      const chunk = new Float32Array(event.inputBuffer.getChannelData(0));
      samples.push(chunk);
      sampleCount += chunk.length;
      sampleRate = event.inputBuffer.sampleRate || created.sampleRate || sampleRate;
    };
    source.connect(processor);
    processor.connect(gain);
    gain.connect(created.destination);
  }

  async function start(): Promise<void> {
    if (recording) return;
    const devices = env.mediaDevices();
    if (!devices || typeof devices.getUserMedia !== 'function') throw new Error('当前环境不支持录音');
    const microphoneId = env.microphoneId();
    startGeneration += 1;
    const generation = startGeneration;
    const opened = await devices.getUserMedia({ audio: microphoneId !== '' ? { deviceId: { exact: microphoneId } } : true });
    if (generation !== startGeneration) {
      stopTracks(opened);
      throw new Error(RECORDING_CANCELLED);
    }
    stream = opened;
    try {
      const Recorder = env.MediaRecorder();
      const mimeType = pickRecorderMimeType(Recorder);
      if (Recorder && mimeType !== '') startMediaRecorder(opened, Recorder, mimeType);
      else await startSampleCapture(opened);
      if (generation !== startGeneration) throw new Error(RECORDING_CANCELLED);
    } catch (error) {
      releaseEverything();
      throw error;
    }
    startedAt = env.now();
    recording = true;
    startTicking();
  }

  function stopSampleCapture(): AudioAsset {
    stopTicking();
    const durationMs = Math.max(1, env.now() - startedAt);
    const joined = joinSamples(samples, sampleCount);
    if (joined.length === 0) {
      releaseEverything();
      throw new Error('录音内容为空，请重试');
    }
    const rate = Math.max(MIN_WAV_SAMPLE_RATE, Math.round(sampleRate || DEFAULT_SAMPLE_RATE));
    const asset = buildAudioAsset(encodeWavFile(joined, rate), durationMs, env);
    releaseEverything();
    return asset;
  }

  async function stopMediaRecorder(): Promise<AudioAsset> {
    const running = recorder;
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
    const durationMs = Math.max(1, env.now() - startedAt);
    const type = running.mimeType || chunks[0]?.type || 'audio/mp4';
    const blob = new Blob(chunks, { type });
    if (blob.size === 0) {
      releaseEverything();
      throw new Error('录音内容为空，请重试');
    }
    const asset = buildAudioAsset(blob, durationMs, env);
    releaseEverything();
    return asset;
  }

  async function stop(): Promise<AudioAsset> {
    if (!recording) throw new Error('当前没有正在进行的录音');
    return context ? stopSampleCapture() : stopMediaRecorder();
  }

  function cancel(): void {
    startGeneration += 1;
    if (recorder?.state === 'recording') {
      try {
        recorder.stop();
      } catch {
        // Released below either way.
      }
    }
    releaseEverything();
  }

  function dispose(): void {
    startGeneration += 1;
    releaseEverything();
  }

  return { start, stop, cancel, dispose, isRecording: () => recording };
}
