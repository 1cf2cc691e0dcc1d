import { invokeNative, type NativeInvoke } from '../../shell/native/invokeNative';

export type DiagnosticFields = Record<string, unknown>;

export interface MediaDiagnosticsDeps {
  invoke: NativeInvoke;
  now: () => number;
}

export function createMediaDiagnostics(deps: MediaDiagnosticsDeps) {
  /** Appends one record to the native media diagnostics log; never fails its caller. */
  function mediaDiagnosticLog(scope: string, fields: DiagnosticFields = {}): void {
    let message: string;
    try {
      message = JSON.stringify({ ts: new Date(deps.now()).toISOString(), scope, ...fields });
    } catch {
      return;
    }
    try {
      void deps.invoke('media_diagnostic_log', { message }).catch(() => undefined);
    } catch {
      // No shell in this page: diagnostics are dropped.
    }
  }
  return { mediaDiagnosticLog };
}

export const mediaDiagnosticLog = createMediaDiagnostics({ invoke: invokeNative, now: () => Date.now() }).mediaDiagnosticLog;
