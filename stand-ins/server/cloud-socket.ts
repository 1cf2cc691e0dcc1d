import type { Server } from 'node:http';
import { WebSocketServer, type WebSocket } from 'ws';
import { toErrorRecord } from '../sdk/link.js';
import { conversationListSender } from '../cloud/list-frames.js';
import { CloudSession } from '../cloud/session.js';
import type { ServerFrame } from '../cloud/wire.js';
import { isAllowedOrigin } from './http/cors.js';
import type { LogSink } from './http/request-log.js';
import { readRequestFrame } from './wire-frames.js';
import type { StandInWorld } from './world.js';

export const CLOUD_PATH = '/cloud';
/** The cloud's frames are small; media travel in upload chunks of a few hundred KiB. */
export const MAX_FRAME_BYTES = 1024 * 1024;
/** Close code for a frame that is not a request. */
const UNREADABLE_FRAME = 1007;
/**
 * Each connection is pinged this often; one that has not answered the previous ping is taken as
 * lost (a page whose machine slept or whose network went away closes nothing), so its calls end
 * for the others as a page that closed its connection.
 */
export const HEARTBEAT_INTERVAL_MS = 15_000;

function send(socket: WebSocket, frame: ServerFrame): void {
  if (socket.readyState === socket.OPEN) socket.send(JSON.stringify(frame));
}

function pathOf(requestUrl: string | undefined): string | null {
  try {
    return new URL(requestUrl ?? '/', 'http://127.0.0.1').pathname;
  } catch {
    return null;
  }
}

/** The cloud over WebSocket: each connection is one SDK instance's session. */
export function attachCloudSocket(server: Server, world: () => StandInWorld, log: LogSink): { close(): Promise<void> } {
  const sockets = new WebSocketServer({ noServer: true, maxPayload: MAX_FRAME_BYTES });
  const answered = new WeakMap<WebSocket, boolean>();
  const heartbeat = setInterval(() => {
    for (const client of sockets.clients) {
      if (answered.get(client) === false) {
        client.terminate();
        continue;
      }
      answered.set(client, false);
      client.ping();
    }
  }, HEARTBEAT_INTERVAL_MS);
  heartbeat.unref();

  server.on('upgrade', (request, socket, head) => {
    socket.on('error', () => socket.destroy());
    const origin = request.headers.origin;
    if (pathOf(request.url) !== CLOUD_PATH || (origin !== undefined && !isAllowedOrigin(origin))) {
      socket.destroy();
      return;
    }
    sockets.handleUpgrade(request, socket, head, (ws) => sockets.emit('connection', ws));
  });

  sockets.on('connection', (ws: WebSocket) => {
    const session = new CloudSession(world().cloud);
    answered.set(ws, true);
    ws.on('pong', () => answered.set(ws, true));
    const frameOf = conversationListSender();
    session.onEvent((event) => send(ws, frameOf(event)));
    // Bad frames (invalid opcodes, oversized payloads) end this connection only; ws closes it.
    ws.on('error', (error) => log(`[stand-in] cloud socket closed: ${error.message}`));
    ws.on('message', (data, isBinary) => {
      const reading = isBinary ? ({ kind: 'unreadable' } as const) : readRequestFrame(String(data));
      if (reading.kind === 'unreadable') {
        ws.close(UNREADABLE_FRAME, 'not a request frame');
        return;
      }
      if (reading.kind === 'refused') {
        send(ws, { id: reading.id, error: reading.error });
        return;
      }
      try {
        send(ws, { id: reading.id, result: session.call(reading.method, reading.params, reading.auth) ?? null });
      } catch (error) {
        send(ws, { id: reading.id, error: toErrorRecord(error) });
      }
    });
    ws.on('close', () => session.close());
  });

  world().onReset(() => {
    for (const client of sockets.clients) client.close();
  });

  return {
    close: () =>
      new Promise((resolve) => {
        clearInterval(heartbeat);
        for (const client of sockets.clients) client.terminate();
        sockets.close(() => resolve());
      }),
  };
}
