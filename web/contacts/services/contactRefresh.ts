import { desktopShellEvents, type ShellEventBus } from '../../shell/bridge-requests/shellEvents';

export const CONTACT_REFRESH_EVENT = 'vk:contact-refresh-requested';

export type ContactRefreshScope =
  | 'applications'
  | 'friends'
  | 'blocks'
  | 'groups'
  | 'care'
  | 'conversations'
  | 'online-status'
  | 'total-unread';

/** What changed and must be reloaded; every field may be missing (then every scope, default delay). */
export interface ContactRefreshRequest {
  scopes?: ContactRefreshScope[];
  delayMs?: number;
  reason?: string;
  /** With the reason "accept-friend-application": the users whose requests were accepted here. */
  userIDs?: string[];
}

export interface ContactRefreshDeps {
  target: () => EventTarget;
  events: Pick<ShellEventBus, 'isDesktopShell' | 'emit'>;
}

export function createContactRefresh(deps: ContactRefreshDeps) {
  async function requestContactRefresh(request: ContactRefreshRequest = {}): Promise<void> {
    deps.target().dispatchEvent(new CustomEvent(CONTACT_REFRESH_EVENT, { detail: request }));
    if (!deps.events.isDesktopShell()) return;
    try {
      await deps.events.emit(CONTACT_REFRESH_EVENT, request);
    } catch {
      // The own page has heard it already; other windows reload at their next request.
    }
  }

  return {
    requestContactRefresh,
    requestBlockAndFriendRefresh: (delayMs: number, reason: string) =>
      requestContactRefresh({ scopes: ['blocks', 'friends'], delayMs, reason }),
    requestGroupRefresh: (delayMs: number, reason: string) => requestContactRefresh({ scopes: ['groups'], delayMs, reason }),
  };
}

export type ContactRefresh = ReturnType<typeof createContactRefresh>;

const pageContactRefresh = createContactRefresh({ target: () => window, events: desktopShellEvents });

export const requestContactRefresh = pageContactRefresh.requestContactRefresh;
export const requestBlockAndFriendRefresh = pageContactRefresh.requestBlockAndFriendRefresh;
export const requestGroupRefresh = pageContactRefresh.requestGroupRefresh;

/** The request of a refresh event, read defensively: the shell event comes from another page. */
export function contactRefreshRequestOf(detail: unknown): ContactRefreshRequest {
  if (typeof detail !== 'object' || detail === null) return {};
  const record = detail as Record<string, unknown>;
  const request: ContactRefreshRequest = {};
  if (Array.isArray(record['scopes'])) request.scopes = record['scopes'].filter((scope): scope is ContactRefreshScope => typeof scope === 'string');
  if (typeof record['delayMs'] === 'number') request.delayMs = record['delayMs'];
  if (typeof record['reason'] === 'string') request.reason = record['reason'];
  if (Array.isArray(record['userIDs'])) request.userIDs = record['userIDs'].filter((id): id is string => typeof id === 'string');
  return request;
}
