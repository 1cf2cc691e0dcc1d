import type { ImService, UserProfile } from '../../chat-service';
import type { SearchedUserProfile, UserSearchService } from '../../calls/backend/userSearchApi';
import type { FriendApiService } from '../../contacts/services/friendApi';
import { localizeFriendAddError, pickFriendRequestWording } from '../../contacts/detail/friendRequestTexts';
import { StorageKeys } from '../../shell/storage/storageKeys';
import type { HomeContext } from '../state/homeContext';
import { closeUserProfilePane, type ProfilePlacement, type UserProfilePaneData } from '../state/homeState';
import type { ContactListsApi } from './useContactLists';
import { trimmedThrownTextOr as errorText } from '../../shell/errorText';
import type { MessageCacheApi } from '../messages/useMessageCache';
import { buildUserProfilePaneData, type FriendRelation, type UserSearchMemory } from './userProfilePane';

export type FriendProfileIm = Pick<
  ImService,
  'isFriend' | 'getFriendApplications' | 'getUserProfiles' | 'removeFromBlacklist' | 'acceptFriendApplication' | 'refuseFriendApplication' | 'addFriend'
>;

export interface FriendProfileServices {
  im: FriendProfileIm;
  friendApi: Pick<FriendApiService, 'acceptFriendRequest' | 'rejectFriendRequest' | 'sendRequest' | 'syncAccepted' | 'getPendingRequestSearchBy'>;
  userSearch: Pick<UserSearchService, 'query'>;
  memory: UserSearchMemory;
  random?: () => number;
}

export interface OpenUserProfileRequest {
  userId: string;
  anchorEl: HTMLElement | null;
  preferredPlacement?: string;
}

export interface UserPreviewLoad {
  user: SearchedUserProfile;
  keyword: string;
  queryBy: string;
}

/** Codes of a friend request that was sent, or that was already waiting. */
const REQUEST_SENT_CODES = new Set([0, 30539]);

type ContactLoads = Pick<ContactListsApi, 'loadBlacklist' | 'loadFriendApplications' | 'loadFriends' | 'loadGroups'>;
type ProfileState = Pick<HomeContext, 'state'>;

const listedRows = (state: HomeContext['state']) => ({ friendRows: state.friendRows, conversationRows: state.conversationRows });

/**
 * Whether the pane an action started from is still the one shown: opening, previewing or closing a
 * pane starts a new one, whose dialogs and busy marks a late answer must leave alone.
 */
function paneShown(state: HomeContext['state']): () => boolean {
  const token = state.profileLoadToken;
  return () => token === state.profileLoadToken;
}

/** The look-ups that fill a user's pane: the relation, the business profile and the chat profile. */
function profileLookups({ state }: ProfileState, { im, friendApi, userSearch, memory }: Pick<FriendProfileServices, 'im' | 'friendApi' | 'userSearch' | 'memory'>) {
  async function loadFriendRelation(userId: string): Promise<FriendRelation> {
    if (userId === '') return { isFriend: false, isBlocked: false, hasIncomingRequest: false, outgoingRequestPending: false, incomingRequestSearchBy: '' };
    const [isFriend, applications] = await Promise.all([im.isFriend(userId), im.getFriendApplications().catch(() => [])]);
    const mine = applications.filter((application) => application.userID === userId);
    const hasIncomingRequest = !isFriend && mine.some((application) => application.direction === 'received');
    const incomingRequestSearchBy = hasIncomingRequest ? ((await friendApi.getPendingRequestSearchBy(userId).catch(() => null)) ?? '') : '';
    return {
      isFriend,
      isBlocked: state.blacklistUserIds.includes(userId),
      hasIncomingRequest,
      outgoingRequestPending: !isFriend && !hasIncomingRequest && mine.some((application) => application.direction === 'sent'),
      incomingRequestSearchBy,
    };
  }

  const querySearched = (userId: string) => userSearch.query({ id: userId }).catch(() => null);

  /**
   * The three look-ups of a user, run side by side: the relation, the business profile and the chat
   * profile. `answered` is told after each answer, with everything gathered so far.
   */
  async function lookUpProfile(userId: string, searchedStart: SearchedUserProfile | null, answered: (record: UserProfilePaneData) => void): Promise<UserProfilePaneData> {
    let relation: FriendRelation | null = null;
    let searched = searchedStart;
    let imProfile: UserProfile | null = null;
    const build = () => buildUserProfilePaneData(userId, listedRows(state), imProfile, searched, relation, memory.getForUser(userId));
    await Promise.allSettled([
      loadFriendRelation(userId).then((answer) => {
        relation = answer;
        answered(build());
      }),
      querySearched(userId).then((answer) => {
        if (answer) searched = answer;
        answered(build());
      }),
      im
        .getUserProfiles([userId])
        .then((answer) => {
          imProfile = answer[0] ?? null;
          answered(build());
        })
        .catch(() => undefined),
    ]);
    return build();
  }

  /** Rebuilds the open pane of a user from fresh look-ups, after an action changed what they show. */
  async function refreshUserProfilePane(userId: string): Promise<UserProfilePaneData> {
    const record = await lookUpProfile(userId, null, () => undefined);
    if (state.userProfilePane?.userId === userId) state.userProfilePane = record;
    return record;
  }

  /** The first load of a pane; each answer rebuilds it while its load is still the latest. */
  async function runLookups(userId: string, searchedStart: SearchedUserProfile | null): Promise<void> {
    const token = ++state.profileLoadToken;
    await lookUpProfile(userId, searchedStart, (record) => {
      if (token === state.profileLoadToken) state.userProfilePane = record;
    });
    if (token === state.profileLoadToken) state.userProfilePaneLoading = false;
  }

  return { loadFriendRelation, refreshUserProfilePane, runLookups };
}

