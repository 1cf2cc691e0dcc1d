import { onBeforeUnmount, onMounted } from 'vue';
import { serveMainWindowFriendAllowType, type FriendAllowTypeHandler } from '../../settings/privacy/friendAllowBridge';
import { normalizeFriendAllowType } from '../../settings/privacy/privacySettings';

/** The parts of the chat service the settings window's friend-adding rule needs. */
export interface FriendAllowChat {
  readonly isLoggedIn: boolean;
  getFriendAllowTypeFromIm(): Promise<number | null>;
  setFriendAllowType(type: number): Promise<void>;
  addOnSelfProfileUpdatedListener(listener: () => void): void;
  removeOnSelfProfileUpdatedListener(listener: () => void): void;
}

const NOT_SIGNED_IN = 'IM未登录，请先在主窗口完成登录';

/** The main window reads and changes the rule in its signed-in chat profile for the settings window. */
export function friendAllowTypeHandler(im: FriendAllowChat): FriendAllowTypeHandler {
  return {
    async read() {
      if (!im.isLoggedIn) throw new Error(NOT_SIGNED_IN);
      const type = await im.getFriendAllowTypeFromIm();
      return type === null ? null : normalizeFriendAllowType(type);
    },
    async change(type) {
      if (!im.isLoggedIn) throw new Error(NOT_SIGNED_IN);
      await im.setFriendAllowType(type);
    },
    watchProfile(listener) {
      im.addOnSelfProfileUpdatedListener(listener);
      return () => im.removeOnSelfProfileUpdatedListener(listener);
    },
  };
}

/** Serves the settings window's requests while the home view is mounted (desktop only). */
export function useFriendAllowTypeBridge(im: FriendAllowChat, serve: typeof serveMainWindowFriendAllowType = serveMainWindowFriendAllowType): void {
  let stop: (() => void) | null = null;
  let unmounted = false;
  onMounted(async () => {
    const stopServing = await serve(friendAllowTypeHandler(im)).catch(() => null);
    if (unmounted) stopServing?.();
    else stop = stopServing;
  });
  onBeforeUnmount(() => {
    unmounted = true;
    stop?.();
  });
}
