import { imService } from '../../chat-service';
import { requestContactRefresh } from '../../contacts/services/contactRefresh';
import { acceptsShellEventFrom } from '../../settings/services/settingsEvents';
import { AuthApi } from '../../shell/auth/authApi';
import { listen } from '../../shell/bridge';
import { serveMainWindowImProfileUpdates } from '../../shell/bridge-requests/imProfileBridge';
import { ImRuntimeConfig } from '../../shell/config/imRuntimeConfig';
import { invokeNative } from '../../shell/native/invokeNative';
import { StorageKv } from '../../shell/storage/storageKv';
import { toast } from '../../shell/widgets/toast';
import { createHomeController } from './homeController';
import { createPageNeighbours } from '../state/homeNeighbours';
import type { HomePlatform } from '../state/homeState';
import type { HomeShell } from './useHomeLifecycle';

/** The native shell as the main window uses it: its commands, the events of the windows it listens to, and the profile bridge. */
const desktopShell: HomeShell = {
  invoke: (command, args) => invokeNative(command, args),
  async listen(event, handler) {
    const unlisten = await listen(event, (message) => {
      if (acceptsShellEventFrom(event, message.source)) handler(message.payload);
    });
    return () => void unlisten().catch(() => undefined);
  },
  serveProfileBridge: (handler) => serveMainWindowImProfileUpdates(handler),
};

/** The main window's controller over this page's own services; the desktop shell only where there is one. */
export function createPageHomeController(platform: HomePlatform) {
  return createHomeController({
    platform,
    im: imService,
    neighbours: createPageNeighbours(),
    storage: StorageKv,
    toast,
    runtime: ImRuntimeConfig,
    shell: platform.isDesktop ? desktopShell : null,
    page: window,
    requestContactRefresh: (request) => void requestContactRefresh(request),
    getUserInfo: () => AuthApi.getUserInfoWithAutoRefresh(),
  });
}
