import { desktopShellEvents, type ShellEventBus, type ShellUnlisten } from './shellEvents';
import { checkImProfilePayload, type ImProfileUpdatePayload } from './imProfilePayload';

export const IM_PROFILE_UPDATE_REQUEST_EVENT = 'vk:im-profile-update-request';
export const IM_PROFILE_UPDATE_RESPONSE_EVENT = 'vk:im-profile-update-response';
export const IM_PROFILE_UPDATE_TIMEOUT_MS = 12000;

/** The one window that signs in to the chat service, and so the only one that answers. */
export const IM_PROFILE_ANSWER_SOURCE = 'main';

/** Only these windows may have the main window change the chat profile. */
export const IM_PROFILE_REQUEST_SOURCES: ReadonlySet<string> = new Set(['modal-profile-edit', 'modal-avatar-picker']);

export const IM_PROFILE_INVALID_PAYLOAD_ERROR = '资料内容无效';

export interface ImProfileUpdateRequest {
  requestId: string;
  payload: ImProfileUpdatePayload;
}

export interface ImProfileUpdateResponse {
  requestId: string;
  ok: boolean;
  error?: string;
}

export interface ImProfileBridgeDeps {
  events: ShellEventBus;
  now: () => number;
  random: () => number;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function createImProfileBridge(deps: ImProfileBridgeDeps) {
  const { events } = deps;

  function makeRequestId(): string {
    return `req-${deps.now()}-${deps.random().toString(36).slice(2, 10)}`;
  }

  async function requestMainWindowImProfileUpdate(payload: ImProfileUpdatePayload, timeoutMs = IM_PROFILE_UPDATE_TIMEOUT_MS): Promise<void> {
    if (!events.isDesktopShell()) throw new Error('仅桌面端支持主窗口 IM 代理');
    const requestId = makeRequestId();
    let settle: (error: Error | null) => void = () => undefined;
    const outcome = new Promise<Error | null>((resolve) => {
      let settled = false;
      settle = (error) => {
        if (settled) return;
        settled = true;
        resolve(error);
      };
    });
    let unlisten: ShellUnlisten | null = null;
    let timer: ReturnType<typeof setTimeout> | null = null;
    try {
      unlisten = await events.listen(IM_PROFILE_UPDATE_RESPONSE_EVENT, ({ payload: answer, source }) => {
        // Any local window can emit; an answer counts only from the main window.
        if (source !== IM_PROFILE_ANSWER_SOURCE || !isRecord(answer) || answer['requestId'] !== requestId) return;
        if (answer['ok'] === true) return settle(null);
        const error = typeof answer['error'] === 'string' && answer['error'] !== '' ? answer['error'] : '主窗口 IM 更新失败';
        settle(new Error(error));
      });
      timer = setTimeout(() => settle(new Error('主窗口 IM 更新超时')), timeoutMs);
      const request: ImProfileUpdateRequest = { requestId, payload };
      await events.emit(IM_PROFILE_UPDATE_REQUEST_EVENT, request);
      const error = await outcome;
      if (error) throw error;
    } catch (error) {
      throw error instanceof Error ? error : new Error(String(error));
    } finally {
      if (timer !== null) clearTimeout(timer);
      await unlisten?.().catch(() => undefined);
    }
  }

  async function answer(response: ImProfileUpdateResponse): Promise<void> {
    await events.emit(IM_PROFILE_UPDATE_RESPONSE_EVENT, response);
  }

  async function serveOne(requestId: string, payload: ImProfileUpdatePayload, handler: (payload: ImProfileUpdatePayload) => Promise<void>): Promise<void> {
    try {
      await handler(payload);
      await answer({ requestId, ok: true });
    } catch (error) {
      const message = error instanceof Error ? error.message : '主窗口 IM 更新失败';
      await answer({ requestId, ok: false, error: message }).catch(() => undefined);
    }
  }

  /** The main window's side; answers with a function that ends the service. */
  async function serveMainWindowImProfileUpdates(handler: (payload: ImProfileUpdatePayload) => Promise<void>): Promise<() => void> {
    if (!events.isDesktopShell()) return () => undefined;
    const unlisten = await events.listen(IM_PROFILE_UPDATE_REQUEST_EVENT, ({ payload: request, source }) => {
      // Any local window can emit; only the two profile windows may change the chat profile.
      if (!IM_PROFILE_REQUEST_SOURCES.has(source) || !isRecord(request)) return;
      const requestId = request['requestId'] === undefined || request['requestId'] === null ? '' : String(request['requestId']).trim();
      if (requestId === '') return;
      const payload = checkImProfilePayload(request['payload']);
      if (!payload) {
        void answer({ requestId, ok: false, error: IM_PROFILE_INVALID_PAYLOAD_ERROR }).catch(() => undefined);
        return;
      }
      void serveOne(requestId, payload, handler);
    });
    return () => void unlisten().catch(() => undefined);
  }

  return { makeRequestId, requestMainWindowImProfileUpdate, serveMainWindowImProfileUpdates };
}

const pageBridge = createImProfileBridge({ events: desktopShellEvents, now: () => Date.now(), random: () => Math.random() });

export const requestMainWindowImProfileUpdate = pageBridge.requestMainWindowImProfileUpdate;
export const serveMainWindowImProfileUpdates = pageBridge.serveMainWindowImProfileUpdates;
