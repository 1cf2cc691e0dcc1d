import { assertSendableSize, baseNameOf, shellFilePort, type NativeFilePort } from '../../chat-service/sending/media-pickers';
import { invokeNative, type NativeInvoke } from '../../shell/native/invokeNative';
import { detectPlatform, type PlatformKind } from '../../shell/platform/platform';

const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'webp', 'gif', 'bmp', 'heic', 'heif'];
const TYPES_BY_ENDING: readonly [string, string][] = [
  ['.png', 'image/png'],
  ['.webp', 'image/webp'],
  ['.gif', 'image/gif'],
  ['.bmp', 'image/bmp'],
  ['.heic', 'image/heic'],
  ['.heif', 'image/heif'],
];

export interface MomentPickerEnvironment {
  platform(): PlatformKind;
  invoke: NativeInvoke;
  files: Pick<NativeFilePort, 'fileSize' | 'readFile'>;
  document(): Document;
  now(): number;
}

export function imageTypeOf(name: string): string {
  const lower = name.toLowerCase();
  return TYPES_BY_ENDING.find(([ending]) => lower.endsWith(ending))?.[1] ?? 'image/jpeg';
}

function chosenPaths(answer: unknown): string[] {
  const list = Array.isArray(answer) ? answer : answer === null || answer === undefined ? [] : [answer];
  return list.map((entry) => (typeof entry === 'string' ? entry : String((entry as { path?: unknown } | null)?.path ?? ''))).filter((path) => path.trim() !== '');
}

function chooseInBrowser(env: MomentPickerEnvironment): Promise<File[] | null> {
  const input = env.document().createElement('input');
  input.type = 'file';
  input.accept = 'image/*';
  input.multiple = true;
  input.style.display = 'none';
  env.document().body.appendChild(input);
  return new Promise((resolve) => {
    const finish = (files: File[] | null) => {
      input.remove();
      resolve(files);
    };
    input.addEventListener('change', () => finish(input.files && input.files.length > 0 ? Array.from(input.files) : null), { once: true });
    input.addEventListener('cancel', () => finish(null), { once: true });
    input.click();
  });
}

/** Several pictures: the shell's open dialog on the desktop, a file input in the browser. */
export async function pickMomentImages(env: MomentPickerEnvironment): Promise<File[] | null> {
  const platform = env.platform();
  if (platform !== 'windows' && platform !== 'macos') return chooseInBrowser(env);
  const answer = await env.invoke('plugin:dialog|open', { directory: false, multiple: true, filters: [{ name: 'Image', extensions: IMAGE_EXTENSIONS }] });
  const paths = chosenPaths(answer);
  if (paths.length === 0) return null;
  // Each picture crosses into the page whole: a choice holding one beyond the sending limit is
  // refused before anything is read.
  for (const path of paths) assertSendableSize(await env.files.fileSize(path));
  const files: File[] = [];
  for (const path of paths) {
    const name = baseNameOf(path) || `image-${env.now()}.jpg`;
    const bytes = await env.files.readFile(path);
    files.push(new File([bytes as BlobPart], name, { type: imageTypeOf(name) }));
  }
  return files;
}

export const pageMomentPickers: MomentPickerEnvironment = {
  platform: () => detectPlatform(),
  invoke: invokeNative,
  files: shellFilePort(invokeNative),
  document: () => document,
  now: () => Date.now(),
};

const COVER_QUALITY = 0.86;
/** How long each step of the poster capture may wait: a video the web view cannot decode never reports. */
export const COVER_STEP_TIMEOUT_MS = 5000;

function videoEvent(video: HTMLVideoElement, name: 'loadeddata' | 'seeked', start: () => unknown): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('读取视频封面超时')), COVER_STEP_TIMEOUT_MS);
    const settle = (outcome: () => void) => () => {
      clearTimeout(timer);
      outcome();
    };
    video.addEventListener(name, settle(resolve), { once: true });
    video.addEventListener('error', settle(() => reject(new Error('读取视频封面失败'))), { once: true });
    start();
  });
}

/** The first frame of a video as a JPEG file, or null when it cannot be drawn. */
export async function captureVideoCover(file: File, now: () => number = Date.now): Promise<File | null> {
  const url = URL.createObjectURL(file);
  const video = document.createElement('video');
  try {
    video.preload = 'metadata';
    video.muted = true;
    video.playsInline = true;
    await videoEvent(video, 'loadeddata', () => (video.src = url));
    // A video element outside the page may report its data before it holds a picture to draw
    // (the canvas then stays empty, a black poster); seeking to the start waits for that picture.
    await videoEvent(video, 'seeked', () => (video.currentTime = 0));
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, video.videoWidth);
    canvas.height = Math.max(1, video.videoHeight);
    const context = canvas.getContext('2d');
    if (!context) return null;
    context.drawImage(video, 0, 0, canvas.width, canvas.height);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', COVER_QUALITY));
    return blob ? new File([blob], `moments-cover-${now()}.jpg`, { type: 'image/jpeg' }) : null;
  } catch {
    return null;
  } finally {
    video.removeAttribute('src');
    video.load();
    URL.revokeObjectURL(url);
  }
}
