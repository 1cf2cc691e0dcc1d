import { readonly, type DeepReadonly, type ShallowRef } from 'vue';
import { CallContext, type CallServiceDeps } from './callContext';
import { createEngineLife } from './callEngineLife';
import { createEventHandlers } from '../events/callEvents';
import { runtimeSnapshot, webRtcSnapshot } from './callMarkers';
import * as media from '../media/callMedia';
import { createCallOperations } from '../operations/callOperations';
import type { CallSession } from './callSession';
import { chatReportingSends } from './engineChatSends';

export { MAX_GROUP_CALL_REMOTE_PARTICIPANTS, MAX_GROUP_CALL_TOTAL_PARTICIPANTS } from './callSession';

/** The main window's one object for calls: the engine's life, the shown session and the user's actions. */
export function createCallService(deps: CallServiceDeps) {
  // The engine gets the chat instance through a view that tells the call records it sends.
  const recordListeners = new Set<(message: Record<string, unknown>) => void>();
  const engineChats = new WeakMap<object, object>();
  const engineChatOf = (chat: unknown): unknown => {
    if (typeof chat !== 'object' || chat === null) return chat;
    let view = engineChats.get(chat);
    if (!view) {
      view = chatReportingSends(chat, (message) => {
        for (const listener of [...recordListeners]) listener(message);
      });
      engineChats.set(chat, view);
    }
    return view;
  };
  const ctx = new CallContext({ ...deps, chatInstance: () => engineChatOf(deps.chatInstance()) });
  let handlers: ReturnType<typeof createEventHandlers> | null = null;
  const life = createEngineLife(ctx, {
    bind: (engine) => handlers?.bind(engine),
    unbind: (engine) => handlers?.unbind(engine),
  });
  handlers = createEventHandlers(ctx, life);
  const operations = createCallOperations(ctx, life);
  const ensure = () => life.ensureEngine();
  const sessionView = readonly(ctx.sessionRef) as DeepReadonly<ShallowRef<CallSession>>;
  // Overlays report their elements on every redraw; one binding run at a time keeps the camera
  // from being closed by an older run after a newer one opened it.
  let renderRuns: Promise<unknown> = Promise.resolve();
  function syncVideoRenderTargets(targets: media.VideoRenderTargets): Promise<void> {
    const run = renderRuns.catch(() => undefined).then(() => media.syncVideoRenderTargets(ctx, targets));
    renderRuns = run;
    return run;
  }
  ctx.marker('CALL_SERVICE_CONSTRUCTED', { runtime: runtimeSnapshot(), webrtc: webRtcSnapshot() });

  return {
    get session(): DeepReadonly<ShallowRef<CallSession>> {
      return sessionView;
    },
    syncLogin: life.syncLogin,
    destroy: life.destroy,
    handleIncomingGroupCancelSignal: (message: unknown) => handlers?.handleIncomingGroupCancelSignal(message) ?? false,
    /** Tells `listener` each call record the engine sends, as the chat SDK answered it; answers the unsubscribe. */
    onOwnRecordSent(listener: (message: Record<string, unknown>) => void): () => void {
      recordListeners.add(listener);
      return () => recordListeners.delete(listener);
    },
    startC2CCall: operations.startC2CCall,
    startGroupCall: operations.startGroupCall,
    inviteUsersToCurrentGroupCall: operations.inviteUsersToCurrentGroupCall,
    acceptIncomingCall: operations.acceptIncomingCall,
    joinExistingGroupCall: operations.joinExistingGroupCall,
    rejectIncomingCall: operations.rejectIncomingCall,
    hangupCurrentCall: operations.hangupCurrentCall,
    toggleMicrophone: () => media.toggleMicrophone(ctx),
    toggleCamera: () => media.toggleCamera(ctx),
    syncVideoRenderTargets,
    async hasAvailableLocalDevice(kind: string): Promise<boolean> {
      await ensure();
      return kind === 'microphone' ? media.refreshLocalMicrophoneAvailability(ctx) : media.refreshLocalCameraAvailability(ctx);
    },
    listAvailableDeviceCatalog: () => media.listAvailableDeviceCatalog(ctx, ensure),
    syncPreferredDevices: (options: { ensureEngine?: boolean } = {}) => media.syncPreferredDevices(ctx, ensure, options),
  };
}

export type CallService = ReturnType<typeof createCallService>;
