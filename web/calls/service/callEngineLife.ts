import type { CallContext, CallEngine } from './callContext';
import { errorDetail, runtimeSnapshot, webRtcSnapshot } from './callMarkers';
import { clearViews, refreshLocalCameraAvailability, refreshLocalMicrophoneAvailability } from '../media/callMedia';
import { clearActiveOutboundCall } from './callPush';
import { defaultCallSession, type CallSelfInfo } from './callSession';

export const ENGINE_READY_TIMEOUT_MS = 15_000;
const ENGINE_LOG_LEVEL = 1;
/** What a use of the engine meets when the session that asked for it was torn down meanwhile. */
const ENGINE_RELEASED_MESSAGE = '音视频引擎已释放';

/** Resolves once the engine module reported "ready"; one wait is shared by every caller. */
export function waitForWasmReady(ctx: CallContext): Promise<void> {
  const { state } = ctx;
  if (state.isEngineReady) return Promise.resolve();
  if (state.wasmReadyPromise) return state.wasmReadyPromise;
  const module = state.module;
  ctx.marker('CALL_ENGINE_READY_WAIT_START');
  const wait = new Promise<void>((resolve, reject) => {
    let settled = false;
    const timer = setTimeout(() => {
      if (settled) return;
      settled = true;
      state.wasmReadyPromise = null;
      ctx.marker('CALL_ENGINE_READY_WAIT_TIMEOUT');
      reject(new Error('音视频引擎初始化超时'));
    }, ENGINE_READY_TIMEOUT_MS);
    module?.TUICallEngine.once('ready', () => {
      if (settled) {
        state.isEngineReady = true;
        return;
      }
      settled = true;
      clearTimeout(timer);
      state.isEngineReady = true;
      ctx.marker('CALL_ENGINE_READY_EVENT');
      resolve();
    });
  });
  state.wasmReadyPromise = wait;
  return wait;
}

export interface EngineLife {
  /** Moves on with every destroy: what a session began answers into it only while this stays. */
  generation(): number;
  ensureEngine(): Promise<CallEngine>;
  syncLogin(selfInfo?: CallSelfInfo): Promise<void>;
  destroy(): Promise<void>;
  resetSession(): void;
}

