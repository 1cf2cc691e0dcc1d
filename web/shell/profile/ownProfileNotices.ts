import { desktopShellEvents, type ShellEventBus } from '../bridge-requests/shellEvents';
import { USER_PROFILE_UPDATE_SOURCES, USER_PROFILE_UPDATED_EVENT } from './profileApi';

export interface OwnProfileNoticeDeps {
  target: () => EventTarget;
  events: Pick<ShellEventBus, 'isDesktopShell' | 'listen'>;
}

function userInfoOf(payload: unknown): Record<string, unknown> | null {
  const info = typeof payload === 'object' && payload !== null ? (payload as { userInfo?: unknown }).userInfo : null;
  return typeof info === 'object' && info !== null && !Array.isArray(info) ? (info as Record<string, unknown>) : null;
}

/**
 * Calls the handler with the user information of every "vk:user-profile-updated" notice: from this
 * page, and inside the shell from the windows that may change the profile. Answers the way to stop.
 */
export async function listenOwnProfileNotices(deps: OwnProfileNoticeDeps, handler: (userInfo: Record<string, unknown> | null) => void): Promise<() => void> {
  const onDom = (event: Event) => handler(userInfoOf((event as CustomEvent<unknown>).detail));
  deps.target().addEventListener(USER_PROFILE_UPDATED_EVENT, onDom);
  const unlisten = deps.events.isDesktopShell()
    ? await deps.events
        .listen(USER_PROFILE_UPDATED_EVENT, ({ payload, source }) => {
          if (USER_PROFILE_UPDATE_SOURCES.has(source)) handler(userInfoOf(payload));
        })
        .catch(() => null)
    : null;
  return () => {
    deps.target().removeEventListener(USER_PROFILE_UPDATED_EVENT, onDom);
    void unlisten?.().catch(() => undefined);
  };
}

export const pageOwnProfileNoticeDeps: OwnProfileNoticeDeps = { target: () => window, events: desktopShellEvents };
