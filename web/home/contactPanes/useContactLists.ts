import type { FriendApplication, FriendEntry, GroupApplication, GroupEntry, UserProfile } from '../../chat-service';
import { buildFriendRemarkMap, EMPTY_SIGNATURE_TEXT, indexFriendRows, toFriendListItem, toGroupListItem, type FriendRemarkMap } from '../state/conversationRows';
import type { HomeContext } from '../state/homeContext';
import { wholeCountOf } from '../state/wholeCount';

const MIN_CONTACT_REFRESH_MS = 120;

/** What the contact lists hand on to the parts of the view that own them. */
export interface ContactListHooks {
  /** Renews the online-status subscriptions of the listed peers and friends. */
  renewOnlineStatus(): Promise<void>;
  /** New applications that arrived while the view is open. */
  announceFriendApplications(applications: FriendApplication[]): void;
  announceGroupApplications(applications: GroupApplication[]): void;
  /** The changed profiles reach the loaded messages and the member patches. */
  patchProfiles(profiles: Map<string, UserProfile>): void;
}

/** What the contact lists take from the conversation list: the rows named after friends, and its refresh. */
export interface ContactListLinks {
  refreshConversationRows(remarks?: FriendRemarkMap): void;
  refreshConversationList(): Promise<void>;
}

export function friendApplicationKey(application: FriendApplication): string {
  return `${application.userID}::${wholeCountOf(application.time)}`;
}

export function groupApplicationKey(application: GroupApplication): string {
  return `${application.groupID}::${application.fromUser}::${wholeCountOf(application.addTime)}`;
}

/**
 * The applications of a load that were never seen, and the keys seen afterwards. The first load of
 * a session finds what was already waiting and announces none of it; later, an application counts
 * as seen only once it was announced, so a load that announces nothing leaves it for the next one.
 */
export function takeNewApplications<T>(loaded: readonly (readonly [string, T])[], seenBefore: ReadonlySet<string>, loadedBefore: boolean, announce: boolean): { fresh: T[]; seen: Set<string> } {
  if (!loadedBefore) return { fresh: [], seen: new Set(loaded.map(([key]) => key)) };
  const unseen = loaded.filter(([key]) => !seenBefore.has(key));
  const seen = new Set(loaded.filter(([key]) => announce || seenBefore.has(key)).map(([key]) => key));
  return { fresh: announce ? unseen.map(([, application]) => application) : [], seen };
}

/** The friend rows, the conversation rows named after them, and the report of friends added elsewhere. */
function friendList(
  { state, book, im, neighbours }: Pick<HomeContext, 'state' | 'book' | 'im' | 'neighbours'>,
  conversations: Pick<ContactListLinks, 'refreshConversationRows'>,
  hooks: Pick<ContactListHooks, 'patchProfiles'>,
) {
  const signedIn = () => im.isLoggedIn;

  function setFriendRows(entries: readonly FriendEntry[]): void {
    const previous = new Map(state.friendRows.map((row) => [row.userId, row] as const));
    state.friendRows = entries.map((entry) => toFriendListItem(entry, previous.get(entry.userID)));
    conversations.refreshConversationRows(buildFriendRemarkMap(entries));
  }

  async function loadFriends(): Promise<void> {
    if (!signedIn()) return;
    setFriendRows(await im.getFriendList());
  }

  function detectNewFriends(entries: readonly FriendEntry[]): void {
    if (!book.friendListSeen) {
      book.friendListSeen = true;
      return;
    }
    const known = new Set(state.friendRows.map((row) => row.userId));
    for (const entry of entries) {
      if (known.has(entry.userID)) continue;
      if (book.locallyAcceptedFriendIds.delete(entry.userID)) continue;
      book.friendsToReport.add(entry.userID);
    }
  }

  async function reportAcceptedFriends(): Promise<void> {
    for (const userId of [...book.friendsToReport]) {
      const remark = state.friendRows.find((row) => row.userId === userId)?.remark.trim() ?? '';
      try {
        await neighbours.friendApi.syncAccepted(userId, 'auto', remark === '' ? undefined : remark);
        book.friendsToReport.delete(userId);
      } catch {
        // Kept for the next report.
      }
    }
  }

  function applyUpdatedProfiles(profiles: UserProfile[]): void {
    if (profiles.length === 0) return;
    const byId = new Map(profiles.map((profile) => [profile.userID, profile] as const));
    state.friendRows = state.friendRows.map((row) => {
      const profile = byId.get(row.userId);
      if (!profile) return row;
      const remark = row.remark.trim();
      const signature = profile.signature.trim() || row.signature || EMPTY_SIGNATURE_TEXT;
      return { ...row, avatar: profile.avatar || row.avatar, remark, name: remark || profile.nick || row.name, signature, statusText: signature };
    });
    const friends = indexFriendRows(state.friendRows);
    state.conversationRows = state.conversationRows.map((row) => {
      const profile = row.kind === 'c2c' && row.userId ? byId.get(row.userId) : undefined;
      if (!profile || !row.userId) return row;
      return { ...row, title: friends.get(row.userId)?.name || profile.nick || row.title, avatar: profile.avatar || row.avatar };
    });
    conversations.refreshConversationRows();
    hooks.patchProfiles(byId);
  }

  return { setFriendRows, loadFriends, detectNewFriends, reportAcceptedFriends, applyUpdatedProfiles };
}

