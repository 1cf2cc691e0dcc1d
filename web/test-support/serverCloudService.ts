import WebSocket from 'ws';
import { call } from '../../stand-ins/server/test-support';
import type { RunningServer } from '../../stand-ins/server/app';
import { createStandInSdk } from '../../stand-ins/sdk/module';
import type { TestHand } from '../../stand-ins/sdk/test-hand';
import TIMUploadPlugin from '../../stand-ins/sdk/upload-plugin';
import { WebSocketLink, type SocketFactory, type SocketLike } from '../../stand-ins/sdk/websocket-link';
import { ImService } from '../chat-service/imService';
import type { ChatSdkModule } from '../chat-service/sdk/sdk-types';
import standInFriendPlugin from '../../stand-ins/sdk/friend-plugin';

const plainSockets: SocketFactory = (url) => new WebSocket(url) as unknown as SocketLike;

/**
 * A chat service whose stand-in SDK talks to the stand-in server's cloud over WebSockets (made by
 * `sockets`, a network a test may cut), with the hand of that SDK, for end-to-end tests.
 */
export async function standInOverServerCloud(server: RunningServer, sockets: SocketFactory = plainSockets): Promise<{ service: ImService; hand: TestHand }> {
  const config = (await call(server, '/app/setting/imConfig')).envelope.data as { appId: number; cloudUrl: string };
  const { sdk, hand } = createStandInSdk({ links: () => new WebSocketLink(config.cloudUrl, sockets) });
  const service = new ImService({
    adapter: { loadSdk: async () => sdk as unknown as ChatSdkModule, loadSdkPlugins: async () => [standInFriendPlugin], loadUploadPlugin: async () => TIMUploadPlugin, loadCallEngine: async () => null },
    readAppId: () => config.appId,
    warn: () => undefined,
  });
  return { service, hand };
}

/** A chat service whose stand-in SDK talks to the stand-in server's cloud over a WebSocket, for end-to-end tests. */
export async function serviceOverServerCloud(server: RunningServer): Promise<ImService> {
  return (await standInOverServerCloud(server)).service;
}
