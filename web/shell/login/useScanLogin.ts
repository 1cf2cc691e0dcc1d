import { reactive } from 'vue';
import type { LoginAnswer, ScanLoginSession, ScanLoginStatus } from '../auth/authApi';
import { thrownTextOr } from '../errorText';

export const SCAN_POLL_INTERVAL_MS = 2000;
export const SCAN_QR_WIDTH_PX = 220;

export interface ScanLoginDeps {
  createSession(clientType: string, clientName: string): Promise<ScanLoginSession>;
  getStatus(sid: string, secret: string): Promise<ScanLoginStatus>;
  exchange(sid: string, secret: string): Promise<LoginAnswer>;
  drawQr(text: string): Promise<string>;
  /** Stores the exchanged session, completes it and hands over to the home view. */
  complete(answer: LoginAnswer): Promise<void>;
  isScanMode(): boolean;
}

export interface ScanLoginState {
  loading: boolean;
  error: string;
  qrDataUrl: string;
  session: ScanLoginSession | null;
  status: ScanLoginStatus | null;
}

const ENDING_STATUSES = new Set(['cancelled', 'expired', 'consumed']);

/**
 * The scan sign-in's session, QR picture and polling. Every session carries a tag; an answer
 * for a session that is no longer current, or that arrives after polling stopped, is dropped,
 * and the token exchange runs at most once per session.
 */
export function useScanLogin(deps: ScanLoginDeps) {
  const state = reactive<ScanLoginState>({ loading: false, error: '', qrDataUrl: '', session: null, status: null });
  let tag = 0;
  let pollingTag = 0;
  let exchangedTag = 0;
  let completingTag = 0;
  let timer: ReturnType<typeof setInterval> | null = null;

  const isExpired = () => (state.status?.status ?? '').trim() === 'expired';
  /** The exchanged session is being stored and signed in: from here on the scan sign-in stands. */
  const isCompleting = () => completingTag !== 0;

  function stopPolling(): void {
    if (timer !== null) clearInterval(timer);
    timer = null;
    pollingTag = 0;
  }

  function clear(): void {
    stopPolling();
    tag += 1;
    state.loading = false;
    state.error = '';
    state.qrDataUrl = '';
    state.session = null;
    state.status = null;
  }

  /** A new session and code; `carriedError` stays shown under it (the failure that spent the last code). */
  async function start(carriedError = ''): Promise<void> {
    if (state.loading) return;
    clear();
    state.error = carriedError;
    const mine = tag;
    state.loading = true;
    try {
      const session = await deps.createSession('desktop', 'Velm Desktop');
      if (mine !== tag || !deps.isScanMode()) return;
      state.session = session;
      state.status = { sid: session.sid, status: 'created', expireAtMs: session.expireAtMs };
      const picture = await deps.drawQr(session.qrUrl);
      if (mine !== tag) return;
      state.qrDataUrl = picture;
      pollingTag = mine;
      timer = setInterval(() => void poll(mine), SCAN_POLL_INTERVAL_MS);
    } catch (error) {
      if (mine === tag) state.error = thrownTextOr(error, '扫码登录初始化失败');
    } finally {
      if (mine === tag) state.loading = false;
    }
  }

  async function poll(mine: number): Promise<void> {
    if (!deps.isScanMode()) {
      stopPolling();
      return;
    }
    const session = state.session;
    if (!session || mine !== tag || pollingTag !== mine) return;
    try {
      const status = await deps.getStatus(session.sid, session.secret);
      // A slower answer for a session that is gone, or after polling stopped, changes nothing.
      if (mine !== tag || pollingTag !== mine) return;
      state.status = status;
      const text = status.status.trim();
      if (text === 'confirmed') {
        stopPolling();
        if (exchangedTag === mine) return;
        exchangedTag = mine;
        state.loading = true;
        try {
          const answer = await deps.exchange(session.sid, session.secret);
          // The user went on to another way of signing in meanwhile: this one must not land on top of it.
          if (mine !== tag || !deps.isScanMode()) return;
          completingTag = mine;
          await deps.complete(answer);
        } finally {
          if (completingTag === mine) completingTag = 0;
          if (mine === tag) state.loading = false;
        }
        return;
      }
      if (ENDING_STATUSES.has(text)) stopPolling();
    } catch (error) {
      if (mine !== tag) return;
      stopPolling();
      // The code is spent (its sign-in failed, or its status cannot be had): a new one is offered at once.
      if (deps.isScanMode()) await start(thrownTextOr(error, '扫码状态获取失败'));
    }
  }

  return { state, start: () => start(), clear, isExpired, isCompleting };
}
