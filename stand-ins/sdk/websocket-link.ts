import type { CloudEvent } from '../cloud/events.js';
import type { CloudMethod } from '../cloud/methods.js';
import { conversationListReader } from '../cloud/list-frames.js';
import type { PacketAuth, ServerFrame, WireRequest, WireRequestId } from '../cloud/wire.js';
import { CONNECTION_LOST, type CloudLink } from './link.js';

/** The part of the WebSocket interface the link uses; the browser's and the `ws` package's both fit. */
export interface SocketLike {
  readonly readyState: number;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
  send(data: string): void;
  close(): void;
}

export type SocketFactory = (url: string) => SocketLike;

const OPEN = 1;

export function browserSockets(): SocketFactory {
  return (url) => new WebSocket(url) as unknown as SocketLike;
}

/** A link over one WebSocket to the stand-in server's cloud. */
export class WebSocketLink implements CloudLink {
  private readonly socket: SocketLike;
  private readonly opened: Promise<void>;
  private readonly pending = new Map<WireRequestId, { resolve: (value: unknown) => void; reject: (error: unknown) => void }>();
  private readonly eventListeners: ((event: CloudEvent) => void)[] = [];
  private readonly closeListeners: (() => void)[] = [];
  private readonly readList = conversationListReader();
  private nextId = 1;
  private closed = false;

  constructor(url: string, sockets: SocketFactory = browserSockets()) {
    this.socket = sockets(url);
    this.opened = new Promise((resolve, reject) => {
      this.socket.onopen = () => resolve();
      this.socket.onerror = () => reject(CONNECTION_LOST);
    });
    this.opened.catch(() => undefined);
    this.socket.onmessage = (event) => this.receive(event.data);
    this.socket.onclose = () => this.lost();
  }

  open(): Promise<void> {
    return this.closed ? Promise.reject(CONNECTION_LOST) : this.opened;
  }

  async call(method: CloudMethod, params: unknown, auth?: PacketAuth): Promise<unknown> {
    if (this.closed) throw CONNECTION_LOST;
    await this.opened;
    if (this.closed) throw CONNECTION_LOST;
    const id = this.nextId++;
    const request: WireRequest = { id, method, params, ...(auth ? { auth } : {}) };
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.socket.send(JSON.stringify(request));
    });
  }

  onEvent(listener: (event: CloudEvent) => void): void {
    this.eventListeners.push(listener);
  }

  onClose(listener: () => void): void {
    this.closeListeners.push(listener);
  }

  close(): void {
    this.closed = true;
    if (this.socket.readyState <= OPEN) this.socket.close();
  }

  private receive(data: unknown): void {
    let frame: ServerFrame;
    try {
      frame = JSON.parse(String(data)) as ServerFrame;
    } catch {
      return;
    }
    if ('event' in frame || 'listChanges' in frame) {
      const event = this.readList('event' in frame ? frame.event : frame);
      if (event) for (const listener of this.eventListeners) listener(event);
      return;
    }
    const waiter = this.pending.get(frame.id);
    if (!waiter) return;
    this.pending.delete(frame.id);
    if ('error' in frame) waiter.reject(frame.error);
    else waiter.resolve(frame.result);
  }

  private lost(): void {
    const wasOpen = !this.closed;
    this.closed = true;
    for (const waiter of this.pending.values()) waiter.reject(CONNECTION_LOST);
    this.pending.clear();
    if (wasOpen) for (const listener of this.closeListeners) listener();
  }
}
