import type { CallContext } from '../service/callContext';
import { openMicrophone, startLocalCameraIfPossible } from '../media/callMedia';
import type { CallMediaType } from '../service/callSession';

export const BUSY_TEXT = '当前已有通话进行中';

/** Thrown inside a guarded sequence when the session no longer holds the call it started. */
export class CallSuperseded extends Error {}

export function engineType(mediaType: CallMediaType): number {
  return mediaType === 'video' ? 2 : 1;
}

export function kindText(mediaType: CallMediaType): string {
  return mediaType === 'video' ? '视频' : '语音';
}

/** The checks every call operation makes: that the session still holds its call, and that the devices it needs are there. */
export function createCallGuards(ctx: CallContext) {
  const { state } = ctx;

  function holds(callId: string): boolean {
    return ctx.session.visible && ctx.session.callId === callId;
  }

  /** Stops a sequence whose call was ended meanwhile, closing what it opened for it. */
  async function ensureStillHolds(callId: string): Promise<void> {
    if (holds(callId)) return;
    if (state.engine) {
      await Promise.resolve(ctx.invoke('closeMicrophone')).catch(() => undefined);
      await Promise.resolve(ctx.invoke('closeCamera')).catch(() => undefined);
    }
    throw new CallSuperseded();
  }

  function requireDevices(mediaType: CallMediaType, micText: string, cameraText: string): void {
    if (!ctx.session.localMicAvailable) throw new Error(micText);
    if (mediaType === 'video' && !ctx.session.localCameraAvailable) throw new Error(cameraText);
  }

  async function startMedia(mediaType: CallMediaType, callId: string): Promise<void> {
    await openMicrophone(ctx);
    await ensureStillHolds(callId);
    if (mediaType === 'video') {
      await startLocalCameraIfPossible(ctx, { force: true });
      await ensureStillHolds(callId);
    }
  }

  return { holds, ensureStillHolds, requireDevices, startMedia };
}

export type CallGuards = ReturnType<typeof createCallGuards>;
