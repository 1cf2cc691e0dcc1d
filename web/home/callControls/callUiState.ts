import { reactive } from 'vue';
import type { BannerPosition } from './voiceBarGeometry';

export type CallMedia = 'audio' | 'video';

export const mediaText = (media: CallMedia) => (media === 'video' ? '视频' : '语音');

/** What the main window shows of calls besides the session: busy buttons, the pickers, the voice bars. */
export interface CallUiState {
  /** The media of a call being started, one-to-one or group. */
  callLoadingKind: CallMedia | null;
  groupCallPickerOpen: boolean;
  groupCallPickerMedia: CallMedia;
  inviteLoading: boolean;
  /** Grows after each invitation that went through; the overlay closes its invite panel on a change. */
  inviteSuccessToken: number;
  acceptLoading: boolean;
  c2cVoiceBannerShown: boolean;
  c2cVoiceBannerPosition: BannerPosition;
  groupVoiceFloatShown: boolean;
  groupVoiceFloatPosition: BannerPosition;
}

export function createCallUiState(): CallUiState {
  return reactive({
    callLoadingKind: null,
    groupCallPickerOpen: false,
    groupCallPickerMedia: 'audio',
    inviteLoading: false,
    inviteSuccessToken: 0,
    acceptLoading: false,
    c2cVoiceBannerShown: false,
    c2cVoiceBannerPosition: { x: 24, y: 88 },
    groupVoiceFloatShown: false,
    groupVoiceFloatPosition: { x: 24, y: 88 },
  });
}

/** At sign-out nothing is being started, picked, invited or accepted any more. */
export function resetCallUiState(ui: CallUiState): void {
  ui.callLoadingKind = null;
  ui.groupCallPickerOpen = false;
  ui.inviteLoading = false;
  ui.acceptLoading = false;
}
