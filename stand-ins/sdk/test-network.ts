import WebSocket from 'ws';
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

/**
 * The network between the tests' SDK links and the stand-in server, which a test can pull the
 * plug on: `cut` drops every open socket at once, as a lost network does, and new sockets fail to
 * connect until `restore`.
 */
export class TestNetwork {
  private readonly open = new Set<WebSocket>();
  private down = false;

  readonly sockets: SocketFactory = (url) => {
    if (this.down) return unreachableSocket();
    const socket = new WebSocket(url);
    this.open.add(socket);
    socket.once('close', () => this.open.delete(socket));
    return socket as unknown as SocketLike;
  };

  cut(): void {
    this.down = true;
    for (const socket of this.open) socket.terminate();
  }

  restore(): void {
    this.down = false;
  }
}