export function createEngineLife(ctx: CallContext, binding: { bind(engine: CallEngine): void; unbind(engine: CallEngine): void }): EngineLife {
  const { state, deps } = ctx;

  // Uses that meet at start (the login at mount, a device check) share one creation of the engine.
  let ensuring: Promise<CallEngine> | null = null;
  // Moves on with every destroy: work begun before it never binds, signs in or hands on an engine of the next session.
  let life = 0;

  function stillLiving(asked: number): void {
    if (asked !== life) throw new Error(ENGINE_RELEASED_MESSAGE);
  }

  function ensureEngine(): Promise<CallEngine> {
    if (ensuring) return ensuring;
    const run = ensureEngineOnce(life);
    const forget = () => {
      if (ensuring === run) ensuring = null;
    };
    ensuring = run;
    run.then(forget, forget);
    return run;
  }

  async function ensureEngineOnce(asked: number): Promise<CallEngine> {
    if (state.engine && !state.isEngineReady) {
      ctx.marker('ENSURE_ENGINE_WAIT_EXISTING_READY');
      await waitForWasmReady(ctx);
      stillLiving(asked);
    }
    if (!state.engine) {
      deps.ensureWasmModuleMemory();
      const tim = deps.chatInstance();
      ctx.marker('ENSURE_ENGINE_CREATE_START', { runtimeConfigAppId: deps.appId(), hasTim: Boolean(tim), runtime: runtimeSnapshot(), webrtc: webRtcSnapshot() });
      if (!(deps.appId() > 0)) await deps.initRuntimeConfig();
      const appId = Number(deps.appId());
      if (!(appId > 0)) throw new Error('音视频能力未配置 SDKAppID');
      state.module ??= await deps.loadEngineModule();
      stillLiving(asked);
      const ready = waitForWasmReady(ctx);
      const engine = state.module.TUICallEngine.createInstance({ SDKAppID: appId, tim: tim ?? undefined });
      state.engine = engine;
      engine.setLogLevel?.(ENGINE_LOG_LEVEL);
      await ready;
      stillLiving(asked);
      ctx.marker('ENSURE_ENGINE_CREATE_DONE', { sdkAppId: appId, hasTim: Boolean(tim) });
    }
    const engine = state.engine;
    if (!state.listenersBound) {
      binding.bind(engine);
      state.listenersBound = true;
      ctx.marker('CALL_MARKER_READY', { loggedInUserId: state.loggedInUserId });
    }
    await refreshLocalMicrophoneAvailability(ctx);
    await refreshLocalCameraAvailability(ctx);
    stillLiving(asked);
    return engine;
  }

  async function syncLogin(selfInfo: CallSelfInfo = {}): Promise<void> {
    ctx.marker('SYNC_LOGIN_START', { hasEngine: Boolean(state.engine), isEngineReady: state.isEngineReady, hasTim: Boolean(deps.chatInstance()), runtimeConfigAppId: deps.appId(), webrtc: webRtcSnapshot() });
    const asked = life;
    await ensureEngine();
    stillLiving(asked);
    const userID = (deps.storage.get('im_user_id') ?? '').trim();
    const userSig = (deps.storage.get('user_sig') ?? '').trim();
    if (userID === '' || userSig === '') {
      ctx.marker('SYNC_LOGIN_SKIPPED_NO_CREDENTIALS', { hasUserId: userID !== '', hasUserSig: userSig !== '' });
      return;
    }
    if (state.loggedInUserId !== userID) {
      try {
        await ctx.invoke('login', { userID, userSig });
      } catch (error) {
        ctx.marker('SYNC_LOGIN_ENGINE_LOGIN_FAILED', { userID, error: String((error as { message?: unknown })?.message ?? error), errorDetail: errorDetail(error) });
        throw error;
      }
      stillLiving(asked);
      state.loggedInUserId = userID;
      ctx.marker('SYNC_LOGIN_ENGINE_LOGIN_SUCCEEDED');
    }
    const nickName = (selfInfo.nickName ?? '').trim();
    const avatar = (selfInfo.avatar ?? '').trim();
    state.lastSelfInfo = { nickName, avatar };
    const signature = `${nickName}\n${avatar}`;
    if ((nickName !== '' || avatar !== '') && signature !== state.lastSelfInfoSignature) {
      await Promise.resolve(ctx.invoke('setSelfInfo', { nickName, avatar })).catch(() => undefined);
      state.lastSelfInfoSignature = signature;
    }
    ctx.marker('SYNC_LOGIN_DONE', { userID, hasNickName: nickName !== '', hasAvatar: avatar !== '' });
  }

  function resetSession(): void {
    ctx.marker('RESET_SESSION_CALLED');
    deps.tones().stopCallRingtone();
    clearViews(ctx);
    state.hasEnteredRoom = false;
    state.outgoingEngineCallId = '';
    ctx.replace(defaultCallSession());
  }

  function destroy(): Promise<void> {
    if (state.destroyPromise) return state.destroyPromise;
    life += 1;
    ensuring = null;
    const run = (async () => {
      const engine = state.engine;
      if (engine && state.listenersBound) binding.unbind(engine);
      state.listenersBound = false;
      state.loggedInUserId = '';
      state.lastSelfInfoSignature = '';
      state.lastSelfInfo = {};
      state.lastAppliedMicrophoneDeviceId = '';
      state.lastAppliedCameraDeviceId = '';
      state.engineCallId = '';
      clearActiveOutboundCall(ctx);
      resetSession();
      state.engine = null;
      state.isEngineReady = false;
      state.wasmReadyPromise = null;
      if (engine) {
        const destroyInstance = engine['destroyInstance'] as (() => unknown) | undefined;
        await Promise.resolve()
          .then(() => destroyInstance?.call(engine))
          .catch(() => undefined);
      }
    })();
    state.destroyPromise = run;
    void run.finally(() => {
      state.destroyPromise = null;
    });
    return run;
  }

  return { generation: () => life, ensureEngine, syncLogin, destroy, resetSession };
}
