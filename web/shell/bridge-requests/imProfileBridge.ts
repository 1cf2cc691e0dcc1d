import { desktopShellEvents } from './shellEvents';
import { createWindowRequests, WINDOW_REQUEST_FAILED, type WindowRequestChannel, type WindowRequestDeps } from './windowRequests';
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

export type ImProfileBridgeDeps = WindowRequestDeps;

const CHANNEL: WindowRequestChannel = {
  requestEvent: IM_PROFILE_UPDATE_REQUEST_EVENT,
  responseEvent: IM_PROFILE_UPDATE_RESPONSE_EVENT,
  requestSources: IM_PROFILE_REQUEST_SOURCES,
  answerSource: IM_PROFILE_ANSWER_SOURCE,
};

export function createImProfileBridge(deps: ImProfileBridgeDeps) {
  const requests = createWindowRequests(deps);

  async function requestMainWindowImProfileUpdate(payload: ImProfileUpdatePayload, timeoutMs = IM_PROFILE_UPDATE_TIMEOUT_MS): Promise<void> {
    const request: Omit<ImProfileUpdateRequest, 'requestId'> = { payload };
    await requests.ask(CHANNEL, { ...request }, timeoutMs);
  }

  const answer = (response: ImProfileUpdateResponse) => requests.answer(CHANNEL, response);

  async function serveOne(requestId: string, payload: ImProfileUpdatePayload, handler: (payload: ImProfileUpdatePayload) => Promise<void>): Promise<void> {
    try {
      await handler(payload);
      await answer({ requestId, ok: true });
    } catch (error) {
      const message = error instanceof Error ? error.message : WINDOW_REQUEST_FAILED;
      await answer({ requestId, ok: false, error: message }).catch(() => undefined);
    }
  }

  /** The main window's side, for the two profile windows only; answers with a function that ends the service. */
  async function serveMainWindowImProfileUpdates(handler: (payload: ImProfileUpdatePayload) => Promise<void>): Promise<() => void> {
    return requests.serve(CHANNEL, (request) => {
      const requestId = request['requestId'] === undefined || request['requestId'] === null ? '' : String(request['requestId']).trim();
      if (requestId === '') return;
      const payload = checkImProfilePayload(request['payload']);
      if (!payload) {
        void answer({ requestId, ok: false, error: IM_PROFILE_INVALID_PAYLOAD_ERROR }).catch(() => undefined);
        return;
      }
      void serveOne(requestId, payload, handler);
    });
  }

  return { makeRequestId: requests.makeRequestId, requestMainWindowImProfileUpdate, serveMainWindowImProfileUpdates };
}

const pageBridge = createImProfileBridge({ events: desktopShellEvents, now: () => Date.now(), random: () => Math.random() });

export const requestMainWindowImProfileUpdate = pageBridge.requestMainWindowImProfileUpdate;
export const serveMainWindowImProfileUpdates = pageBridge.serveMainWindowImProfileUpdates;
