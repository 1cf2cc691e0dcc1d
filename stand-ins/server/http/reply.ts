import type { Envelope } from './envelope.js';

/** What a route hands back; the server turns it into an HTTP answer. */
export type Reply =
  | { kind: 'envelope'; status: number; envelope: Envelope }
  | { kind: 'bytes'; status: number; contentType: string; bytes: Uint8Array; headers?: Record<string, string> }
  | { kind: 'hang' };

export function envelopeReply(envelope: Envelope, status = 200): Reply {
  return { kind: 'envelope', status, envelope };
}

export function bytesReply(bytes: Uint8Array, contentType: string, status = 200, headers?: Record<string, string>): Reply {
  return { kind: 'bytes', status, contentType, bytes, ...(headers ? { headers } : {}) };
}

export function htmlReply(html: string, status = 200): Reply {
  return bytesReply(new TextEncoder().encode(html), 'text/html; charset=utf-8', status);
}

/** A refusal raised anywhere inside a route; the server answers it as an envelope. */
export class RouteRefusal extends Error {
  constructor(
    message: string,
    readonly code = 500,
    readonly status = 200,
  ) {
    super(message);
  }
}
