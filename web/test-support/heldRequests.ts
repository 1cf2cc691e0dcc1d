import WebSocket from 'ws';
import type { CloudMethod } from '../../stand-ins/cloud/methods';
import type { CloudLink, LinkFactory } from '../../stand-ins/sdk/link';
import type { SocketFactory, SocketLike } from '../../stand-ins/sdk/websocket-link';

/** One request held on its way to the cloud: `left` once the page sent it, `release` lets it reach the cloud. */
export interface HeldRequest {
  left: Promise<void>;
  release(): void;
}

interface Hold {
  method: CloudMethod;
  sent(): void;
  released: Promise<void>;
}

function methodOf(frame: string): string {
  try {
    const parsed: unknown = JSON.parse(frame);
    return typeof parsed === 'object' && parsed !== null ? String((parsed as Record<string, unknown>)['method']) : '';
  } catch {
    return '';
  }
}

/**
 * The way between one client's SDK and the cloud (the stand-in server's sockets, or the links to
 * an in-process cloud), on which a test holds the next request of a method before it reaches the
 * cloud, as a slow uplink does; the requests sent after it wait behind it, in order.
 */
export class HeldRequests {
  private readonly holds: Hold[] = [];

  private takeHold(method: string): Hold | null {
    const index = this.holds.findIndex((hold) => hold.method === method);
    return index < 0 ? null : this.holds.splice(index, 1)[0]!;
  }

  /** Links to an in-process cloud made by `inner`, with the holds on their way. */
  links(inner: LinkFactory): LinkFactory {
    return () => {
      const link = inner();
      let line = Promise.resolve();
      const held: CloudLink = {
        open: () => link.open(),
        call: (method, params, auth) => {
          const hold = this.takeHold(method);
          hold?.sent();
          const waitFor = hold ? hold.released : Promise.resolve();
          line = line.then(() => waitFor);
          return line.then(() => link.call(method, params, auth));
        },
        onEvent: (listener) => link.onEvent(listener),
        onClose: (listener) => link.onClose(listener),
        close: () => link.close(),
      };
      return held;
    };
  }

  readonly sockets: SocketFactory = (url) => {
    const socket = new WebSocket(url);
    const send = socket.send.bind(socket);
    let line = Promise.resolve();
    socket.send = ((frame: string) => {
      const hold = this.takeHold(methodOf(frame));
      hold?.sent();
      const waitFor = hold ? hold.released : Promise.resolve();
      line = line.then(() => waitFor).then(() => send(frame));
    }) as typeof socket.send;
    return socket as unknown as SocketLike;
  };

  /** Holds the next request of `method` that the client sends. */
  holdNext(method: CloudMethod): HeldRequest {
    let sent: () => void = () => undefined;
    let release: () => void = () => undefined;
    const left = new Promise<void>((resolve) => (sent = resolve));
    const released = new Promise<void>((resolve) => (release = resolve));
    this.holds.push({ method, sent, released });
    return { left, release };
  }
}