/** Opening and closing the pane of a user, and the preview of a searched user. */
function profilePane({ state, storage }: Pick<HomeContext, 'state' | 'storage'>, memory: UserSearchMemory, { runLookups }: Pick<ReturnType<typeof profileLookups>, 'runLookups'>) {
  function openUserProfile(request: OpenUserProfileRequest): void {
    const userId = (request.userId ?? '').trim();
    if (userId === '' || userId === (storage.get(StorageKeys.imUserId) ?? '').trim()) return;
    const where = state.activeTab;
    const allowed = (where === 'chats' && state.currentConversationId !== '') || where === 'contacts' || where === 'moments' || state.addFriendGroupDialogOpen;
    if (!allowed) return;
    state.userProfileAnchorEl = request.anchorEl;
    state.userProfilePreferredPlacement = (request.preferredPlacement as ProfilePlacement | undefined) ?? 'right';
    state.userProfilePaneOpen = true;
    state.userProfilePane = buildUserProfilePaneData(userId, listedRows(state));
    state.userProfilePaneLoading = true;
    void runLookups(userId, null);
  }

  function loadUserPreview(request: UserPreviewLoad): void {
    const userId = (request.user?.id ?? '').trim();
    if (userId === '') return;
    memory.setForUser(userId, { queryBy: request.queryBy ?? '', keyword: request.keyword ?? '' });
    state.userProfilePaneOpen = false;
    state.userProfilePaneLoading = true;
    state.userProfileActionLoading = false;
    state.userProfilePane = buildUserProfilePaneData(userId, listedRows(state), null, request.user, null, memory.getForUser(userId));
    void runLookups(userId, request.user);
  }

  function clearUserPreview(): void {
    if (state.userProfilePaneOpen) return;
    state.profileLoadToken += 1;
    state.userProfilePaneLoading = false;
    state.userProfileActionLoading = false;
    state.userProfilePane = null;
  }

  function closeUserProfile(): void {
    closeUserProfilePane(state);
  }

  return { openUserProfile, loadUserPreview, clearUserPreview, closeUserProfile };
}

