import type { FileAsset, ImageAsset, PickedFile, PickedVideo, VideoAsset } from './media-assets';
import type { NativeInvoke, PlatformKind, ShellPort } from '../sdk/shell-port';

/** Files of this size or more are refused; the check is "below", so exactly 100 MB fails. */
export const MAX_SENDABLE_FILE_BYTES = 100 * 1024 * 1024;
export const MEDIA_WAIT_MS = 12000;
export const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'webp', 'gif', 'bmp'];
export const VIDEO_EXTENSIONS = ['mp4', 'mov', 'm4v', 'webm', 'ogv', 'avi', 'mkv'];
const IMAGE_ACCEPT = '.png,.jpg,.jpeg,.webp,.gif,.bmp,.heic,.heif,image/*';
const VIDEO_ACCEPT = '.mp4,.mov,.m4v,.webm,.ogv,.avi,.mkv,video/*';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

/** The shell's dialog and file modules; the read is asked only for the very path the dialog answered. */
export interface NativeFilePort {
  openFile(filters: DialogFilter[]): Promise<unknown>;
  /** The size in bytes, asked before reading so a huge file is refused unread. */
  fileSize(path: string): Promise<number>;
  readFile(path: string): Promise<Uint8Array>;
}

export interface PickerEnvironment {
  platform(): PlatformKind;
  native: NativeFilePort;
  document(): Document;
  now(): number;
}

function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

export function shellFilePort(invoke: NativeInvoke): NativeFilePort {
  return {
    openFile: (filters) => invoke('plugin:dialog|open', { directory: false, multiple: false, filters }),
    async fileSize(path) {
      const stat = (await invoke('plugin:fs|stat', { path })) as { size?: unknown } | null;
      const size = Number(stat?.size);
      if (!Number.isFinite(size)) throw new Error('the file module answered no size');
      return size;
    },
    readFile: async (path) => bytesOf(await invoke('plugin:fs|read_file', { path })),
  };
}

function bytesOf(answer: unknown): Uint8Array {
  if (answer instanceof Uint8Array) return answer;
  if (typeof answer === 'string') return base64ToBytes(answer);
  if (Array.isArray(answer)) return Uint8Array.from(answer as number[]);
  throw new Error('the file module answered no bytes');
}

/** The pickers over the page's document and clock and the shell the service was handed. */
export function pickerEnvironment(shell: ShellPort): PickerEnvironment {
  return { platform: () => shell.platform(), native: shellFilePort(shell.invoke), document: () => document, now: () => Date.now() };
}

// ----- names and types -----

export function sanitizeFileName(name: string): string {
  return name.trim().replace(/[\\/:*?"<>|]/g, '_');
}

/** Lower-case text after the last dot; none when the dot is first or last. */
export function fileExtensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  if (dot <= 0 || dot === name.length - 1) return '';
  return name.slice(dot + 1).toLowerCase();
}

export function baseNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('\\'), path.lastIndexOf('/')) + 1).trim();
}

const FILE_TYPES: Record<string, string> = { txt: 'text/plain', pdf: 'application/pdf', json: 'application/json', zip: 'application/zip' };
const IMAGE_TYPES: [string, string][] = [
  ['.png', 'image/png'],
  ['.jpg', 'image/jpeg'],
  ['.jpeg', 'image/jpeg'],
  ['.webp', 'image/webp'],
  ['.gif', 'image/gif'],
  ['.bmp', 'image/bmp'],
  ['.heic', 'image/heic'],
  ['.heif', 'image/heif'],
];
const VIDEO_TYPES: [string, string][] = [
  ['.mp4', 'video/mp4'],
  ['.mov', 'video/quicktime'],
  ['.m4v', 'video/x-m4v'],
  ['.webm', 'video/webm'],
  ['.ogv', 'video/ogg'],
  ['.avi', 'video/x-msvideo'],
  ['.mkv', 'video/x-matroska'],
];

type MediaKind = 'file' | 'image' | 'video';

function typeFromName(kind: MediaKind, name: string): string {
  const lower = name.toLowerCase();
  if (kind === 'file') return FILE_TYPES[fileExtensionOf(name)] ?? 'application/octet-stream';
  const table = kind === 'image' ? IMAGE_TYPES : VIDEO_TYPES;
  return table.find(([ending]) => lower.endsWith(ending))?.[1] ?? (kind === 'image' ? 'image/png' : 'video/mp4');
}

function fallbackName(kind: MediaKind, env: PickerEnvironment): string {
  const time = env.now();
  return kind === 'file' ? `file-${time}` : kind === 'image' ? `image-${time}.png` : `video-${time}.mp4`;
}

function fileNameOf(kind: MediaKind, name: string, env: PickerEnvironment): string {
  return sanitizeFileName(name.trim() === '' ? fallbackName(kind, env) : name);
}

// ----- checks -----

