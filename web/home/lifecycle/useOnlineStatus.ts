import type { ImService, UserStatus } from '../../chat-service';
import type { HomeState } from '../state/homeState';

export type StatusIm = Pick<ImService, 'isLoggedIn' | 'getUserStatus' | 'subscribeUserStatus' | 'unsubscribeUserStatus' | 'unsubscribeAllUserStatus' | 'isOnlineUserStatus'>;

const ROW_ID_PREFIXES = ['conv-', 'friend-', 'group-'];

/** A user id the status service can take; row ids and ids with blanks never are. */
export function statusUserIdOf(id: string | undefined | null): string | null {
  const text = (id ?? '').trim();
  if (text === '' || /\s/.test(text) || ROW_ID_PREFIXES.some((prefix) => text.startsWith(prefix))) return null;
  return text;
}

export function collectStatusUserIds(state: Pick<HomeState, 'conversationRows' | 'friendRows'>): string[] {
  const ids = new Set<string>();
  for (const row of state.conversationRows) {
    const id = row.kind === 'c2c' ? statusUserIdOf(row.userId) : null;
    if (id !== null) ids.add(id);
  }
  for (const row of state.friendRows) {
    const id = statusUserIdOf(row.userId);
    if (id !== null) ids.add(id);
  }
  return [...ids];
}

const onlineText = (online: boolean) => (online ? '在线' : '离线');

/**
 * The online marks of one-to-one rows and friend rows: the chat service's subscription follows
 * the users of both lists, and pushed changes are applied while the setting is on.
 */
export function useOnlineStatus(state: HomeState, im: StatusIm) {
  function applyUserStatuses(statuses: ReadonlyMap<string, number>): void {
    const onlineOf = (id: string | undefined | null): boolean | null => {
      const usable = statusUserIdOf(id);
      const type = usable === null ? undefined : statuses.get(usable);
      return type === undefined ? null : im.isOnlineUserStatus(type);
    };
    let conversationsChanged = false;
    const conversationRows = state.conversationRows.map((row) => {
      const online = row.kind === 'c2c' ? onlineOf(row.userId) : null;
      if (online === null || online === row.online) return row;
      conversationsChanged = true;
      return { ...row, online };
    });
    let friendsChanged = false;
    const friendRows = state.friendRows.map((row) => {
      const online = onlineOf(row.userId);
      if (online === null || (online === row.online && row.statusText === onlineText(online))) return row;
      friendsChanged = true;
      return { ...row, online, statusText: onlineText(online) };
    });
    if (conversationsChanged) state.conversationRows = conversationRows;
    if (friendsChanged) state.friendRows = friendRows;
  }

  async function unsubscribeEverything(): Promise<void> {
    if (state.subscribedStatusUserIds.length === 0) return;
    await im.unsubscribeAllUserStatus();
    state.subscribedStatusUserIds = [];
  }

  async function syncOnce(): Promise<void> {
    if (!state.showOnlineStatus || !im.isLoggedIn) return;
    const ids = collectStatusUserIds(state);
    if (ids.length === 0) {
      await unsubscribeEverything();
      return;
    }
    const statuses = await im.getUserStatus(ids);
    if (statuses.size > 0) applyUserStatuses(statuses);
    const subscribed = new Set(state.subscribedStatusUserIds);
    const wanted = new Set(ids);
    const removed = state.subscribedStatusUserIds.filter((id) => !wanted.has(id));
    if (removed.length > 0) await im.unsubscribeUserStatus(removed);
    const added = ids.filter((id) => !subscribed.has(id));
    if (added.length > 0) await im.subscribeUserStatus(added);
    state.subscribedStatusUserIds = ids;
  }

  // One synchronisation at a time: a request during a run makes the run go once more, so two
  // overlapping runs never diff against the same old list and leave subscriptions behind.
  let running: Promise<void> | null = null;
  let runAgain = false;

  function syncStatusSubscriptions(): Promise<void> {
    if (running) {
      runAgain = true;
      return running;
    }
    running = (async () => {
      try {
        do {
          runAgain = false;
          await syncOnce();
        } while (runAgain);
      } finally {
        running = null;
      }
    })();
    return running;
  }

  async function applyOnlineStatusSetting(enabled: boolean): Promise<void> {
    if (enabled) {
      await syncStatusSubscriptions();
      return;
    }
    // A run in flight finishes first, so what it subscribed is cancelled too.
    await running?.catch(() => undefined);
    await unsubscribeEverything();
    state.conversationRows = state.conversationRows.map((row) => (row.kind === 'c2c' && row.online ? { ...row, online: false } : row));
    state.friendRows = state.friendRows.map((row) => (row.online || row.statusText !== '' ? { ...row, online: false, statusText: '' } : row));
  }

  /** Pushed statuses; the caller drops them while the setting is off. */
  function handleUserStatusUpdated(statuses: readonly UserStatus[]): void {
    const map = new Map<string, number>();
    for (const status of statuses) if (status.userID) map.set(status.userID, status.statusType);
    if (map.size > 0) applyUserStatuses(map);
  }

  return { applyUserStatuses, syncStatusSubscriptions, applyOnlineStatusSetting, handleUserStatusUpdated };
}
