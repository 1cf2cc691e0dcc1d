import { readonly, shallowRef } from 'vue';
import { dialog, fs, isDesktopShell } from '../../shell/bridge';
import { withSecretMasked } from '../../chat-service/pickers/text';
import { safeFileName } from './safeFileName';
import { trimmedThrownTextOr } from '../../shell/errorText';

export type FileDownloadStage = 'confirm' | 'downloading' | 'success' | 'error';

export interface FileDownloadState {
  visible: true;
  runtime: 'desktop' | 'web';
  stage: FileDownloadStage;
  url: string;
  fileName: string;
  fileSize: number;
  savePath: string;
  progress: number;
  loadedBytes: number;
  totalBytes: number;
  errorMessage: string;
}

export interface FileDownloadRequest {
  url: string;
  fileName: string;
  fileSize?: number;
}

const MISSING_ADDRESS = '当前文件下载链接不可用';
export const SUCCESS_CLOSE_DELAY_MS = 2200;

// One download popover for the whole page.
const state = shallowRef<FileDownloadState | null>(null);
// The download whose save dialog is open, so a second press opens no second dialog.
let choosing: FileDownloadState | null = null;

function update(download: FileDownloadState, change: Partial<FileDownloadState>): FileDownloadState {
  const next = { ...download, ...change };
  if (state.value === download) state.value = next;
  return next;
}

function requestFileDownload(request: FileDownloadRequest): void {
  const url = (request.url ?? '').trim();
  const fileSize = Math.max(0, Number(request.fileSize) || 0);
  state.value = {
    visible: true,
    runtime: isDesktopShell() ? 'desktop' : 'web',
    stage: url === '' ? 'error' : 'confirm',
    url,
    fileName: safeFileName(request.fileName ?? ''),
    fileSize,
    savePath: '',
    progress: 0,
    loadedBytes: 0,
    totalBytes: fileSize,
    errorMessage: url === '' ? MISSING_ADDRESS : '',
  };
}

function closeFileDownload(): void {
  state.value = null;
}

async function readBody(response: Response, onChunk: (loaded: number) => void): Promise<Uint8Array> {
  if (!response.body) return new Uint8Array(await response.arrayBuffer());
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let loaded = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (!value || value.length === 0) continue;
    chunks.push(value);
    loaded += value.length;
    onChunk(loaded);
  }
  const bytes = new Uint8Array(loaded);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.length;
  }
  return bytes;
}

function saveInBrowser(bytes: Uint8Array, fileName: string): void {
  const address = URL.createObjectURL(new Blob([bytes as BlobPart]));
  const link = document.createElement('a');
  link.href = address;
  link.download = fileName;
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(address), 1000);
}

/**
 * What a failed download tells the page's console, which the desktop program copies into its log:
 * the file's address (often signed) and the user's folders stay out, their lengths stand in.
 */
function failureReport(phase: string, download: FileDownloadState, pickedPath: string, error: unknown) {
  const text = trimmedThrownTextOr(error, '');
  return {
    phase,
    runtime: download.runtime,
    urlLength: download.url.length,
    savePathLength: pickedPath.length,
    error: withSecretMasked(withSecretMasked(text, download.url, '<address>'), pickedPath, '<save path>'),
  };
}

async function chooseSavePathAndDownload(): Promise<void> {
  let download = state.value;
  if (!download || download.stage === 'downloading' || choosing === download) return;
  if (download.url === '') {
    update(download, { stage: 'error', errorMessage: MISSING_ADDRESS });
    return;
  }
  let phase: 'choose' | 'download' | 'write' = 'choose';
  // The path the user picked in this run is the only place the bytes may go.
  let pickedPath = download.fileName;
  try {
    if (download.runtime === 'desktop') {
      choosing = download;
      const chosen = await dialog.save({ title: '选择保存位置', defaultPath: download.fileName }).finally(() => {
        if (choosing === download) choosing = null;
      });
      if (typeof chosen !== 'string' || chosen.trim() === '') return;
      pickedPath = chosen;
    }
    phase = 'download';
    download = update(download, {
      savePath: pickedPath,
      stage: 'downloading',
      progress: 0,
      loadedBytes: 0,
      totalBytes: download.fileSize,
      errorMessage: '',
    });
    const response = await fetch(download.url);
    if (!response.ok) throw new Error(`下载失败 (${response.status})`);
    const length = Number(response.headers.get('content-length'));
    if (Number.isInteger(length) && length > 0) download = update(download, { totalBytes: length });
    const expected = download.totalBytes || download.fileSize;
    const bytes = await readBody(response, (loaded) => {
      const progress = expected > 0 ? Math.min(99, Math.max(1, Math.round((loaded / expected) * 100))) : download!.progress;
      download = update(download!, { loadedBytes: loaded, progress });
    });
    download = update(download, { loadedBytes: bytes.length, totalBytes: download.totalBytes || bytes.length, progress: 100 });
    phase = 'write';
    if (download.runtime === 'desktop') {
      await fs.writeFile(pickedPath, bytes);
    } else {
      saveInBrowser(bytes, download.fileName);
    }
    const finished = update(download, { stage: 'success' });
    setTimeout(() => {
      if (state.value === finished) state.value = null;
    }, SUCCESS_CLOSE_DELAY_MS);
  } catch (error) {
    console.warn('[file-download] failed', failureReport(phase, download, pickedPath, error));
    if (state.value !== download) return;
    const message = trimmedThrownTextOr(error, '下载失败，请稍后再试');
    update(download, { stage: 'error', errorMessage: phase === 'write' ? `保存失败：${message}` : message });
  }
}

export function useFileDownload() {
  return { fileDownload: readonly(state), requestFileDownload, chooseSavePathAndDownload, closeFileDownload };
}
