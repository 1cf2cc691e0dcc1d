import type { CloudEvent } from './events.js';
import type { CloudErrorRecord } from './errors.js';

export type WireRequestId = number | string;

/** Frames on the cloud's WebSocket, as JSON text. */
export interface WireRequest {
  id: WireRequestId;
  method: string;
  params: unknown;
}

export type WireAnswer = { id: WireRequestId; result: unknown } | { id: WireRequestId; error: CloudErrorRecord };

export interface WireEvent {
  event: CloudEvent;
}

export type ServerFrame = WireAnswer | WireEvent;
