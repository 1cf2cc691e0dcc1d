import { desktopShellEvents } from '../../shell/bridge-requests/shellEvents';
import { createWindowRequests, WINDOW_REQUEST_FAILED, type WindowRequestChannel, type WindowRequestDeps } from '../../shell/bridge-requests/windowRequests';
import { SETTINGS_WINDOW_LABEL } from '../services/settingsEvents';
import type { FriendAllowType } from './privacySettings';

// The settings window's chat service is never signed in: only the main window's is. So the
// window reads and changes the friend-adding rule of the chat profile through the main window.

export const FRIEND_ALLOW_TYPE_REQUEST_EVENT = 'vk:friend-allow-type-request';
export const FRIEND_ALLOW_TYPE_RESPONSE_EVENT = 'vk:friend-allow-type-response';
export const FRIEND_ALLOW_TYPE_TIMEOUT_MS = 12000;
/** The main window's own chat profile changed: the settings window reads the rule again. */
export const OWN_CHAT_PROFILE_CHANGED_EVENT = 'vk:own-chat-profile-changed';

export type FriendAllowTypeAsk = { op: 'read' } | { op: 'change'; allowType: FriendAllowType };
export type FriendAllowTypeRequest = FriendAllowTypeAsk & { requestId: string };

export interface FriendAllowTypeResponse {
  requestId: string;
  ok: boolean;
  allowType?: FriendAllowType | null;
  error?: string;
}

/** What the main window does for the request: its signed-in chat service. */
export interface FriendAllowTypeHandler {
  read(): Promise<FriendAllowType | null>;
  change(type: FriendAllowType): Promise<void>;
  /** Runs `listener` whenever the own chat profile changes; answers the unsubscribe. */
  watchProfile?(listener: () => void): () => void;
}

export type FriendAllowBridgeDeps = WindowRequestDeps;

const CHANNEL: WindowRequestChannel = {
  requestEvent: FRIEND_ALLOW_TYPE_REQUEST_EVENT,
  responseEvent: FRIEND_ALLOW_TYPE_RESPONSE_EVENT,
  requestSources: new Set([SETTINGS_WINDOW_LABEL]),
  answerSource: 'main',
};

function allowTypeOf(value: unknown): FriendAllowType | null {
  return value === 0 || value === 1 || value === 2 ? value : null;
}

export function createFriendAllowBridge(deps: FriendAllowBridgeDeps) {
  const { events } = deps;
  const requests = createWindowRequests(deps);

  async function ask(request: FriendAllowTypeAsk, timeoutMs: number): Promise<FriendAllowType | null> {
    return allowTypeOf((await requests.ask(CHANNEL, request, timeoutMs))['allowType']);
  }

  /** The rule the main window's chat profile holds, or null when it cannot be read. */
  async function readFriendAllowTypeFromMainWindow(timeoutMs = FRIEND_ALLOW_TYPE_TIMEOUT_MS): Promise<FriendAllowType | null> {
    try {
      return await ask({ op: 'read' }, timeoutMs);
    } catch {
      return null;
    }
  }

  /** Resolves once the main window's chat profile holds the rule; throws a displayable error otherwise. */
  async function changeFriendAllowTypeThroughMainWindow(allowType: FriendAllowType, timeoutMs = FRIEND_ALLOW_TYPE_TIMEOUT_MS): Promise<void> {
    await ask({ op: 'change', allowType }, timeoutMs);
  }

  async function serveOne(request: Record<string, unknown>, requestId: string, handler: FriendAllowTypeHandler): Promise<void> {
    let response: FriendAllowTypeResponse;
    try {
      if (request['op'] === 'read') {
        response = { requestId, ok: true, allowType: await handler.read() };
      } else {
        const allowType = allowTypeOf(request['allowType']);
        if (request['op'] !== 'change' || allowType === null) throw new Error('加好友方式无效');
        await handler.change(allowType);
        response = { requestId, ok: true, allowType };
      }
    } catch (error) {
      response = { requestId, ok: false, error: error instanceof Error && error.message !== '' ? error.message : WINDOW_REQUEST_FAILED };
    }
    await requests.answer(CHANNEL, response).catch(() => undefined);
  }

  /**
   * The main window's side: answers the settings window's requests only, and tells it when the own
   * chat profile changes. Returns the stop function.
   */
  async function serveMainWindowFriendAllowType(handler: FriendAllowTypeHandler): Promise<() => void> {
    if (!events.isDesktopShell()) return () => undefined;
    const stopServing = await requests.serve(CHANNEL, (request) => {
      const requestId = typeof request['requestId'] === 'string' ? request['requestId'].trim() : '';
      if (requestId === '') return;
      void serveOne(request, requestId, handler);
    });
    const unwatch = handler.watchProfile?.(() => void events.emit(OWN_CHAT_PROFILE_CHANGED_EVENT, {}).catch(() => undefined));
    return () => {
      unwatch?.();
      stopServing();
    };
  }

  /** The settings window's side: runs `callback` whenever the main window's own chat profile changes. */
  async function listenMainWindowProfileChanges(callback: () => void): Promise<() => void> {
    if (!events.isDesktopShell()) return () => undefined;
    const unlisten = await events.listen(OWN_CHAT_PROFILE_CHANGED_EVENT, ({ source }) => {
      if (source === CHANNEL.answerSource) callback();
    });
    return () => void unlisten().catch(() => undefined);
  }

  return { makeRequestId: requests.makeRequestId, readFriendAllowTypeFromMainWindow, changeFriendAllowTypeThroughMainWindow, serveMainWindowFriendAllowType, listenMainWindowProfileChanges };
}

const pageBridge = createFriendAllowBridge({ events: desktopShellEvents, now: () => Date.now(), random: () => Math.random() });

export const readFriendAllowTypeFromMainWindow = pageBridge.readFriendAllowTypeFromMainWindow;
export const changeFriendAllowTypeThroughMainWindow = pageBridge.changeFriendAllowTypeThroughMainWindow;
export const serveMainWindowFriendAllowType = pageBridge.serveMainWindowFriendAllowType;
export const listenMainWindowProfileChanges = pageBridge.listenMainWindowProfileChanges;
