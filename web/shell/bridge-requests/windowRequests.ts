import type { ShellEventBus, ShellUnlisten } from './shellEvents';

/**
 * A request one window makes of another over two shell events, and its answer. Any local window
 * can emit any event, so a request is served only from the windows named for it and an answer is
 * taken only from the window that serves.
 */
export interface WindowRequestChannel {
  requestEvent: string;
  responseEvent: string;
  /** The windows whose requests are served. */
  requestSources: ReadonlySet<string>;
  /** The one window whose answers count. */
  answerSource: string;
}

export interface WindowRequestDeps {
  events: ShellEventBus;
  now: () => number;
  random: () => number;
}

export const WINDOW_REQUEST_FAILED = '主窗口 IM 更新失败';
const TIMED_OUT = '主窗口 IM 更新超时';
const DESKTOP_ONLY = '仅桌面端支持主窗口 IM 代理';

export function isRequestRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function createWindowRequests(deps: WindowRequestDeps) {
  const { events } = deps;

  function makeRequestId(): string {
    return `req-${deps.now()}-${deps.random().toString(36).slice(2, 10)}`;
  }

  /**
   * Sends `body` with a new request id and waits for the serving window's answer: resolves with an
   * answer that is ok, fails with the answer's error text (the fallback when it has none), or with
   * the time-out text after `timeoutMs`.
   */
  async function ask(channel: WindowRequestChannel, body: Record<string, unknown>, timeoutMs: number): Promise<Record<string, unknown>> {
    if (!events.isDesktopShell()) throw new Error(DESKTOP_ONLY);
    const requestId = makeRequestId();
    let settle: (outcome: Record<string, unknown> | Error) => void = () => undefined;
    const outcome = new Promise<Record<string, unknown> | Error>((resolve) => {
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
      unlisten = await events.listen(channel.responseEvent, ({ payload, source }) => {
        if (source !== channel.answerSource || !isRequestRecord(payload) || payload['requestId'] !== requestId) return;
        if (payload['ok'] === true) return settle(payload);
        settle(new Error(typeof payload['error'] === 'string' && payload['error'] !== '' ? payload['error'] : WINDOW_REQUEST_FAILED));
      });
      timer = setTimeout(() => settle(new Error(TIMED_OUT)), timeoutMs);
      await events.emit(channel.requestEvent, { ...body, requestId });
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

  /**
   * The serving window's side: hands every request record from one of the channel's request
   * windows to `onRequest`. Outside the desktop shell it serves nothing. Answers the stop function.
   */
  async function serve(channel: WindowRequestChannel, onRequest: (request: Record<string, unknown>) => void): Promise<() => void> {
    if (!events.isDesktopShell()) return () => undefined;
    const unlisten = await events.listen(channel.requestEvent, ({ payload, source }) => {
      if (!channel.requestSources.has(source) || !isRequestRecord(payload)) return;
      onRequest(payload);
    });
    return () => void unlisten().catch(() => undefined);
  }

  async function answer(channel: WindowRequestChannel, response: { requestId: string; ok: boolean }): Promise<void> {
    await events.emit(channel.responseEvent, response);
  }

  return { makeRequestId, ask, serve, answer };
}
