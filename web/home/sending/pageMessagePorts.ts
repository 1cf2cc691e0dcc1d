import { pickFile, pickImage, pickVideo, prepareFileAsset, prepareImageAsset, prepareVideoAsset } from '../../chat-service';
import { writeClipboardText } from '../../settings/about/aboutServices';
import { ensurePermission, requestDevicePermission } from '../../settings/notifications/permissions';
import { readRecordingDeviceCatalog, readRecordingDevicePreferences, resolveRecordingMicrophoneId } from '../../settings/notifications/recordingDevices';
import { FavoritesApi } from '../../moments/favorites/favoritesApi';
import type { MessageAreaPorts } from './useMessageAreas';
import { createVoiceRecorder, type VoiceRecorderEnvironment } from '../voice/voiceRecorder';

type PageWindow = typeof globalThis & { MediaRecorder?: unknown; AudioContext?: unknown; webkitAudioContext?: unknown };

function pageRecorderEnvironment(): VoiceRecorderEnvironment {
  const page = globalThis as PageWindow;
  return {
    mediaDevices: () => (typeof navigator === 'undefined' ? undefined : navigator.mediaDevices),
    MediaRecorder: () => page.MediaRecorder as ReturnType<VoiceRecorderEnvironment['MediaRecorder']>,
    AudioContext: () => (page.AudioContext ?? page.webkitAudioContext) as ReturnType<VoiceRecorderEnvironment['AudioContext']>,
    microphoneId: () => resolveRecordingMicrophoneId(readRecordingDevicePreferences().microphoneId, readRecordingDeviceCatalog()),
    createObjectUrl: (blob) => URL.createObjectURL(blob),
    now: () => Date.now(),
  };
}

/** The page's pickers, permissions, recorder, clipboard and favourites for the main window's message areas. */
export function createPageMessagePorts(): MessageAreaPorts {
  return {
    pickers: {
      pickImage: () => pickImage(),
      prepareImageAsset: (picked) => prepareImageAsset(picked),
      pickFile: () => pickFile(),
      prepareFileAsset: (picked) => prepareFileAsset(picked),
      pickVideo: () => pickVideo(),
      prepareVideoAsset: (picked) => prepareVideoAsset(picked),
      ensureLocationPermission: () => ensurePermission('location'),
      createObjectUrl: (file) => URL.createObjectURL(file),
      now: () => Date.now(),
      random: () => Math.random(),
      delay: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    },
    voice: {
      createRecorder: (options) => createVoiceRecorder(pageRecorderEnvironment(), options),
      requestMicrophone: () => requestDevicePermission('microphone'),
      revokeObjectUrl: (url) => URL.revokeObjectURL(url),
    },
    menu: {
      writeClipboard: (text) => writeClipboardText(text),
      addFavorite: (payload) => FavoritesApi.add(payload),
      logImageFavorite: (detail) => {
        console.groupCollapsed('[favorite-image-debug]');
        console.log(detail);
        console.groupEnd();
      },
    },
  };
}