/** The received friend applications and the untreated group applications, their counts and the new ones announced. */
function applicationLists({ state, book, im }: Pick<HomeContext, 'state' | 'book' | 'im'>, hooks: Pick<ContactListHooks, 'announceFriendApplications' | 'announceGroupApplications'>) {
  const signedIn = () => im.isLoggedIn;

  async function loadFriendApplications(options: { notifyNew?: boolean } = {}): Promise<void> {
    if (!signedIn()) return;
    const received = (await im.getFriendApplications().catch(() => [])).filter((application) => application.direction === 'received');
    state.friendApplicationUnreadCount = received.length;
    const { fresh, seen } = takeNewApplications(received.map((application) => [friendApplicationKey(application), application]), book.seenFriendApplicationKeys, book.friendApplicationsLoaded, options.notifyNew === true);
    book.seenFriendApplicationKeys = seen;
    book.friendApplicationsLoaded = true;
    if (fresh.length > 0) hooks.announceFriendApplications(fresh);
  }

  async function loadGroupApplications(options: { notifyNew?: boolean } = {}): Promise<void> {
    if (!signedIn()) return;
    const pending = (await im.getGroupApplications().catch(() => [])).filter((application) => application.handleStatus === 0);
    state.groupApplicationUnreadCount = pending.length;
    const { fresh, seen } = takeNewApplications(pending.map((application) => [groupApplicationKey(application), application]), book.seenGroupApplicationKeys, book.groupApplicationsLoaded, options.notifyNew === true);
    book.seenGroupApplicationKeys = seen;
    book.groupApplicationsLoaded = true;
    if (fresh.length > 0) hooks.announceGroupApplications(fresh);
  }

  return { loadFriendApplications, loadGroupApplications };
}

/** The group rows and the blacklist. */
function groupAndBlacklists({ state, im }: Pick<HomeContext, 'state' | 'im'>) {
  const signedIn = () => im.isLoggedIn;

  function setGroupRows(entries: readonly GroupEntry[]): void {
    state.groupRows = entries.map(toGroupListItem);
  }

  async function loadGroups(): Promise<void> {
    if (signedIn()) setGroupRows(await im.getGroupList());
  }

  async function loadBlacklist(): Promise<void> {
    if (signedIn()) state.blacklistUserIds = await im.getBlacklistUserIds();
  }

  return { setGroupRows, loadGroups, loadBlacklist };
}

