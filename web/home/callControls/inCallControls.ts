import type { VideoRenderTargets } from '../../calls/media/callMedia';
import type { HomeContext } from '../state/homeContext';
import type { HomeCalls } from '../state/homeNeighbours';
import { thrownTextOr } from '../../shell/errorText';

export interface InCallControlInputs {
  calls: Pick<HomeCalls, 'toggleMicrophone' | 'toggleCamera' | 'syncVideoRenderTargets'>;
  toast: Pick<HomeContext['toast'], 'error'>;
}

/** The running call's own buttons (microphone, camera) and the video views the overlays hand over. */
export function createInCallControls({ calls, toast }: InCallControlInputs) {
  async function toggleCallMicrophone(): Promise<void> {
    try {
      await calls.toggleMicrophone();
    } catch (error) {
      toast.error(thrownTextOr(error, '切换麦克风失败'));
    }
  }

  async function toggleCallCamera(): Promise<void> {
    try {
      await calls.toggleCamera();
    } catch (error) {
      toast.error(thrownTextOr(error, '切换摄像头失败'));
    }
  }

  function bindCallRenderTargets(payload: VideoRenderTargets): void {
    const targets: VideoRenderTargets =
      payload.kind === 'group'
        ? {
            kind: 'group',
            localViewId: payload.localViewId,
            remoteViewId: payload.remoteViewId,
            stageUserId: (payload.stageUserId ?? '').trim(),
            thumbnailViewIds: Array.isArray(payload.thumbnailViewIds) ? payload.thumbnailViewIds : [],
            forceRefresh: payload.forceRefresh === true,
          }
        : { localViewId: payload.localViewId, remoteViewId: payload.remoteViewId, forceRefresh: payload.forceRefresh };
    void calls.syncVideoRenderTargets(targets).catch(() => undefined);
  }

  return { toggleCallMicrophone, toggleCallCamera, bindCallRenderTargets };
}
