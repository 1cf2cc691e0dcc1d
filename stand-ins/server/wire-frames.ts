import { isCloudMethod, type CloudMethod } from '../cloud/methods.js';
import { ERROR_CODES, type CloudErrorRecord } from '../cloud/errors.js';
import type { PacketAuth, WireRequestId } from '../cloud/wire.js';
import { nestsDeeperThan } from './http/json-depth.js';

export type FrameReading =
  | { kind: 'call'; id: WireRequestId; method: CloudMethod; params: unknown; auth?: PacketAuth }
  /** A frame with an id that cannot be run: it is answered with the error. */
  | { kind: 'refused'; id: WireRequestId; error: CloudErrorRecord }
  /** Not a request at all (no usable id): nothing can be answered. */
  | { kind: 'unreadable' };

function isRequestId(value: unknown): value is WireRequestId {
  return (typeof value === 'number' && Number.isFinite(value)) || typeof value === 'string';
}

function isPacketAuth(value: unknown): value is PacketAuth {
  if (typeof value !== 'object' || value === null) return false;
  const { SDKAppID, userID, userSig } = value as Record<string, unknown>;
  return typeof SDKAppID === 'number' && typeof userID === 'string' && typeof userSig === 'string';
}

function refused(id: WireRequestId, message: string): FrameReading {
  return { kind: 'refused', id, error: { code: ERROR_CODES.invalidParameter, message } };
}

/** Reads one text frame from a client: a JSON object with an id, a method name and its params. */
export function readRequestFrame(text: string): FrameReading {
  let frame: unknown;
  try {
    frame = JSON.parse(text);
  } catch {
    return { kind: 'unreadable' };
  }
  if (typeof frame !== 'object' || frame === null || Array.isArray(frame)) return { kind: 'unreadable' };
  const { id, method, params, auth } = frame as Record<string, unknown>;
  if (!isRequestId(id)) return { kind: 'unreadable' };
  if (typeof method !== 'string') return refused(id, 'method must be a string');
  if (!isCloudMethod(method)) return refused(id, `unknown method ${method}`);
  if (nestsDeeperThan(params)) return refused(id, 'params nest too deeply');
  if (auth === undefined) return { kind: 'call', id, method, params };
  if (!isPacketAuth(auth)) return refused(id, 'auth must name an app, a user and a signature');
  return { kind: 'call', id, method, params, auth };
}