/** The friend request dialog: its wording, its remark and the request sent. */
function friendRequestDialog(
  { state, toast }: Pick<HomeContext, 'state' | 'toast'>,
  { im, friendApi, random }: Pick<FriendProfileServices, 'im' | 'friendApi' | 'random'>,
  lists: ContactLoads,
  refreshUserProfilePane: (userId: string) => Promise<UserProfilePaneData>,
) {
  function refreshAddFriendWording(): void {
    state.addFriendWording = pickFriendRequestWording(state.profileName, random);
  }

  function openAddFriendDialog(): void {
    refreshAddFriendWording();
    state.addFriendRemark = '';
    state.addFriendDialogOpen = true;
  }

  function closeAddFriendDialog(): void {
    if (!state.addFriendSubmitting) state.addFriendDialogOpen = false;
  }

  async function submitFriendRequest(): Promise<void> {
    const pane = state.userProfilePane;
    const wording = state.addFriendWording.trim();
    if (!pane || pane.userId === '' || wording === '' || state.addFriendSubmitting) return;
    const remark = state.addFriendRemark.trim();
    const shown = paneShown(state);
    state.addFriendSubmitting = true;
    try {
      const result = await im.addFriend(pane.userId, { wording, remark, source: 'AddSource_Type_vekta_k' });
      if (!REQUEST_SENT_CODES.has(result.code)) {
        toast.error(localizeFriendAddError(result.code, result.message));
        return;
      }
      await friendApi
        .sendRequest({ toUserId: pane.userId, wording, remark, searchBy: pane.requestSearchBy, searchValue: pane.requestSearchValue })
        .catch(() => undefined);
      await lists.loadFriends();
      await lists.loadFriendApplications();
      const record = await refreshUserProfilePane(pane.userId);
      if (shown()) state.addFriendDialogOpen = false;
      if (record.isFriend) {
        await friendApi.syncAccepted(pane.userId, 'manual', remark === '' ? undefined : remark).catch(() => undefined);
        toast.success('已添加为好友');
      } else if (result.code === 30539 || record.outgoingRequestPending) toast.success('好友申请已发送，请等待对方同意');
      else toast.success('好友申请已发送');
    } catch (error) {
      toast.error(errorText(error, '添加好友失败'));
    } finally {
      if (shown()) state.addFriendSubmitting = false;
    }
  }

  return { refreshAddFriendWording, openAddFriendDialog, closeAddFriendDialog, submitFriendRequest };
}

/** The dialog that refuses a friend request, with its reason. */
function friendRejectionDialog(
  { state, toast }: Pick<HomeContext, 'state' | 'toast'>,
  { im, friendApi }: Pick<FriendProfileServices, 'im' | 'friendApi'>,
  lists: ContactLoads,
  refreshUserProfilePane: (userId: string) => Promise<UserProfilePaneData>,
) {
  function openRejectFriendDialog(): void {
    state.rejectFriendReason = '';
    state.rejectFriendDialogOpen = true;
  }

  function closeRejectFriendDialog(): void {
    if (!state.rejectFriendSubmitting) state.rejectFriendDialogOpen = false;
  }

  async function submitFriendRejection(reason: string): Promise<void> {
    const pane = state.userProfilePane;
    if (!pane?.hasIncomingRequest || state.rejectFriendSubmitting) return;
    const shown = paneShown(state);
    state.rejectFriendSubmitting = true;
    state.userProfileActionLoading = true;
    try {
      await im.refuseFriendApplication(pane.userId);
      await friendApi.rejectFriendRequest(pane.userId, reason).catch(() => undefined);
      await lists.loadFriendApplications();
      await refreshUserProfilePane(pane.userId);
      if (shown()) state.rejectFriendDialogOpen = false;
      toast.success('已拒绝');
    } catch (error) {
      toast.error(errorText(error, '拒绝好友申请失败'));
    } finally {
      if (shown()) {
        state.rejectFriendSubmitting = false;
        state.userProfileActionLoading = false;
      }
    }
  }

  return { openRejectFriendDialog, closeRejectFriendDialog, submitFriendRejection };
}

