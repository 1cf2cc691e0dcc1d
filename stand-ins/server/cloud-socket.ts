import type { Server } from 'node:http';
import { WebSocketServer, type WebSocket } from 'ws';
import { toErrorRecord } from '../sdk/link.js';
import { isCloudMethod } from '../cloud/methods.js';
import type { ServerFrame, WireRequest } from '../cloud/wire.js';
import { isAllowedOrigin } from './http/cors.js';
import type { StandInWorld } from './world.js';

export const CLOUD_PATH = '/cloud';

function send(socket: WebSocket, frame: ServerFrame): void {
  if (socket.readyState === socket.OPEN) socket.send(JSON.stringify(frame));
}

/** The cloud over WebSocket: each connection is one SDK instance's session. */
export function attachCloudSocket(server: Server, world: () => StandInWorld): { close(): Promise<void> } {
  const sockets = new WebSocketServer({ noServer: true });

  server.on('upgrade', (request, socket, head) => {
    const { pathname } = new URL(request.url ?? '/', 'http://127.0.0.1');
    const origin = request.headers.origin;
    if (pathname !== CLOUD_PATH || (origin !== undefined && !isAllowedOrigin(origin))) {
      socket.destroy();
      return;
    }
    sockets.handleUpgrade(request, socket, head, (ws) => sockets.emit('connection', ws));
  });

  sockets.on('connection', (ws: WebSocket) => {
    const session = world().cloud.connect();
    session.onEvent((event) => send(ws, { event }));
    ws.on('message', (data) => {
      let request: WireRequest;
      try {
        request = JSON.parse(String(data)) as WireRequest;
      } catch {
        return;
      }
      if (typeof request.id !== 'number') return;
      if (!isCloudMethod(request.method)) {
        send(ws, { id: request.id, error: { code: 2000, message: `unknown method ${String(request.method)}` } });
        return;
      }
      try {
        send(ws, { id: request.id, result: session.call(request.method, request.params) ?? null });
      } catch (error) {
        send(ws, { id: request.id, error: toErrorRecord(error) });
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
        for (const client of sockets.clients) client.terminate();
        sockets.close(() => resolve());
      }),
  };
}
