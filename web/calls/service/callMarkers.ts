/** The call module's diagnostic markers: console warnings and native log lines, with secrets taken out. */

const SECRET_KEY = /sig|token|secret|password|passwd|key|credential|authorization/i;
const MAX_DEPTH = 8;

/** A copy fit for a log line: secret-looking keys at any depth read "[redacted]"; cycles and deep nests are cut. */
export function redactForLog(value: unknown, depth = 0, seen: WeakSet<object> = new WeakSet()): unknown {
  if (value === null || typeof value !== 'object') return typeof value === 'function' ? '[function]' : value;
  if (seen.has(value) || depth >= MAX_DEPTH) return '[omitted]';
  seen.add(value);
  if (value instanceof Error) return { name: value.name, message: value.message };
  if (Array.isArray(value)) return value.map((item) => redactForLog(item, depth + 1, seen));
  const copy: Record<string, unknown> = {};
  for (const [key, item] of Object.entries(value as Record<string, unknown>)) {
    copy[key] = SECRET_KEY.test(key) ? '[redacted]' : redactForLog(item, depth + 1, seen);
  }
  return copy;
}

export interface ErrorDetail {
  type: string;
  name?: string;
  message?: string;
  stack?: string;
  stringValue?: string;
  json?: string;
  entries?: Record<string, unknown>;
}

export function errorDetail(error: unknown): ErrorDetail {
  const detail: ErrorDetail = { type: error === null ? 'null' : typeof error };
  if (error instanceof Error) {
    detail.name = error.name;
    detail.message = error.message;
    detail.stack = error.stack;
  } else {
    detail.stringValue = String(error);
  }
  if (typeof error === 'object' && error !== null) {
    const entries = redactForLog({ ...(error as Record<string, unknown>) }) as Record<string, unknown>;
    detail.entries = entries;
    try {
      detail.json = JSON.stringify(entries);
    } catch {
      detail.json = '[unserializable]';
    }
  }
  return detail;
}

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') return (error as { message: string }).message;
  return '';
}

export interface RuntimeSnapshot {
  hasWindow: boolean;
  [field: string]: unknown;
}

export function runtimeSnapshot(): RuntimeSnapshot {
  if (typeof window === 'undefined') return { hasWindow: false };
  const media = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
  return {
    hasWindow: true,
    href: window.location?.href,
    origin: window.location?.origin,
    protocol: window.location?.protocol,
    host: window.location?.host,
    hostname: window.location?.hostname,
    pathname: window.location?.pathname,
    isSecureContext: typeof window.isSecureContext === 'boolean' ? window.isSecureContext : null,
    userAgent: typeof navigator !== 'undefined' ? navigator.userAgent : '',
    mediaDevicesAvailable: media !== undefined,
    getUserMediaAvailable: typeof media?.getUserMedia === 'function',
  };
}

export function webRtcSnapshot(): RuntimeSnapshot {
  if (typeof window === 'undefined') return { hasWindow: false };
  const scope = window as unknown as Record<string, unknown>;
  const media = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
  return {
    hasWindow: true,
    hasNavigator: typeof navigator !== 'undefined',
    hasMediaDevices: media !== undefined,
    hasGetUserMedia: typeof media?.getUserMedia === 'function',
    hasEnumerateDevices: typeof media?.enumerateDevices === 'function',
    hasRTCPeerConnection: typeof scope['RTCPeerConnection'] === 'function',
    hasWebKitRTCPeerConnection: typeof scope['webkitRTCPeerConnection'] === 'function',
    hasMediaRecorder: typeof scope['MediaRecorder'] === 'function',
    isSecureContext: window.isSecureContext === true,
    supportedConstraints: typeof media?.getSupportedConstraints === 'function' ? media.getSupportedConstraints() : null,
  };
}

export interface MarkerSink {
  warn(line: string, record: unknown): void;
  debugLog(message: string): void;
}

/** Writes one marker with the session copy beside it; never fails. */
export function writeMarker(sink: MarkerSink, marker: string, payload: unknown, session: unknown): void {
  try {
    const record = redactForLog({
      marker,
      payload,
      session,
      visibilityState: typeof document !== 'undefined' ? document.visibilityState : 'unknown',
      hasFocus: typeof document !== 'undefined' && typeof document.hasFocus === 'function' ? document.hasFocus() : false,
    }) as Record<string, unknown>;
    sink.warn(`[vekta-k][call-marker] ${marker}`, record);
    sink.debugLog(JSON.stringify({ scope: 'call-service-marker', ...record }));
  } catch {
    // Diagnostics never fail a call.
  }
}