/** The debounced reloads of friends, groups and the blacklist, run one after another on one chain. */
function contactReloads(
  { state }: Pick<HomeContext, 'state'>,
  loads: Pick<ReturnType<typeof friendList>, 'loadFriends' | 'reportAcceptedFriends'> & Pick<ReturnType<typeof applicationLists>, 'loadGroupApplications'> & Pick<ReturnType<typeof groupAndBlacklists>, 'loadGroups' | 'loadBlacklist'>,
  conversations: Pick<ContactListLinks, 'refreshConversationList'>,
  hooks: Pick<ContactListHooks, 'renewOnlineStatus'>,
) {
  const { loadFriends, reportAcceptedFriends, loadGroupApplications, loadGroups, loadBlacklist } = loads;
  let friendsTimer: ReturnType<typeof setTimeout> | null = null;
  let groupsTimer: ReturnType<typeof setTimeout> | null = null;
  let blacklistTimer: ReturnType<typeof setTimeout> | null = null;
  let contactTaskChain: Promise<void> = Promise.resolve();

  function runContactTask(task: () => Promise<void>): Promise<void> {
    contactTaskChain = contactTaskChain.then(task).catch(() => undefined);
    return contactTaskChain;
  }

  function debounced(current: ReturnType<typeof setTimeout> | null, delayMs: number, task: () => Promise<void>, store: (timer: ReturnType<typeof setTimeout> | null) => void): void {
    if (current !== null) clearTimeout(current);
    store(
      setTimeout(
        () => {
          store(null);
          void runContactTask(task);
        },
        Math.max(MIN_CONTACT_REFRESH_MS, delayMs),
      ),
    );
  }

  function scheduleFriendsRefresh(delayMs = 400): void {
    debounced(
      friendsTimer,
      delayMs,
      async () => {
        await loadFriends();
        await reportAcceptedFriends();
        await conversations.refreshConversationList();
        if (state.showOnlineStatus) await hooks.renewOnlineStatus();
      },
      (timer) => (friendsTimer = timer),
    );
  }

  function scheduleGroupsRefresh(delayMs = 300): void {
    debounced(
      groupsTimer,
      delayMs,
      async () => {
        await loadGroups();
        await loadGroupApplications();
      },
      (timer) => (groupsTimer = timer),
    );
  }

  function scheduleBlacklistRefresh(delayMs = 300): void {
    debounced(blacklistTimer, delayMs, loadBlacklist, (timer) => (blacklistTimer = timer));
  }

  function cancelContactRefreshes(): void {
    for (const timer of [friendsTimer, groupsTimer, blacklistTimer]) if (timer !== null) clearTimeout(timer);
    friendsTimer = groupsTimer = blacklistTimer = null;
  }

  return { runContactTask, scheduleFriendsRefresh, scheduleGroupsRefresh, scheduleBlacklistRefresh, cancelContactRefreshes };
}

/** The contact lists and counters as a new session starts them. */
function resetContactLists({ state, book }: Pick<HomeContext, 'state' | 'book'>): void {
  state.friendRows = [];
  state.groupRows = [];
  state.blacklistUserIds = [];
  state.friendApplicationUnreadCount = 0;
  state.groupApplicationUnreadCount = 0;
  book.seenFriendApplicationKeys = new Set();
  book.seenGroupApplicationKeys = new Set();
  book.friendsToReport = new Set();
  book.locallyAcceptedFriendIds = new Set();
  book.friendListSeen = false;
  book.friendApplicationsLoaded = false;
  book.groupApplicationsLoaded = false;
}

/**
 * The friend, application, group and blacklist lists, their debounced reloads, which run one after
 * another, and the report of friends added elsewhere.
 */
export function useContactLists(ctx: HomeContext, conversations: ContactListLinks, hooks: ContactListHooks) {
  const { state } = ctx;
  const friends = friendList(ctx, conversations, hooks);
  const applications = applicationLists(ctx, hooks);
  const groups = groupAndBlacklists(ctx);
  const reloads = contactReloads(ctx, { ...friends, ...applications, ...groups }, conversations, hooks);
  const { setFriendRows, reportAcceptedFriends, detectNewFriends } = friends;
  const { setGroupRows } = groups;
  const { scheduleFriendsRefresh, scheduleGroupsRefresh, scheduleBlacklistRefresh } = reloads;

  const renewWhileShown = () => {
    if (state.showOnlineStatus) void hooks.renewOnlineStatus().catch(() => undefined);
  };

  function handleFriendListUpdated(entries: FriendEntry[]): void {
    detectNewFriends(entries);
    if (entries.length > 0 || state.friendRows.length === 0) {
      setFriendRows(entries);
      void reportAcceptedFriends();
      renewWhileShown();
      return;
    }
    scheduleFriendsRefresh(420);
  }

  function handleGroupListUpdated(entries: GroupEntry[]): void {
    setGroupRows(entries);
    scheduleGroupsRefresh(420);
  }

  function handleBlacklistUpdated(update: { userIDs: string[] }): void {
    state.blacklistUserIds = [...update.userIDs];
    scheduleBlacklistRefresh(420);
  }

  return {
    ...friends,
    handleFriendListUpdated,
    ...applications,
    ...groups,
    handleGroupListUpdated,
    handleBlacklistUpdated,
    ...reloads,
    resetContactListState: () => resetContactLists(ctx),
  };
}

export type ContactListsApi = ReturnType<typeof useContactLists>;
