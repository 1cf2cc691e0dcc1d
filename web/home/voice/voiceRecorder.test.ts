import { describe, expect, it, vi } from 'vitest';
import { createVoiceRecorder, RECORDING_CANCELLED, type VoiceRecorderEnvironment } from './voiceRecorder';
import { audioExtensionOf, encodeWavFile } from './wavEncoding';

async function bytesOf(blob: Blob): Promise<DataView> {
  return new DataView(await blob.arrayBuffer());
}

describe('WAV encoding', () => {
  it('writes a mono 16-bit header whose sizes match the sample count', async () => {
    const view = await bytesOf(encodeWavFile(new Float32Array([0, 0.5, -0.5]), 16000));
    const text = (offset: number) => String.fromCharCode(...[0, 1, 2, 3].map((index) => view.getUint8(offset + index)));
    expect([text(0), text(8), text(12), text(36)]).toEqual(['RIFF', 'WAVE', 'fmt ', 'data']);
    expect(view.byteLength).toBe(44 + 6);
    expect(view.getUint32(4, true)).toBe(36 + 6);
    expect(view.getUint16(22, true)).toBe(1);
    expect(view.getUint32(24, true)).toBe(16000);
    expect(view.getUint32(28, true)).toBe(32000);
    expect(view.getUint16(34, true)).toBe(16);
    expect(view.getUint32(40, true)).toBe(6);
  });

  it.each([
    [-1, -32768],
    [1, 32767],
    [-3, -32768],
    [2, 32767],
    [0, 0],
    [0.5, 16384],
  ])('sample %d is written as %d', async (sample, written) => {
    const view = await bytesOf(encodeWavFile(new Float32Array([sample]), 8000));
    expect(view.getInt16(44, true)).toBe(written);
  });

  it.each([
    ['audio/mp4;codecs=mp4a.40.2', 'm4a'],
    ['audio/AAC', 'm4a'],
    ['audio/wav', 'wav'],
    ['audio/mpeg', 'mp3'],
    ['audio/webm', 'wav'],
  ])('%s files end in .%s', (type, extension) => expect(audioExtensionOf(type)).toBe(extension));
});

class FakeTrack {
  stopped = false;
  stop() {
    this.stopped = true;
  }
}

function fakeStream() {
  const track = new FakeTrack();
  return { stream: { getTracks: () => [track] } as unknown as MediaStream, track };
}

/** A media recorder that supports only the given types and hands out one chunk when stopped. */
function fakeMediaRecorder(supported: string[], chunk = new Blob(['voice'], { type: supported[0] })) {
  return class {
    static isTypeSupported = (type: string) => supported.includes(type);
    state = 'inactive';
    mimeType: string;
    ondataavailable: ((event: { data: Blob }) => void) | null = null;
    onstop: (() => void) | null = null;
    onerror: (() => void) | null = null;
    constructor(_stream: MediaStream, options: { mimeType: string }) {
      this.mimeType = options.mimeType;
    }
    start() {
      this.state = 'recording';
    }
    stop() {
      this.state = 'inactive';
      this.ondataavailable?.({ data: chunk });
      this.onstop?.();
    }
  };
}

/** An audio graph whose processor is fed by the test. */
function fakeAudioContext() {
  const graph: { process: ((event: unknown) => void) | null; closed: boolean } = { process: null, closed: false };
  const node = () => ({ connect: vi.fn(), disconnect: vi.fn() });
  class Context {
    state = 'running';
    sampleRate = 22050;
    destination = {};
    createMediaStreamSource = () => node();
    createGain = () => ({ ...node(), gain: { value: 1 } });
    createScriptProcessor = () => {
      const processor = { ...node(), onaudioprocess: null as ((event: unknown) => void) | null };
      queueMicrotask(() => (graph.process = (event) => processor.onaudioprocess?.(event)));
      return processor;
    };
    resume = async () => undefined;
    close = async () => void (graph.closed = true);
  }
  const feed = (values: number[]) => graph.process?.({ inputBuffer: { sampleRate: 16000, getChannelData: () => new Float32Array(values) } });
  return { Context, graph, feed };
}

function recorderKit(overrides: Partial<VoiceRecorderEnvironment> = {}) {
  let now = 1_000;
  const { stream, track } = fakeStream();
  const getUserMedia = vi.fn(async () => stream);
  const env: VoiceRecorderEnvironment = {
    mediaDevices: () => ({ getUserMedia }),
    MediaRecorder: () => fakeMediaRecorder(['audio/mp4']) as never,
    AudioContext: () => undefined,
    microphoneId: () => '',
    createObjectUrl: () => 'blob:voice',
    now: () => now,
    ...overrides,
  };
  const ticks: number[] = [];
  const recorder = createVoiceRecorder(env, { onTick: (tick) => ticks.push(tick.durationSeconds) });
  return { recorder, track, getUserMedia, ticks, advance: (ms: number) => (now += ms) };
}

