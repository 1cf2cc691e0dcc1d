import { reactive, ref } from 'vue';
import type { FriendApplication, GroupApplication, UserProfile } from '../../chat-service';
import type { FriendRequestRecord } from '../services/friendApi';
import type { ContactServices } from '../services/contactServices';
import { errorMessageOr, thrownTextOr } from '../../shell/errorText';

export type ContactPanel = 'new-friends' | 'group-applications' | 'blacklist';

/** Numbers the loads of one list; the answer of a load is taken only while no later load has begun. */
function loadSequence(): () => () => boolean {
  let latest = 0;
  return () => {
    const mine = ++latest;
    return () => mine === latest;
  };
}

/** The pane's lists, its one running action and the loads of each panel. */
export function useContactsPanels(services: ContactServices) {
  const applications = ref<FriendApplication[]>([]);
  const sources = ref<Record<string, string>>({});
  const history = ref<FriendRequestRecord[]>([]);
  /** Why the history could not be read; empty while it reads or has been read. */
  const historyError = ref('');
  const groupApplications = ref<GroupApplication[]>([]);
  const blacklist = ref<UserProfile[]>([]);
  /** The public Velm ID of each blocked user, by chat user id, as the business profile gives it. */
  const blacklistVelmIds = ref<Record<string, string>>({});
  const loading = ref(false);
  const busyKey = ref('');
  const rejectDialog = reactive({ open: false, sending: false, target: null as FriendApplication | null, reason: '' });
  const groupConfirm = reactive({ open: false, running: false, action: 'agree' as 'agree' | 'reject', target: null as GroupApplication | null });
  // Loads overlap (refresh, panel change, refresh requests, reload after an action): an older answer must not undo a newer one.
  const applicationLoads = loadSequence();
  const historyLoads = loadSequence();
  const groupApplicationLoads = loadSequence();
  const blacklistLoads = loadSequence();

  async function loadApplications(): Promise<void> {
    const isLatest = applicationLoads();
    const list = [...(await services.im.getFriendApplications())].sort((a, b) => b.time - a.time);
    if (!isLatest()) return;
    applications.value = list;
    const received = [...new Set(list.filter((item) => item.direction === 'received').map((item) => item.userID).filter((id) => id !== ''))];
    if (received.length === 0) {
      sources.value = {};
      return;
    }
    const answers = await Promise.all(received.map((id) => services.friends.getPendingRequestSearchBy(id).catch(() => null)));
    if (!isLatest()) return;
    const next: Record<string, string> = {};
    received.forEach((id, index) => {
      const value = (answers[index] ?? '').trim();
      if (value !== '') next[id] = value;
    });
    sources.value = next;
  }

  async function loadHistory(): Promise<void> {
    const isLatest = historyLoads();
    try {
      const list = await services.friends.listRequestHistory(50);
      if (!isLatest()) return;
      history.value = list;
      historyError.value = '';
    } catch (error) {
      // Shown as an error the user can retry, never as an empty history.
      if (isLatest()) historyError.value = thrownTextOr(error, '加载好友申请记录失败');
    }
  }

  async function loadGroupApplications(): Promise<void> {
    const isLatest = groupApplicationLoads();
    const list = await services.im.getGroupApplications();
    if (!isLatest()) return;
    groupApplications.value = list.filter((item) => item.handleStatus === 0).sort((a, b) => b.addTime - a.addTime);
  }

  async function loadBlacklist(): Promise<void> {
    const isLatest = blacklistLoads();
    const ids = await services.im.getBlacklistUserIds();
    const profiles = ids.length > 0 ? await services.im.getUserProfiles(ids) : [];
    if (!isLatest()) return;
    blacklist.value = ids.map(
      (userID) => profiles.find((profile) => profile.userID === userID) ?? { userID, nick: '', avatar: '', signature: '', gender: '', location: '' },
    );
    const searched = await Promise.all(ids.map((userID) => services.users.query({ id: userID }).catch(() => null)));
    if (!isLatest()) return;
    const velmIds: Record<string, string> = {};
    ids.forEach((userID, index) => {
      const username = searched[index]?.username.trim() ?? '';
      if (username !== '') velmIds[userID] = username;
    });
    blacklistVelmIds.value = velmIds;
  }

  async function loadPanel(panel: ContactPanel): Promise<void> {
    loading.value = true;
    try {
      if (panel === 'blacklist') await loadBlacklist();
      else if (panel === 'group-applications') await loadGroupApplications();
      else {
        await loadApplications();
        await loadHistory();
      }
    } catch {
      // Loads show nothing on failure; the lists keep what they had.
    } finally {
      loading.value = false;
    }
  }

  /** A refresh request heard on the page: reload what the shown panel shows of the named scopes. */
  async function onRefreshRequest(panel: ContactPanel, scopes: readonly string[] | undefined): Promise<void> {
    if (!scopes || scopes.length === 0) return loadPanel(panel);
    try {
      if (panel === 'blacklist') {
        if (scopes.includes('blocks')) await loadBlacklist();
      } else if (panel === 'group-applications') {
        if (scopes.includes('groups')) await loadGroupApplications();
      } else if (scopes.includes('applications') || scopes.includes('friends')) await loadApplications();
    } catch {
      // As for every load.
    }
  }

  /**
   * Runs one action at a time. A failing step ends it with its message, and the list it acted on
   * is read again: the request may have been settled elsewhere (another client of the user), and
   * the cloud's record decides what the row shows.
   */
  async function runAction(key: string, steps: () => Promise<void>, readAgain: () => Promise<void>): Promise<boolean> {
    if (busyKey.value !== '') return false;
    busyKey.value = key;
    try {
      await steps();
      return true;
    } catch (error) {
      services.toast.error(errorMessageOr(error, '操作失败'));
      await readAgain();
      return false;
    } finally {
      busyKey.value = '';
    }
  }

  const readFriendRequestsAgain = async () => {
    await loadApplications();
    await loadHistory();
  };

  function acceptFriend(application: FriendApplication): Promise<boolean> {
    const userID = application.userID;
    return runAction(`friend-accept-${userID}`, async () => {
      await services.im.acceptFriendApplication(userID);
      await services.friends.acceptFriendRequest(userID);
      await services.refresh.requestContactRefresh({
        scopes: ['applications', 'friends', 'care', 'conversations', 'online-status', 'total-unread'],
        delayMs: 80,
        reason: 'accept-friend-application',
        userIDs: [userID],
      });
      services.toast.success('已通过');
      await loadApplications();
      await loadHistory();
    }, readFriendRequestsAgain);
  }

  function openReject(application: FriendApplication): void {
    Object.assign(rejectDialog, { open: true, target: application, reason: '' });
  }

  function closeReject(): void {
    if (rejectDialog.sending) return;
    Object.assign(rejectDialog, { open: false, target: null, reason: '' });
  }

  async function confirmReject(reason: string): Promise<void> {
    const target = rejectDialog.target;
    if (!target || rejectDialog.sending) return;
    rejectDialog.sending = true;
    try {
      await runAction(`friend-reject-${target.userID}`, async () => {
        await services.im.refuseFriendApplication(target.userID);
        await services.friends.rejectFriendRequest(target.userID, reason);
        await services.refresh.requestContactRefresh({ scopes: ['applications'], delayMs: 80, reason: 'reject-friend-application' });
        services.toast.success('已拒绝');
        await loadApplications();
        await loadHistory();
        Object.assign(rejectDialog, { open: false, target: null, reason: '' });
      }, readFriendRequestsAgain);
    } finally {
      rejectDialog.sending = false;
    }
  }

  function openGroupConfirm(application: GroupApplication, action: 'agree' | 'reject'): void {
    Object.assign(groupConfirm, { open: true, action, target: application });
  }

  function closeGroupConfirm(): void {
    if (groupConfirm.running) return;
    Object.assign(groupConfirm, { open: false, target: null });
  }

  async function confirmGroupApplication(): Promise<void> {
    const target = groupConfirm.target;
    if (!target || groupConfirm.running) return;
    const agree = groupConfirm.action === 'agree';
    groupConfirm.running = true;
    try {
      await runAction(`group-${agree ? 'accept' : 'reject'}-${target.groupID}-${target.fromUser}`, async () => {
        await services.im.handleGroupApplication(target, agree ? 'agree' : 'reject', agree ? '已同意' : '已拒绝');
        await services.refresh.requestGroupRefresh(80, agree ? 'accept-group-application' : 'reject-group-application');
        services.toast.success(agree ? '已同意' : '已拒绝');
        await loadGroupApplications();
        Object.assign(groupConfirm, { open: false, target: null });
      }, loadGroupApplications);
    } finally {
      groupConfirm.running = false;
    }
  }

  function removeFromBlacklist(userID: string): Promise<boolean> {
    return runAction(`blacklist-remove-${userID}`, async () => {
      await services.im.removeFromBlacklist([userID]);
      await services.friends.unblock(userID);
      await services.refresh.requestBlockAndFriendRefresh(80, 'remove-blacklist');
      services.toast.success('已移出黑名单');
      await loadBlacklist();
    }, loadBlacklist);
  }

  return {
    applications,
    sources,
    history,
    historyError,
    loadHistory,
    groupApplications,
    blacklist,
    blacklistVelmIds,
    loading,
    busyKey,
    rejectDialog,
    groupConfirm,
    loadPanel,
    onRefreshRequest,
    acceptFriend,
    openReject,
    closeReject,
    confirmReject,
    openGroupConfirm,
    closeGroupConfirm,
    confirmGroupApplication,
    removeFromBlacklist,
  };
}
