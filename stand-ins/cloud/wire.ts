import type { CloudEvent } from './events.js';
import type { CloudErrorRecord } from './errors.js';

export type WireRequestId = number | string;

/**
 * The credentials a request carries of its own, as the vendor's packets do in their head: a
 * request resent over a new link is answered before that link has signed in again.
 */
export interface PacketAuth {
  SDKAppID: number;
  userID: string;
  userSig: string;
}

/** Frames on the cloud's WebSocket, as JSON text. */
export interface WireRequest {
  id: WireRequestId;
  method: string;
  params: unknown;
  auth?: PacketAuth;
}

export type WireAnswer = { id: WireRequestId; result: unknown } | { id: WireRequestId; error: CloudErrorRecord };

export interface WireEvent {
  event: CloudEvent;
}

/**
 * A conversation list pushed over a connection that holds the one pushed before it: the
 * conversations that differ from their earlier copies, and the ids of the whole list in order
 * when the order changed (absent: the order pushed last).
 */
export interface WireListChanges {
  listChanges: { changed: unknown[]; order?: string[] };
}

export type ServerFrame = WireAnswer | WireEvent | WireListChanges;
