import { imService } from '../chat-service';
import { isDesktopShell } from '../shell/platform/platform';
import { changeFriendAllowTypeThroughMainWindow, readFriendAllowTypeFromMainWindow } from './friendAllowBridge';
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
 * signed-in one; in the browser build the settings run inside the signed-in page itself.
 */
export function createFriendAllowTypeAccess(desktop: boolean = isDesktopShell()): FriendAllowTypeAccess {
  const onProfileChanged = (callback: (() => void) | null) => imService.setOnSelfProfileUpdatedCallback(callback);
  if (desktop) {
    return {
      read: () => readFriendAllowTypeFromMainWindow(),
      change: (type) => changeFriendAllowTypeThroughMainWindow(type),
      onProfileChanged,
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
