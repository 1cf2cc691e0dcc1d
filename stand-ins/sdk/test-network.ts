import WebSocket from 'ws';
import type { CloudMethod } from '../cloud/methods.js';
import type { HeldPart } from './test-links.js';
import type { SocketFactory, SocketLike } from './websocket-link.js';

const CLOSED = 3;

/** A socket that cannot reach the server: it reports an error and closes as soon as it is watched. */
function unreachableSocket(): SocketLike {
  const socket: SocketLike = {
    readyState: CLOSED,
    onopen: null,
    onmessage: null,
    onclose: null,
    onerror: null,
    send() {
      throw new Error('the socket is closed');
    },
    close() {},
  };
  setTimeout(() => {
    socket.onerror?.({});
    socket.onclose?.({});
  }, 0);
  return socket;
}

function frameField(frame: string, field: 'id' | 'method'): unknown {
  try {
    const parsed: unknown = JSON.parse(frame);
    return typeof parsed === 'object' && parsed !== null ? (parsed as Record<string, unknown>)[field] : undefined;
  } catch {
    return undefined;
  }
}

/**
 * The network between the tests' SDK links and the stand-in server, which a test can pull the
 * plug on: `cut` drops every open socket at once, as a lost network does, and new sockets fail to
 * connect until `restore`.
 */
export class TestNetwork {
  /** The calls held so far, as "method:part", in order. */
  readonly held: string[] = [];
  private readonly open = new Set<WebSocket>();
  private readonly holds: { method: CloudMethod; part: HeldPart }[] = [];
  private down = false;

  /**
   * Holds the next `times` calls of the method, one a socket, until their socket is cut: the
   * request never reaches the server, or it does and its answer never comes back.
   */
  hold(method: CloudMethod, part: HeldPart, times = 1): void {
    for (let time = 0; time < times; time += 1) this.holds.push({ method, part });
  }

  readonly sockets: SocketFactory = (url) => {
    if (this.down) return unreachableSocket();
    const socket = new WebSocket(url);
    this.open.add(socket);
    socket.once('close', () => this.open.delete(socket));
    this.holdOn(socket);
    return socket as unknown as SocketLike;
  };

  private holdOn(socket: WebSocket): void {
    let heldHere = false;
    const withheld = new Set<unknown>();
    const send = socket.send.bind(socket);
    socket.send = ((frame: string) => {
      const index = heldHere ? -1 : this.holds.findIndex((hold) => hold.method === frameField(frame, 'method'));
      if (index < 0) return send(frame);
      heldHere = true;
      const { method, part } = this.holds.splice(index, 1)[0]!;
      this.held.push(`${method}:${part}`);
      if (part === 'answer') {
        withheld.add(frameField(frame, 'id'));
        send(frame);
      }
    }) as typeof socket.send;
    // The link reads what comes back through `onmessage`; a withheld answer never gets there.
    let onmessage: ((event: { data: unknown }) => void) | null = null;
    Object.defineProperty(socket, 'onmessage', { configurable: true, get: () => onmessage, set: (handler: typeof onmessage) => (onmessage = handler) });
    socket.on('message', (data: WebSocket.RawData) => {
      const frame = String(data);
      if (!withheld.has(frameField(frame, 'id'))) onmessage?.({ data: frame });
    });
  }

  cut(): void {
    this.down = true;
    for (const socket of this.open) socket.terminate();
  }

  restore(): void {
    this.down = false;
  }
}
