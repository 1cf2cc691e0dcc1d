import type { CloudMethod } from '../../cloud/methods.js';
import type { PacketAuth } from '../../cloud/wire.js';
import { CONNECTION_LOST, isConnectionLost, type CloudLink } from '../link.js';
import type { SdkTimers } from '../timers.js';

/** What a call rejects with when no answer came within its time since it was last sent. */
export const NETWORK_TIMEOUT = { code: 2801, message: 'NETWORK_TIMEOUT' };

export interface RequestOptions {
  /** How long the call waits for its answer after each sending. */
  timeoutMs: number;
  /** Whether a link lost under the call sends it again over the next one; otherwise it fails. */
  resend: boolean;
  /** The credentials the call carries of its own, so that the cloud answers it on a link not signed in yet. */
  auth?: PacketAuth;
}

interface PendingRequest {
  readonly method: CloudMethod;
  readonly params: unknown;
  readonly options: RequestOptions;
  readonly resolve: (answer: unknown) => void;
  readonly reject: (error: unknown) => void;
  /** The link the call was last sent on; null while it waits for one. */
  sentOn: CloudLink | null;
  timer: unknown;
}

/**
 * The calls waiting for their answers, as the vendor's channel keeps them: a call whose link is
 * lost stays, is sent again when a link is back and fails only when no answer came within its time
 * since it was last sent.
 */
export class PendingRequests {
  private readonly waiting = new Set<PendingRequest>();

  /** `keepsLost` tells whether a link lost now will be won back, so that its calls wait for the next one. */
  constructor(
    private readonly timers: () => SdkTimers,
    private readonly keepsLost: () => boolean,
  ) {}

  /** Sends the call over `link`, or keeps it for the next link when there is none now. */
  request(link: CloudLink | null, method: CloudMethod, params: unknown, options: RequestOptions): Promise<unknown> {
    return new Promise((resolve, reject) => {
      const request: PendingRequest = { method, params, options, resolve, reject, sentOn: null, timer: null };
      this.waiting.add(request);
      this.send(request, link);
    });
  }

  /** Sends every waiting call again over the new link, each with its time started afresh. */
  resendAll(link: CloudLink): void {
    for (const request of this.waiting) this.send(request, link);
  }

  /** Ends with the error every call not sent over `live`, the link still up (a sign-out). */
  abandon(error: unknown, live: CloudLink | null): void {
    for (const request of [...this.waiting]) {
      if (live === null || request.sentOn !== live) this.settle(request, () => request.reject(error));
    }
  }

  /** The methods of the calls waiting now, oldest first; tests read it. */
  get methods(): CloudMethod[] {
    return [...this.waiting].map((request) => request.method);
  }

  private send(request: PendingRequest, link: CloudLink | null): void {
    request.sentOn = link;
    const timers = this.timers();
    if (request.timer !== null) timers.clearTimeout(request.timer);
    request.timer = timers.setTimeout(() => this.settle(request, () => request.reject(NETWORK_TIMEOUT)), request.options.timeoutMs);
    if (link === null) return;
    link.call(request.method, request.params, request.options.auth).then(
      (answer) => {
        if (request.sentOn === link) this.settle(request, () => request.resolve(answer));
      },
      (error: unknown) => {
        if (request.sentOn !== link) return;
        if (isConnectionLost(error) && request.options.resend && this.keepsLost()) {
          request.sentOn = null;
          return;
        }
        this.settle(request, () => request.reject(isConnectionLost(error) ? CONNECTION_LOST : error));
      },
    );
  }

  private settle(request: PendingRequest, end: () => void): void {
    if (!this.waiting.delete(request)) return;
    this.timers().clearTimeout(request.timer);
    end();
  }
}
