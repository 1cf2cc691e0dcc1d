import { imService } from '../../chat-service';
import { isDesktopShell } from '../../shell/platform/platform';
import { changeFriendAllowTypeThroughMainWindow, listenMainWindowProfileChanges, readFriendAllowTypeFromMainWindow } from './friendAllowBridge';
import { normalizeFriendAllowType, type FriendAllowType } from './privacySettings';

/** Where the settings read and change the chat profile's friend-adding rule. */
export interface FriendAllowTypeAccess {
  read(): Promise<FriendAllowType | null>;
  change(type: FriendAllowType): Promise<void>;
  /** Runs the callback when the own chat profile changes; null removes it. */
  onProfileChanged(callback: (() => void) | null): void;
}

/**
 * Inside the desktop shell the settings window asks the main window, whose chat service is the
 * signed-in one, and hears from it when the own profile changes; in the browser build the
 * settings run inside the signed-in page itself.
 */
export function createFriendAllowTypeAccess(desktop: boolean = isDesktopShell()): FriendAllowTypeAccess {
  const onProfileChanged = (callback: (() => void) | null) => imService.setOnSelfProfileUpdatedCallback(callback);
  if (desktop) {
    // The main window tells of its own profile's changes; the latest callback only is kept.
    let stopListening: Promise<() => void> | null = null;
    return {
      read: () => readFriendAllowTypeFromMainWindow(),
      change: (type) => changeFriendAllowTypeThroughMainWindow(type),
      onProfileChanged(callback) {
        const previous = stopListening;
        stopListening = callback ? listenMainWindowProfileChanges(callback).catch(() => () => undefined) : null;
        void previous?.then((stop) => stop());
      },
    };
  }
  return {
    async read() {
      const answer = await imService.getFriendAllowTypeFromIm().catch(() => undefined);
      return answer === undefined || answer === null ? null : normalizeFriendAllowType(answer);
    },
    change: (type) => imService.setFriendAllowType(type),
    onProfileChanged,
  };
}