export function assertSendableSize(bytes: number): void {
  if (Math.max(0, bytes) >= MAX_SENDABLE_FILE_BYTES) throw new Error('文件大小超出限制（100MB）');
}

export function assertSendableFile(file: Blob & { name?: string }): void {
  if (fileExtensionOf(sanitizeFileName(file.name ?? '')) === '') throw new Error('无法发送：文件缺少扩展名');
  assertSendableSize(file.size);
}

function isImageFile(file: File): boolean {
  return file.type.trim().toLowerCase().startsWith('image/') || IMAGE_EXTENSIONS.includes(fileExtensionOf(sanitizeFileName(file.name)));
}

function isVideoFile(file: File): boolean {
  return file.type.trim().toLowerCase().startsWith('video/') || VIDEO_EXTENSIONS.includes(fileExtensionOf(sanitizeFileName(file.name)));
}

// ----- picking -----

interface NativeChoice {
  path: string;
  name: string;
}

async function chooseNative(kind: MediaKind, env: PickerEnvironment, filters: DialogFilter[]): Promise<NativeChoice | null> {
  const answer = await env.native.openFile(filters);
  const first = Array.isArray(answer) ? answer[0] : answer;
  const path = typeof first === 'string' ? first : '';
  if (path.trim() === '') return null;
  return { path, name: fileNameOf(kind, baseNameOf(path), env) };
}

/** Reads a picked file whole, after its size passed: the bytes cross into the page in one answer. */
async function readNative(kind: MediaKind, choice: NativeChoice, env: PickerEnvironment): Promise<File> {
  assertSendableSize(await env.native.fileSize(choice.path));
  const bytes = await env.native.readFile(choice.path);
  return new File([bytes as BlobPart], choice.name, { type: typeFromName(kind, choice.name) });
}

/** A hidden input, clicked; answers its first file, or null when the chooser was dismissed. */
function chooseInBrowser(accept: string, env: PickerEnvironment): Promise<{ file: File | null; input: HTMLInputElement }> {
  const doc = env.document();
  const input = doc.createElement('input');
  input.type = 'file';
  input.accept = accept;
  input.multiple = false;
  input.style.display = 'none';
  doc.body.appendChild(input);
  return new Promise((resolve) => {
    input.addEventListener('change', () => resolve({ file: input.files?.[0] ?? null, input }), { once: true });
    input.addEventListener('cancel', () => resolve({ file: null, input }), { once: true });
    input.click();
  });
}

function nativeWay(env: PickerEnvironment): boolean {
  const platform = env.platform();
  return platform === 'windows' || platform === 'macos';
}

export async function pickFile(env: PickerEnvironment): Promise<PickedFile | null> {
  if (nativeWay(env)) {
    const choice = await chooseNative('file', env, []);
    if (!choice) return null;
    if (fileExtensionOf(choice.name) === '') throw new Error('无法发送：文件缺少扩展名');
    const file = await readNative('file', choice, env);
    assertSendableFile(file);
    return { file, sourcePath: choice.path, inputElement: null, dispose: () => undefined };
  }
  const { file, input } = await chooseInBrowser('*/*', env);
  if (!file) {
    input.remove();
    return null;
  }
  try {
    assertSendableFile(file);
  } catch (error) {
    input.remove();
    throw error;
  }
  return { file, sourcePath: '', inputElement: input, dispose: () => input.remove() };
}

export async function pickImage(env: PickerEnvironment): Promise<PickedFile | null> {
  let picked: PickedFile;
  if (nativeWay(env)) {
    const choice = await chooseNative('image', env, [{ name: 'Image', extensions: IMAGE_EXTENSIONS }]);
    if (!choice) return null;
    if (!IMAGE_EXTENSIONS.includes(fileExtensionOf(choice.name))) throw new Error('请选择图片文件');
    picked = { file: await readNative('image', choice, env), sourcePath: choice.path, inputElement: null, dispose: () => undefined };
  } else {
    const { file, input } = await chooseInBrowser(IMAGE_ACCEPT, env);
    if (!file) {
      input.remove();
      return null;
    }
    picked = { file, sourcePath: '', inputElement: input, dispose: () => input.remove() };
  }
  if (!isImageFile(picked.file)) {
    picked.dispose();
    throw new Error('请选择图片文件');
  }
  return picked;
}

export async function pickVideo(env: PickerEnvironment): Promise<PickedVideo | null> {
  if (nativeWay(env)) {
    const choice = await chooseNative('video', env, [{ name: 'Video', extensions: VIDEO_EXTENSIONS }]);
    if (!choice) return null;
    if (!VIDEO_EXTENSIONS.includes(fileExtensionOf(choice.name))) throw new Error('请选择视频文件');
    const file = await readNative('video', choice, env);
    if (!isVideoFile(file)) throw new Error('请选择视频文件');
    return { file, sourcePath: choice.path };
  }
  const { file, input } = await chooseInBrowser(VIDEO_ACCEPT, env);
  input.remove();
  if (!file) return null;
  if (!isVideoFile(file)) throw new Error('请选择视频文件');
  return { file, sourcePath: '' };
}

