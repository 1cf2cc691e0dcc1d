import WebSocket from 'ws';
import { call } from '../../stand-ins/server/test-support';
import type { RunningServer } from '../../stand-ins/server/app';
import { createStandInSdk } from '../../stand-ins/sdk/module';
import TIMUploadPlugin from '../../stand-ins/sdk/upload-plugin';
import { WebSocketLink, type SocketLike } from '../../stand-ins/sdk/websocket-link';
import { ImService } from '../chat-service/imService';
import type { ChatSdkModule } from '../chat-service/sdk-types';
import standInFriendPlugin from '../../stand-ins/sdk/friend-plugin';

/** A chat service whose stand-in SDK talks to the stand-in server's cloud over a WebSocket, for end-to-end tests. */
export async function serviceOverServerCloud(server: RunningServer): Promise<ImService> {
  const config = (await call(server, '/app/setting/imConfig')).envelope.data as { appId: number; cloudUrl: string };
  const { sdk } = createStandInSdk({ links: () => new WebSocketLink(config.cloudUrl, (url) => new WebSocket(url) as unknown as SocketLike) });
  return new ImService({
    adapter: { loadSdk: async () => sdk as unknown as ChatSdkModule, loadSdkPlugins: async () => [standInFriendPlugin], loadUploadPlugin: async () => TIMUploadPlugin, loadCallEngine: async () => null },
    readAppId: () => config.appId,
    warn: () => undefined,
  });
}
