import { computed, watch } from 'vue';
import type { HomeCallSession } from '../state/homeNeighbours';
import type { CallUiState } from './callUiState';
import { useCallTimer } from './callTimer';
import { C2C_VOICE_BANNER_SIZE, clampBannerPosition, GROUP_VOICE_FLOAT_SIZE, type BannerPosition, type BannerSize } from './voiceBarGeometry';

export interface VoiceBarInputs {
  ui: Pick<CallUiState, 'c2cVoiceBannerShown' | 'c2cVoiceBannerPosition' | 'groupVoiceFloatShown' | 'groupVoiceFloatPosition'>;
  session(): HomeCallSession;
  viewport(): BannerSize;
}

/**
 * The small bars that stand in for a minimised audio call's overlay (the one-to-one banner with its
 * timer, the group float), each only while the session is still a call of its kind.
 */
export function useVoiceBars({ ui, session, viewport }: VoiceBarInputs) {
  const anyVideoOn = () => session().localCameraEnabled || session().participants.some((participant) => participant.videoEnabled);
  const isVisibleOneToOneAudio = () => session().visible && session().conversationType !== 'group' && session().callType === 'audio';
  const isVisibleGroupAudio = () => session().visible && session().conversationType === 'group' && session().callType === 'audio' && !anyVideoOn();

  function minimizeCall(): void {
    if (session().callType !== 'audio') return;
    if (session().conversationType !== 'group') {
      ui.c2cVoiceBannerPosition = clampBannerPosition(ui.c2cVoiceBannerPosition, C2C_VOICE_BANNER_SIZE, viewport());
      ui.c2cVoiceBannerShown = true;
      return;
    }
    if (anyVideoOn()) return;
    ui.groupVoiceFloatPosition = clampBannerPosition(ui.groupVoiceFloatPosition, GROUP_VOICE_FLOAT_SIZE, viewport());
    ui.groupVoiceFloatShown = true;
  }

  function moveBanner(kind: 'c2c' | 'group', position: BannerPosition): void {
    if (kind === 'c2c') ui.c2cVoiceBannerPosition = clampBannerPosition(position, C2C_VOICE_BANNER_SIZE, viewport());
    else ui.groupVoiceFloatPosition = clampBannerPosition(position, GROUP_VOICE_FLOAT_SIZE, viewport());
  }

  const c2cBannerVisible = computed(() => ui.c2cVoiceBannerShown && isVisibleOneToOneAudio());
  const groupFloatVisible = computed(() => ui.groupVoiceFloatShown && isVisibleGroupAudio());
  const timer = useCallTimer(() => isVisibleOneToOneAudio() && session().phase === 'connected');

  watch(isVisibleGroupAudio, (visible) => {
    if (!visible) ui.groupVoiceFloatShown = false;
  });
  watch(isVisibleOneToOneAudio, (visible) => {
    if (!visible) ui.c2cVoiceBannerShown = false;
  });

  return {
    minimizeCall,
    moveBanner,
    c2cBannerVisible,
    groupFloatVisible,
    callOverlayOpen: computed(() => session().visible && !c2cBannerVisible.value),
    groupOverlayOpen: computed(() => session().visible && !groupFloatVisible.value),
    timerText: timer.timerText,
    stopTimer: timer.stop,
  };
}