export async function pickVideoAsset(env: PickerEnvironment): Promise<VideoAsset | null> {
  const picked = await pickVideo(env);
  return picked ? prepareVideoAsset(picked, env) : null;
}

// ----- preparation -----

function typed(kind: MediaKind, file: File, env: PickerEnvironment): { file: File; fileName: string; mimeType: string; extension: string } {
  const fileName = fileNameOf(kind, file.name, env);
  const fallback = kind === 'file' ? 'application/octet-stream' : kind === 'image' ? 'image/png' : 'video/mp4';
  const mimeType = (file.type || typeFromName(kind, fileName)).trim() || fallback;
  const sameType = file.type === mimeType;
  return { file: sameType ? file : new File([file], fileName, { type: mimeType }), fileName, mimeType, extension: fileExtensionOf(fileName) };
}

export function prepareFileAsset(picked: Pick<PickedFile, 'file' | 'sourcePath'>, env: PickerEnvironment): FileAsset {
  return { ...typed('file', picked.file, env), fileSize: Math.max(0, picked.file.size), sourcePath: picked.sourcePath };
}

/** Waits for one event of the element; an error event or the time limit fails it. */
function waitFor(element: HTMLElement, event: string, timeoutMs: number): Promise<void> {
  return new Promise((resolve, reject) => {
    const done = (error: Error | null) => {
      element.removeEventListener(event, onEvent);
      element.removeEventListener('error', onError);
      clearTimeout(timer);
      if (error) reject(error);
      else resolve();
    };
    const onEvent = () => done(null);
    const onError = () => done(new Error(`wait ${event} failed`));
    const timer = setTimeout(() => done(new Error(`wait ${event} timeout`)), timeoutMs);
    element.addEventListener(event, onEvent);
    element.addEventListener('error', onError);
  });
}

/** A preparation that fails hands out no object address, so it gives its own back. */
function revokingOnFailure(url: string): (error: unknown) => never {
  return (error) => {
    URL.revokeObjectURL(url);
    throw error;
  };
}

function positive(value: number): number {
  return Number.isFinite(value) && value > 0 ? Math.round(value) : 0;
}

export async function prepareImageAsset(picked: Pick<PickedFile, 'file' | 'sourcePath'>, env: PickerEnvironment): Promise<ImageAsset> {
  const base = typed('image', picked.file, env);
  const localImageUrl = URL.createObjectURL(base.file);
  const image = env.document().createElement('img');
  image.decoding = 'async';
  try {
    const loaded = waitFor(image, 'load', MEDIA_WAIT_MS);
    image.src = localImageUrl;
    await loaded.catch(revokingOnFailure(localImageUrl));
    return {
      ...base,
      fileSize: Math.max(0, picked.file.size),
      sourcePath: picked.sourcePath,
      imageWidth: positive(image.naturalWidth),
      imageHeight: positive(image.naturalHeight),
      localImageUrl,
    };
  } finally {
    image.removeAttribute('src');
  }
}

function posterName(videoName: string): string {
  const dot = videoName.lastIndexOf('.');
  const stem = (dot > 0 ? videoName.slice(0, dot) : dot === 0 ? '' : videoName).trim();
  return `${sanitizeFileName(stem === '' ? 'video-poster' : stem)}.jpg`;
}

export async function prepareVideoAsset(picked: PickedVideo, env: PickerEnvironment): Promise<VideoAsset> {
  const base = typed('video', picked.file, env);
  const localVideoUrl = URL.createObjectURL(base.file);
  const doc = env.document();
  const video = doc.createElement('video');
  video.muted = true;
  video.preload = 'metadata';
  video.playsInline = true;
  video.style.display = 'none';
  doc.body.appendChild(video);
  try {
    const loaded = waitFor(video, 'loadedmetadata', MEDIA_WAIT_MS);
    video.src = localVideoUrl;
    await loaded.catch(revokingOnFailure(localVideoUrl));
    const duration = Number.isFinite(video.duration) && video.duration > 0 ? Math.max(1, Math.round(video.duration)) : 1;
    const width = positive(video.videoWidth);
    const height = positive(video.videoHeight);
    return {
      ...base,
      fileSize: Math.max(0, picked.file.size),
      sourcePath: picked.sourcePath,
      durationSeconds: duration,
      videoWidth: width,
      videoHeight: height,
      snapshotFile: new File([], posterName(base.fileName), { type: 'image/jpeg' }),
      snapshotUrl: '',
      snapshotWidth: width,
      snapshotHeight: height,
      localVideoUrl,
    };
  } finally {
    video.remove();
  }
}
