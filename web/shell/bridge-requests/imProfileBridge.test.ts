// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { shellEventHub } from '../../test-support/shellEventHub';
import type { ShellEventBus } from './shellEvents';
import { createImProfileBridge, IM_PROFILE_UPDATE_REQUEST_EVENT, IM_PROFILE_UPDATE_RESPONSE_EVENT } from './imProfileBridge';
import type { ImProfileUpdatePayload } from './imProfilePayload';

function eventHub() {
  const hub = shellEventHub();
  const responsesTo = (requestId: string) => hub.log.filter((entry) => entry.event === IM_PROFILE_UPDATE_RESPONSE_EVENT && (entry.payload as { requestId: string }).requestId === requestId);
  return { ...hub, responsesTo };
}

function bridgeFor(bus: ShellEventBus, now = () => 1765790000123, random = () => 0.123456789) {
  return createImProfileBridge({ events: bus, now, random });
}

const flush = () => new Promise((resolve) => setImmediate(resolve));

afterEach(() => {
  vi.useRealTimers();
});

describe('chat profile requests between windows', () => {
  it('a profile window request is applied by the main window and answered ok', async () => {
    const hub = eventHub();
    const applied: ImProfileUpdatePayload[] = [];
    const stop = await bridgeFor(hub.windowBus('main')).serveMainWindowImProfileUpdates(async (payload) => void applied.push(payload));
    await bridgeFor(hub.windowBus('modal-profile-edit')).requestMainWindowImProfileUpdate({ nick: '小明', gender: 1, birthday: 20000101 });
    expect(applied).toEqual([{ nick: '小明', gender: 1, birthday: 20000101 }]);
    expect(hub.listenerCount(IM_PROFILE_UPDATE_RESPONSE_EVENT)).toBe(0);
    stop();
    await flush();
    expect(hub.listenerCount(IM_PROFILE_UPDATE_REQUEST_EVENT)).toBe(0);
  });

  it.each([
    { name: 'its message', failure: new Error('IM同步失败'), error: 'IM同步失败' },
    { name: 'the fallback for a thrown text', failure: 'nope', error: '主窗口 IM 更新失败' },
  ])('a failing handler travels back with $name', async ({ failure, error }) => {
    const hub = eventHub();
    await bridgeFor(hub.windowBus('main')).serveMainWindowImProfileUpdates(async () => {
      throw failure;
    });
    await expect(bridgeFor(hub.windowBus('modal-avatar-picker')).requestMainWindowImProfileUpdate({ avatar: 'https://cdn.velm.test/a.jpg' })).rejects.toThrow(new Error(error));
  });

  it('ignores requests from any window but the profile and avatar windows', async () => {
    const hub = eventHub();
    const handler = vi.fn(async () => undefined);
    await bridgeFor(hub.windowBus('main')).serveMainWindowImProfileUpdates(handler);
    for (const source of ['modal-settings', 'main', '']) {
      await hub.windowBus(source).emit(IM_PROFILE_UPDATE_REQUEST_EVENT, { requestId: `req-${source}`, payload: { nick: 'x' } });
    }
    await flush();
    expect(handler).not.toHaveBeenCalled();
    expect(hub.log.filter((entry) => entry.event === IM_PROFILE_UPDATE_RESPONSE_EVENT)).toEqual([]);
  });

  it.each([
    { name: 'a nickname that is not text', payload: { nick: 42 } },
    { name: 'a nickname over 64 characters', payload: { nick: 'x'.repeat(65) } },
    { name: 'a script address as avatar', payload: { avatar: 'javascript:alert(1)' } },
    { name: 'a signature over 500 characters', payload: { selfSignature: 's'.repeat(501) } },
    { name: 'a gender that is text', payload: { gender: '1' } },
    { name: 'a fractional birthday', payload: { birthday: 2000.5 } },
    { name: 'an unknown member', payload: { nick: 'a', role: 'admin' } },
    { name: 'a list', payload: ['nick'] },
  ])('refuses $name before the handler runs', async ({ payload }) => {
    const hub = eventHub();
    const handler = vi.fn(async () => undefined);
    await bridgeFor(hub.windowBus('main')).serveMainWindowImProfileUpdates(handler);
    await hub.windowBus('modal-profile-edit').emit(IM_PROFILE_UPDATE_REQUEST_EVENT, { requestId: 'req-1', payload });
    await flush();
    expect(handler).not.toHaveBeenCalled();
    expect(hub.responsesTo('req-1').map((entry) => entry.payload)).toEqual([{ requestId: 'req-1', ok: false, error: '资料内容无效' }]);
  });

  it.each([
    { name: 'at their limits', payload: { nick: 'n'.repeat(64), location: '', birthday: null, gender: 7, avatar: '' } },
    { name: 'missing', payload: undefined },
  ])('passes members $name', async ({ payload }) => {
    const hub = eventHub();
    const handler = vi.fn(async () => undefined);
    await bridgeFor(hub.windowBus('main')).serveMainWindowImProfileUpdates(handler);
    await hub.windowBus('modal-profile-edit').emit(IM_PROFILE_UPDATE_REQUEST_EVENT, { requestId: ' req-2 ', payload });
    await flush();
    expect(handler).toHaveBeenCalledWith(payload ?? {});
    expect(hub.responsesTo('req-2').map((entry) => entry.payload)).toEqual([{ requestId: 'req-2', ok: true }]);
  });

  it('gives no answer to a request without an id', async () => {
    const hub = eventHub();
    const handler = vi.fn(async () => undefined);
    await bridgeFor(hub.windowBus('main')).serveMainWindowImProfileUpdates(handler);
    await hub.windowBus('modal-profile-edit').emit(IM_PROFILE_UPDATE_REQUEST_EVENT, { requestId: '  ', payload: {} });
    await hub.windowBus('modal-profile-edit').emit(IM_PROFILE_UPDATE_REQUEST_EVENT, { payload: {} });
    await flush();
    expect(handler).not.toHaveBeenCalled();
    expect(hub.log.filter((entry) => entry.event === IM_PROFILE_UPDATE_RESPONSE_EVENT)).toEqual([]);
  });

  it('keeps only its own answer, settles on the first and fails an ok false without error with the fallback', async () => {
    const hub = eventHub();
    const popup = bridgeFor(hub.windowBus('modal-profile-edit'));
    const main = hub.windowBus('main');
    await main.listen(IM_PROFILE_UPDATE_REQUEST_EVENT, ({ payload }) => {
      const { requestId } = payload as { requestId: string };
      void main.emit(IM_PROFILE_UPDATE_RESPONSE_EVENT, { requestId: `${requestId}-other`, ok: true });
      void main.emit(IM_PROFILE_UPDATE_RESPONSE_EVENT, { requestId, ok: false });
      void main.emit(IM_PROFILE_UPDATE_RESPONSE_EVENT, { requestId, ok: true });
    });
    await expect(popup.requestMainWindowImProfileUpdate({ nick: 'a' })).rejects.toThrow(new Error('主窗口 IM 更新失败'));
  });

  it('takes the answer only from the main window', async () => {
    vi.useFakeTimers();
    const hub = eventHub();
    const popup = bridgeFor(hub.windowBus('modal-profile-edit'));
    const main = hub.windowBus('main');
    await main.listen(IM_PROFILE_UPDATE_REQUEST_EVENT, ({ payload }) => {
      const { requestId } = payload as { requestId: string };
      for (const label of ['modal-settings', 'modal-avatar-picker', '']) void hub.windowBus(label).emit(IM_PROFILE_UPDATE_RESPONSE_EVENT, { requestId, ok: true });
    });
    const settled = popup.requestMainWindowImProfileUpdate({ nick: 'a' }).catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(12000);
    expect(await settled).toBe('主窗口 IM 更新超时');
  });

  it('times out after 12000 ms when no main window serves, and lets go of its subscription', async () => {
    vi.useFakeTimers();
    const hub = eventHub();
    const pending = bridgeFor(hub.windowBus('modal-profile-edit')).requestMainWindowImProfileUpdate({ nick: 'a' });
    const settled = pending.catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(11999);
    expect(hub.listenerCount(IM_PROFILE_UPDATE_RESPONSE_EVENT)).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(await settled).toBe('主窗口 IM 更新超时');
    expect(hub.listenerCount(IM_PROFILE_UPDATE_RESPONSE_EVENT)).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('fails at once with the shell error when the request cannot be sent', async () => {
    const hub = eventHub();
    const bus = hub.windowBus('modal-profile-edit');
    const broken: ShellEventBus = { ...bus, emit: async () => Promise.reject('event module unavailable') };
    await expect(bridgeFor(broken).requestMainWindowImProfileUpdate({})).rejects.toThrow(new Error('event module unavailable'));
    expect(hub.listenerCount(IM_PROFILE_UPDATE_RESPONSE_EVENT)).toBe(0);
  });

  it('outside the desktop shell the request fails and the service does nothing', async () => {
    const hub = eventHub();
    const web = bridgeFor(hub.windowBus('page', false));
    await expect(web.requestMainWindowImProfileUpdate({})).rejects.toThrow(new Error('仅桌面端支持主窗口 IM 代理'));
    const stop = await web.serveMainWindowImProfileUpdates(async () => undefined);
    stop();
    expect(hub.listenerCount(IM_PROFILE_UPDATE_REQUEST_EVENT)).toBe(0);
  });

  it.each([
    { random: 0.123456789, suffix: '4fzzzxjy' },
    { random: 0.5, suffix: 'i' },
  ])('makes request ids of the time and random base-36 digits ($suffix)', ({ random, suffix }) => {
    expect(bridgeFor(eventHub().windowBus('x'), () => 1765790000123, () => random).makeRequestId()).toBe(`req-1765790000123-${suffix}`);
  });

  it('tells apart two requests made in the same millisecond', () => {
    const bridge = createImProfileBridge({ events: eventHub().windowBus('x'), now: () => 1765790000123, random: Math.random });
    const [first, second] = [bridge.makeRequestId(), bridge.makeRequestId()];
    expect(first).toMatch(/^req-\d{13}-[0-9a-z]{1,8}$/);
    expect(first).not.toBe(second);
  });
});
