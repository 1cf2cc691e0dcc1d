import type { CloudEvent } from './events.js';
import type { CloudErrorRecord } from './errors.js';

/** Frames on the cloud's WebSocket, as JSON text. */
export interface WireRequest {
  id: number;
  method: string;
  params: unknown;
}

export type WireAnswer = { id: number; result: unknown } | { id: number; error: CloudErrorRecord };

export interface WireEvent {
  event: CloudEvent;
}

export type ServerFrame = WireAnswer | WireEvent;
