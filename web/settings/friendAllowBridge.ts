import { desktopShellEvents, type ShellEventBus, type ShellUnlisten } from '../shell/bridge-requests/shellEvents';
import { SETTINGS_WINDOW_LABEL } from './settingsEvents';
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

export interface FriendAllowBridgeDeps {
  events: ShellEventBus;
  now: () => number;
  random: () => number;
}

const FAILED = '主窗口 IM 更新失败';
const TIMED_OUT = '主窗口 IM 更新超时';

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function allowTypeOf(value: unknown): FriendAllowType | null {
  return value === 0 || value === 1 || value === 2 ? value : null;
}

export function createFriendAllowBridge(deps: FriendAllowBridgeDeps) {
  const { events } = deps;

  function makeRequestId(): string {
    return `req-${deps.now()}-${deps.random().toString(36).slice(2, 10)}`;
  }

  async function ask(request: FriendAllowTypeAsk, timeoutMs: number): Promise<FriendAllowTypeResponse> {
    if (!events.isDesktopShell()) throw new Error('仅桌面端支持主窗口 IM 代理');
    const requestId = makeRequestId();
    let settle: (outcome: FriendAllowTypeResponse | Error) => void = () => undefined;
    const outcome = new Promise<FriendAllowTypeResponse | Error>((resolve) => {
      let settled = false;
      settle = (value) => {
        if (settled) return;
        settled = true;
        resolve(value);
      };
    });
    let unlisten: ShellUnlisten | null = null;
    let timer: ReturnType<typeof setTimeout> | null = null;
    try {
      unlisten = await events.listen(FRIEND_ALLOW_TYPE_RESPONSE_EVENT, ({ payload, source }) => {
        if (source !== 'main' || !isRecord(payload) || payload['requestId'] !== requestId) return;
        if (payload['ok'] === true) return settle({ requestId, ok: true, allowType: allowTypeOf(payload['allowType']) });
        settle(new Error(typeof payload['error'] === 'string' && payload['error'] !== '' ? payload['error'] : FAILED));
      });
      timer = setTimeout(() => settle(new Error(TIMED_OUT)), timeoutMs);
      await events.emit(FRIEND_ALLOW_TYPE_REQUEST_EVENT, { ...request, requestId });
      const answer = await outcome;
      if (answer instanceof Error) throw answer;
      return answer;
    } catch (error) {
      throw error instanceof Error ? error : new Error(String(error));
    } finally {
      if (timer !== null) clearTimeout(timer);
      await unlisten?.().catch(() => undefined);
    }
  }

  /** The rule the main window's chat profile holds, or null when it cannot be read. */
  async function readFriendAllowTypeFromMainWindow(timeoutMs = FRIEND_ALLOW_TYPE_TIMEOUT_MS): Promise<FriendAllowType | null> {
    try {
      return (await ask({ op: 'read' }, timeoutMs)).allowType ?? null;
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
      response = { requestId, ok: false, error: error instanceof Error && error.message !== '' ? error.message : FAILED };
    }
    await events.emit(FRIEND_ALLOW_TYPE_RESPONSE_EVENT, response).catch(() => undefined);
  }

  /**
   * The main window's side: answers the settings window's requests only, and tells it when the own
   * chat profile changes. Returns the stop function.
   */
  async function serveMainWindowFriendAllowType(handler: FriendAllowTypeHandler): Promise<() => void> {
    if (!events.isDesktopShell()) return () => undefined;
    const unlisten = await events.listen(FRIEND_ALLOW_TYPE_REQUEST_EVENT, ({ payload, source }) => {
      if (source !== SETTINGS_WINDOW_LABEL || !isRecord(payload)) return;
      const requestId = typeof payload['requestId'] === 'string' ? payload['requestId'].trim() : '';
      if (requestId === '') return;
      void serveOne(payload, requestId, handler);
    });
    const unwatch = handler.watchProfile?.(() => void events.emit(OWN_CHAT_PROFILE_CHANGED_EVENT, {}).catch(() => undefined));
    return () => {
      unwatch?.();
      void unlisten().catch(() => undefined);
    };
  }

  /** The settings window's side: runs `callback` whenever the main window's own chat profile changes. */
  async function listenMainWindowProfileChanges(callback: () => void): Promise<() => void> {
    if (!events.isDesktopShell()) return () => undefined;
    const unlisten = await events.listen(OWN_CHAT_PROFILE_CHANGED_EVENT, ({ source }) => {
      if (source === 'main') callback();
    });
    return () => void unlisten().catch(() => undefined);
  }

  return { makeRequestId, readFriendAllowTypeFromMainWindow, changeFriendAllowTypeThroughMainWindow, serveMainWindowFriendAllowType, listenMainWindowProfileChanges };
}

const pageBridge = createFriendAllowBridge({ events: desktopShellEvents, now: () => Date.now(), random: () => Math.random() });

export const readFriendAllowTypeFromMainWindow = pageBridge.readFriendAllowTypeFromMainWindow;
export const changeFriendAllowTypeThroughMainWindow = pageBridge.changeFriendAllowTypeThroughMainWindow;
export const serveMainWindowFriendAllowType = pageBridge.serveMainWindowFriendAllowType;
export const listenMainWindowProfileChanges = pageBridge.listenMainWindowProfileChanges;
