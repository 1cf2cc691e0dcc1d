// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LoginAnswer, ScanLoginStatus } from '../auth/authApi';
import { SCAN_POLL_INTERVAL_MS, useScanLogin, type ScanLoginDeps } from './useScanLogin';

const ANSWER: LoginAnswer = { result: { accessToken: 'a', refreshToken: 'r' }, msg: '登录成功' };

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<T>((done, fail) => ((resolve = done), (reject = fail)));
  return { promise, resolve, reject };
}

function harness(
  exchangeAnswer: () => Promise<LoginAnswer> = async () => ANSWER,
  completion: () => Promise<void> = async () => undefined,
  refuseSessionAfter = Number.POSITIVE_INFINITY,
) {
  let session = 0;
  const statusAnswers: ReturnType<typeof deferred<ScanLoginStatus>>[] = [];
  const calls = { exchange: 0, complete: 0 };
  const scanMode = { value: true };
  const deps: ScanLoginDeps = {
    createSession: async () => {
      if (session >= refuseSessionAfter) throw new Error('创建扫码会话失败');
      return { sid: `s${++session}`, secret: 'x', qrUrl: 'velm-app://scan', expireAtMs: 0 };
    },
    getStatus: () => {
      const answer = deferred<ScanLoginStatus>();
      statusAnswers.push(answer);
      return answer.promise;
    },
    exchange: () => {
      calls.exchange += 1;
      return exchangeAnswer();
    },
    drawQr: async () => 'data:image/png;base64,AA',
    complete: () => {
      calls.complete += 1;
      return completion();
    },
    isScanMode: () => scanMode.value,
  };
  return { scan: useScanLogin(deps), statusAnswers, calls, scanMode };
}

const status = (sid: string, text: string): ScanLoginStatus => ({ sid, status: text, expireAtMs: 0 });

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('scan sign-in polling', () => {
  it('exchanges once although two overlapping polls answer "confirmed"', async () => {
    const { scan, statusAnswers, calls } = harness();
    await scan.start();
    await vi.advanceTimersByTimeAsync(SCAN_POLL_INTERVAL_MS * 2);
    expect(statusAnswers).toHaveLength(2);
    statusAnswers[0]!.resolve(status('s1', 'confirmed'));
    statusAnswers[1]!.resolve(status('s1', 'confirmed'));
    await vi.runOnlyPendingTimersAsync();
    expect(calls).toEqual({ exchange: 1, complete: 1 });
  });

  it('drops a slow answer of a session that was replaced', async () => {
    const { scan, statusAnswers, calls } = harness();
    await scan.start();
    await vi.advanceTimersByTimeAsync(SCAN_POLL_INTERVAL_MS);
    scan.clear();
    await scan.start();
    statusAnswers[0]!.resolve(status('s1', 'confirmed'));
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.exchange).toBe(0);
    expect(scan.state.session?.sid).toBe('s2');
    expect(scan.state.status?.status).toBe('created');
  });

  it.each(['expired', 'cancelled', 'consumed'])('"%s" stops polling', async (text) => {
    const { scan, statusAnswers } = harness();
    await scan.start();
    await vi.advanceTimersByTimeAsync(SCAN_POLL_INTERVAL_MS);
    statusAnswers[0]!.resolve(status('s1', text));
    await vi.advanceTimersByTimeAsync(SCAN_POLL_INTERVAL_MS * 3);
    expect(statusAnswers).toHaveLength(1);
    expect(scan.isExpired()).toBe(text === 'expired');
  });

  it('leaving scan mode while the session is created starts no polling', async () => {
    const { scan, statusAnswers, scanMode } = harness();
    const started = scan.start();
    scanMode.value = false;
    await started;
    await vi.advanceTimersByTimeAsync(SCAN_POLL_INTERVAL_MS * 2);
    expect(statusAnswers).toHaveLength(0);
    expect(scan.state.session).toBeNull();
  });

  it.each<[string, (scan: ReturnType<typeof useScanLogin>, scanMode: { value: boolean }) => void]>([
    ['the user left scan mode', (scan, scanMode) => ((scanMode.value = false), scan.clear())],
    ['the view went away', (scan) => scan.clear()],
  ])('drops tokens exchanged after %s, so they never land on another sign-in', async (_what, leave) => {
    const exchanged = deferred<LoginAnswer>();
    const { scan, statusAnswers, calls, scanMode } = harness(() => exchanged.promise);
    await scan.start();
    await vi.advanceTimersByTimeAsync(SCAN_POLL_INTERVAL_MS);
    statusAnswers[0]!.resolve(status('s1', 'confirmed'));
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.exchange).toBe(1);
    leave(scan, scanMode);
    exchanged.resolve(ANSWER);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.complete).toBe(0);
  });

  it('counts as completing from the kept exchange until the completion ends', async () => {
    const completion = deferred<void>();
    const { scan, statusAnswers } = harness(async () => ANSWER, () => completion.promise);
    await scan.start();
    expect(scan.isCompleting()).toBe(false);
    await vi.advanceTimersByTimeAsync(SCAN_POLL_INTERVAL_MS);
    statusAnswers[0]!.resolve(status('s1', 'confirmed'));
    await vi.advanceTimersByTimeAsync(0);
    expect(scan.isCompleting()).toBe(true);
    completion.resolve();
    await vi.advanceTimersByTimeAsync(0);
    expect(scan.isCompleting()).toBe(false);
  });

  it.each<[string, Parameters<typeof harness>, (answer: ReturnType<typeof deferred<ScanLoginStatus>>) => void]>([
    ['the status request fails', [], (answer) => answer.reject(new Error('网络异常'))],
    ['the exchange fails', [async () => Promise.reject(new Error('扫码登录失败'))], (answer) => answer.resolve(status('s1', 'confirmed'))],
    ['the completion fails', [async () => ANSWER, async () => Promise.reject(new Error('聊天服务登录失败，请重新登录'))], (answer) => answer.resolve(status('s1', 'confirmed'))],
  ])('when %s, a new code is offered at once under the error, and polled', async (_what, setup, answerFirstPoll) => {
    const { scan, statusAnswers } = harness(...setup);
    await scan.start();
    await vi.advanceTimersByTimeAsync(SCAN_POLL_INTERVAL_MS);
    answerFirstPoll(statusAnswers[0]!);
    await vi.advanceTimersByTimeAsync(0);
    expect({ sid: scan.state.session?.sid, status: scan.state.status?.status, picture: scan.state.qrDataUrl !== '', loading: scan.state.loading }).toEqual({
      sid: 's2',
      status: 'created',
      picture: true,
      loading: false,
    });
    expect(scan.state.error).toMatch(/网络异常|扫码登录失败|聊天服务登录失败/);
    await vi.advanceTimersByTimeAsync(SCAN_POLL_INTERVAL_MS);
    expect(statusAnswers).toHaveLength(2);
  });

  it('a new code that cannot be made shows its own error, and is not tried again', async () => {
    const { scan, statusAnswers } = harness(async () => Promise.reject(new Error('扫码登录失败')), undefined, 1);
    await scan.start();
    await vi.advanceTimersByTimeAsync(SCAN_POLL_INTERVAL_MS);
    statusAnswers[0]!.resolve(status('s1', 'confirmed'));
    await vi.advanceTimersByTimeAsync(SCAN_POLL_INTERVAL_MS * 3);
    expect({ session: scan.state.session, error: scan.state.error, loading: scan.state.loading, polls: statusAnswers.length }).toEqual({
      session: null,
      error: '创建扫码会话失败',
      loading: false,
      polls: 1,
    });
  });
});