describe('voice recorder', () => {
  it.each([
    [300, 1],
    [1001, 2],
  ])('a %d ms recording reports %d seconds', async (ms, seconds) => {
    const { recorder, advance, track } = recorderKit();
    await recorder.start();
    advance(ms);
    const clip = await recorder.stop();
    expect(clip).toMatchObject({ durationMs: ms, durationSeconds: seconds, extension: 'm4a', mimeType: 'audio/mp4', localAudioUrl: 'blob:voice' });
    expect(clip.fileName).toMatch(/^voice-\d+\.m4a$/);
    expect(clip.sdkPayloadFile).toMatchObject({ duration: ms, uri: 'blob:voice', tempFilePath: 'blob:voice', fileName: clip.fileName });
    expect(track.stopped).toBe(true);
    expect(recorder.isRecording()).toBe(false);
  });

  it('a web view that records only MPEG gives an .mp3 file', async () => {
    const { recorder, advance } = recorderKit({ MediaRecorder: () => fakeMediaRecorder(['audio/mpeg']) as never });
    await recorder.start();
    advance(500);
    expect((await recorder.stop()).fileName).toMatch(/\.mp3$/);
  });

  it('without a recorder type it captures samples into a mono WAV', async () => {
    const audio = fakeAudioContext();
    const { recorder, advance, track } = recorderKit({ MediaRecorder: () => undefined, AudioContext: () => audio.Context as never });
    await recorder.start();
    await Promise.resolve();
    audio.feed([0.1, 0.2]);
    audio.feed([-0.1]);
    advance(800);
    const clip = await recorder.stop();
    expect(clip).toMatchObject({ mimeType: 'audio/wav', extension: 'wav', durationSeconds: 1 });
    const view = await bytesOf(clip.file);
    expect(view.getUint32(40, true)).toBe(6);
    expect(view.getUint32(24, true)).toBe(16000);
    expect(audio.graph.closed).toBe(true);
    expect(track.stopped).toBe(true);
  });

  it('an empty sample capture fails and releases the microphone', async () => {
    const audio = fakeAudioContext();
    const { recorder, track } = recorderKit({ MediaRecorder: () => undefined, AudioContext: () => audio.Context as never });
    await recorder.start();
    await expect(recorder.stop()).rejects.toThrow('录音内容为空，请重试');
    expect(track.stopped).toBe(true);
  });

  it('refuses where nothing can record', async () => {
    await expect(recorderKit({ mediaDevices: () => undefined }).recorder.start()).rejects.toThrow('当前环境不支持录音');
    const { recorder, track } = recorderKit({ MediaRecorder: () => undefined });
    await expect(recorder.start()).rejects.toThrow('当前环境无法生成可跨端播放的语音格式');
    expect(track.stopped).toBe(true);
    expect(recorder.isRecording()).toBe(false);
  });

  it('a second start keeps the first recording; a second stop fails', async () => {
    const { recorder, getUserMedia, advance } = recorderKit();
    await recorder.start();
    await recorder.start();
    expect(getUserMedia).toHaveBeenCalledOnce();
    advance(1500);
    expect((await recorder.stop()).durationMs).toBe(1500);
    await expect(recorder.stop()).rejects.toThrow('当前没有正在进行的录音');
  });

  it('asks for the chosen microphone exactly, else for any', async () => {
    const chosen = recorderKit({ microphoneId: () => 'mic-2' });
    await chosen.recorder.start();
    expect(chosen.getUserMedia).toHaveBeenCalledWith({ audio: { deviceId: { exact: 'mic-2' } } });
    const any = recorderKit();
    await any.recorder.start();
    expect(any.getUserMedia).toHaveBeenCalledWith({ audio: true });
  });

  it('a cancel while the microphone is still being granted gives it back as soon as it opens', async () => {
    const { stream, track } = fakeStream();
    let grant!: (value: MediaStream) => void;
    const getUserMedia = vi.fn(() => new Promise<MediaStream>((resolve) => (grant = resolve)));
    const { recorder } = recorderKit({ mediaDevices: () => ({ getUserMedia }) });
    const starting = recorder.start();
    recorder.cancel();
    grant(stream);
    await expect(starting).rejects.toThrow(RECORDING_CANCELLED);
    expect(track.stopped).toBe(true);
    expect(recorder.isRecording()).toBe(false);
  });

  it('cancel drops the recording and releases the microphone', async () => {
    const { recorder, track } = recorderKit();
    await recorder.start();
    recorder.cancel();
    expect(track.stopped).toBe(true);
    expect(recorder.isRecording()).toBe(false);
  });
});