/** The pane's buttons: message a friend, unblock, accept or refuse a request, or ask to become friends. */
function profileActions(
  { state, toast, neighbours }: Pick<HomeContext, 'state' | 'toast' | 'neighbours'>,
  cache: Pick<MessageCacheApi, 'openConversation'>,
  lists: ContactLoads,
  { im, friendApi }: Pick<FriendProfileServices, 'im' | 'friendApi'>,
  links: {
    refreshUserProfilePane(userId: string): Promise<UserProfilePaneData>;
    closeUserProfile(): void;
    openAddFriendDialog(): void;
    openRejectFriendDialog(): void;
  },
) {
  const { refreshUserProfilePane, closeUserProfile, openAddFriendDialog, openRejectFriendDialog } = links;

  async function handleProfilePrimaryAction(): Promise<void> {
    const pane = state.userProfilePane;
    if (!pane || state.userProfileActionLoading) return;
    if (pane.isFriend) {
      closeUserProfile();
      await cache.openConversation(`C2C${pane.userId}`);
      return;
    }
    if (pane.outgoingRequestPending) {
      toast.success('好友申请已发送，请等待对方同意');
      return;
    }
    if (!pane.isBlocked && !pane.hasIncomingRequest) {
      openAddFriendDialog();
      return;
    }
    const shown = paneShown(state);
    state.userProfileActionLoading = true;
    try {
      if (pane.isBlocked) {
        await im.removeFromBlacklist([pane.userId]);
        await neighbours.friendOpQueue.runOrEnqueueUnblock(pane.userId);
        await lists.loadBlacklist();
        await refreshUserProfilePane(pane.userId);
        toast.success('已取消拉黑');
      } else {
        await im.acceptFriendApplication(pane.userId);
        await friendApi.acceptFriendRequest(pane.userId).catch(() => undefined);
        await lists.loadFriends();
        await lists.loadFriendApplications();
        await refreshUserProfilePane(pane.userId);
        toast.success('已通过');
      }
    } catch (error) {
      toast.error(errorText(error, '操作失败'));
      // Settled elsewhere meanwhile (another client accepted, a peer withdrew): the cloud's record decides the pane.
      await Promise.all([lists.loadFriends(), lists.loadFriendApplications(), lists.loadBlacklist()]).catch(() => undefined);
      if (shown()) await refreshUserProfilePane(pane.userId).catch(() => undefined);
    } finally {
      if (shown()) state.userProfileActionLoading = false;
    }
  }

  function handleProfileSecondaryAction(): void {
    if (!state.userProfilePane?.hasIncomingRequest || state.userProfileActionLoading) return;
    openRejectFriendDialog();
  }

  async function handlePreviewPrimaryAction(): Promise<void> {
    const wasFriend = state.userProfilePane?.isFriend === true;
    await handleProfilePrimaryAction();
    if (wasFriend) state.addFriendGroupDialogOpen = false;
  }

  return { handleProfilePrimaryAction, handleProfileSecondaryAction, handlePreviewPrimaryAction };
}

/** The "add a friend or group" dialog, and the group conversations opened from it and from the contacts. */
function groupOpenings({ state }: ProfileState, cache: Pick<MessageCacheApi, 'openConversation'>, lists: ContactLoads, pane: Pick<ReturnType<typeof profilePane>, 'closeUserProfile' | 'clearUserPreview'>) {
  const { closeUserProfile, clearUserPreview } = pane;

  function openAddFriendGroupDialog(): void {
    state.addFriendGroupDialogOpen = true;
  }

  function closeAddFriendGroupDialog(): void {
    if (state.userProfilePaneOpen && state.activeTab !== 'contacts') closeUserProfile();
    if (!state.userProfilePaneOpen) clearUserPreview();
    state.addFriendGroupDialogOpen = false;
  }

  async function openJoinedGroupConversation(conversationId: string): Promise<void> {
    closeAddFriendGroupDialog();
    state.activeTab = 'chats';
    await lists.loadGroups();
    await cache.openConversation(conversationId);
  }

  async function openGroupConversationFromContacts(groupId: string): Promise<void> {
    const id = (groupId ?? '').trim();
    if (id === '') return;
    closeUserProfile();
    state.activeTab = 'chats';
    await lists.loadGroups();
    await cache.openConversation(`GROUP${id}`);
  }

  return { openAddFriendGroupDialog, closeAddFriendGroupDialog, openJoinedGroupConversation, openGroupConversationFromContacts };
}

/**
 * The profile pane of a user and what it offers: messaging, unblocking, accepting or refusing a
 * request, and asking to become friends; also the "find people" dialog's preview of a searched user.
 */
export function useFriendProfile(ctx: HomeContext, cache: Pick<MessageCacheApi, 'openConversation'>, lists: ContactLoads, services: FriendProfileServices) {
  const lookups = profileLookups(ctx, services);
  const pane = profilePane(ctx, services.memory, lookups);
  const requestDialog = friendRequestDialog(ctx, services, lists, lookups.refreshUserProfilePane);
  const rejectionDialog = friendRejectionDialog(ctx, services, lists, lookups.refreshUserProfilePane);
  const actions = profileActions(ctx, cache, lists, services, {
    refreshUserProfilePane: lookups.refreshUserProfilePane,
    closeUserProfile: pane.closeUserProfile,
    openAddFriendDialog: requestDialog.openAddFriendDialog,
    openRejectFriendDialog: rejectionDialog.openRejectFriendDialog,
  });
  return { loadFriendRelation: lookups.loadFriendRelation, refreshUserProfilePane: lookups.refreshUserProfilePane, ...pane, ...actions, ...requestDialog, ...rejectionDialog, ...groupOpenings(ctx, cache, lists, pane) };
}

export type FriendProfileApi = ReturnType<typeof useFriendProfile>;
