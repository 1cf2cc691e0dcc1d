import { readonly, ref, shallowRef } from 'vue';
import { isSafeImageUrl } from '../../shell/widgets/safeImageUrl';

export interface MediaPreviewState {
  kind: 'image' | 'video';
  src: string;
  poster: string;
  title: string;
}

// One preview and one playing voice clip for the whole page.
const preview = shallowRef<MediaPreviewState | null>(null);
const activeAudioMessageId = ref('');
let currentAudio: HTMLAudioElement | null = null;

// What a preview shows, and "另存为" saves, comes from peers and the backend: the pictures' own
// schemes, besides the page's own blob: addresses of files being sent; videos from the web only.
const isPageBlob = (address: string) => address.toLowerCase().startsWith('blob:');
const isPreviewablePicture = (address: string) => isSafeImageUrl(address) || isPageBlob(address);
const isPreviewableVideo = (address: string) => /^https?:\/\//i.test(address) || isPageBlob(address);

function openImagePreview(request: { src: string; title?: string }): void {
  const src = request.src.trim();
  if (!isPreviewablePicture(src)) return;
  preview.value = { kind: 'image', src, poster: src, title: (request.title ?? '').trim() };
}

function openVideoPreview(request: { src: string; poster?: string; title?: string }): void {
  const src = request.src.trim();
  if (!isPreviewableVideo(src)) return;
  const poster = (request.poster ?? '').trim();
  preview.value = { kind: 'video', src, poster: isPreviewablePicture(poster) ? poster : '', title: (request.title ?? '').trim() };
}

function closeMediaPreview(): void {
  preview.value = null;
}

function stopAudioPlayback(): void {
  if (currentAudio) {
    currentAudio.pause();
    currentAudio.currentTime = 0;
  }
  currentAudio = null;
  activeAudioMessageId.value = '';
}

function toggleAudioPlayback(request: { messageId: string; src: string }): void {
  const messageId = request.messageId.trim();
  const src = request.src.trim();
  if (messageId === '' || src === '') return;
  if (messageId === activeAudioMessageId.value) {
    stopAudioPlayback();
    return;
  }
  stopAudioPlayback();
  const audio = new Audio();
  audio.preload = 'metadata';
  audio.src = src;
  currentAudio = audio;
  activeAudioMessageId.value = messageId;
  const forget = () => {
    if (currentAudio !== audio) return;
    currentAudio = null;
    activeAudioMessageId.value = '';
  };
  audio.addEventListener('ended', forget);
  audio.addEventListener('error', forget);
  void Promise.resolve()
    .then(() => audio.play())
    .catch(forget);
}

function isAudioPlaying(messageId: string): boolean {
  return activeAudioMessageId.value !== '' && messageId.trim() === activeAudioMessageId.value;
}

export function useMediaPreview() {
  return {
    mediaPreview: readonly(preview),
    activeAudioMessageId: readonly(activeAudioMessageId),
    openImagePreview,
    openVideoPreview,
    closeMediaPreview,
    toggleAudioPlayback,
    stopAudioPlayback,
    isAudioPlaying,
  };
}
