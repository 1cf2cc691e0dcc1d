import type { ChatCloud } from '../cloud/cloud.js';
import type { CloudEvent } from '../cloud/events.js';
import { isCloudMethod, type CloudMethod } from '../cloud/methods.js';
import { CloudSession } from '../cloud/session.js';
import type { PacketAuth } from '../cloud/wire.js';

/** What the SDK needs of its way to the cloud: calls with answers, and pushed events. */
export interface CloudLink {
  /** Resolves once the link is up; rejects with `CONNECTION_LOST` when it cannot be opened. */
  open(): Promise<void>;
  /** `auth` names the caller on a link that has not signed in (yet). */
  call(method: CloudMethod, params: unknown, auth?: PacketAuth): Promise<unknown>;
  onEvent(listener: (event: CloudEvent) => void): void;
  /** Called when the way to the cloud is lost for good. */
  onClose(listener: () => void): void;
  close(): void;
}

export type LinkFactory = () => CloudLink;

/** The plain {code, message} record a refused call rejects with. */
export interface SdkErrorRecord {
  code: number;
  message: string;
  data?: unknown;
}

/** What a call rejects with when the way to the cloud is lost under it or cannot be opened. */
export const CONNECTION_LOST: SdkErrorRecord = { code: 2801, message: 'the connection to the chat cloud was lost' };

export function isConnectionLost(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { code?: unknown }).code === CONNECTION_LOST.code;
}

export function toErrorRecord(error: unknown): SdkErrorRecord {
  if (typeof error === 'object' && error !== null && 'code' in error && 'message' in error) {
    return { code: Number((error as { code: unknown }).code), message: String((error as { message: unknown }).message) };
  }
  return { code: -1, message: error instanceof Error ? error.message : String(error) };
}

/** Answers and events cross a JSON boundary in both transports, so nothing is shared by reference. */
function copy<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

/** A link to a cloud in the same process, for unit tests; it behaves like the socket link. */
export function inProcessLinks(cloud: ChatCloud): LinkFactory {
  return () => {
    const session = new CloudSession(cloud);
    const closeListeners: (() => void)[] = [];
    return {
      open: () => Promise.resolve(),
      async call(method, params, auth) {
        await Promise.resolve();
        if (!isCloudMethod(method)) throw { code: 2000, message: `unknown method ${String(method)}` };
        try {
          return copy(session.call(method, copy(params), auth && copy(auth)));
        } catch (error) {
          throw toErrorRecord(error);
        }
      },
      onEvent(listener) {
        session.onEvent((event) => {
          const delivered = copy(event);
          queueMicrotask(() => listener(delivered));
        });
      },
      onClose(listener) {
        closeListeners.push(listener);
      },
      close() {
        session.close();
      },
    };
  };
}
