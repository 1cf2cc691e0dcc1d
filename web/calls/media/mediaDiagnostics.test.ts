// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { createMediaDiagnostics } from './mediaDiagnostics';

describe('media diagnostics', () => {
  it('sends one JSON record with time and scope; given fields win', () => {
    const invoke = vi.fn(async (_cmd: string, _args?: Record<string, unknown>) => null);
    const { mediaDiagnosticLog } = createMediaDiagnostics({ invoke, now: () => 5 });
    mediaDiagnosticLog('permission.request.start', { kind: 'camera' });
    mediaDiagnosticLog('x', { ts: 'mine', scope: 'override' });
    expect(invoke.mock.calls.map(([, args]) => JSON.parse(String(args?.message)))).toEqual([
      { ts: '1970-01-01T00:00:00.005Z', scope: 'permission.request.start', kind: 'camera' },
      { ts: 'mine', scope: 'override' },
    ]);
  });

  it('never fails its caller', () => {
    const rejecting = createMediaDiagnostics({ invoke: async () => Promise.reject('no log dir'), now: () => 1 });
    const throwing = createMediaDiagnostics({ invoke: () => { throw 'desktop shell not available'; }, now: () => 1 });
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(() => rejecting.mediaDiagnosticLog('a')).not.toThrow();
    expect(() => throwing.mediaDiagnosticLog('a')).not.toThrow();
    expect(() => rejecting.mediaDiagnosticLog('a', cyclic)).not.toThrow();
  });
});
