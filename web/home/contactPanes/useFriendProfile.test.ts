import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushPromises } from '@vue/test-utils';
import type { SearchedUserProfile } from '../../calls/backend/userSearchApi';
import type { FriendApplication, UserProfile } from '../../chat-service';
import { conversationItem, homeKit } from '../../test-support/homeKit';
import { replaceConversationItems } from '../state/conversationRows';
import { useFriendProfile } from './useFriendProfile';
import { buildUserProfilePaneData, createUserSearchMemory } from './userProfilePane';

let dispose: (() => void) | null = null;
afterEach(() => {
  dispose?.();
  dispose = null;
});

const application = (userID: string, direction: 'received' | 'sent'): FriendApplication => ({ userID, avatar: '', nick: '', wording: '', source: '', time: 0, type: '', direction });
const searchedDan: SearchedUserProfile = { id: 'dan', username: 'dan_v', nickname: 'Dan', sex: '1', province: '浙江', city: '杭州', userLevel: 3 };

function profileKit() {
  const kit = homeKit({ storage: { im_user_id: 'alice' } });
  dispose = kit.dispose;
  kit.state.activeTab = 'contacts';
  kit.state.profileName = 'Alice';
  let friends = new Set<string>(['bob']);
  let applications: FriendApplication[] = [];
  const im = {
    isFriend: vi.fn(async (id: string) => friends.has(id)),
    getFriendApplications: vi.fn(async () => applications),
    getUserProfiles: vi.fn(async (ids: unknown[]): Promise<UserProfile[]> => ids.map((id) => ({ userID: String(id), nick: `nick-${id}`, avatar: '', signature: '', gender: '', location: '' }))),
    removeFromBlacklist: vi.fn(async () => undefined),
    acceptFriendApplication: vi.fn(async () => undefined),
    refuseFriendApplication: vi.fn(async () => undefined),
    addFriend: vi.fn(async () => ({ code: 0, message: '' })),
  };
  const friendApi = {
    acceptFriendRequest: vi.fn(async () => undefined),
    rejectFriendRequest: vi.fn(async () => undefined),
    sendRequest: vi.fn(async () => undefined),
    syncAccepted: vi.fn(async () => undefined),
    getPendingRequestSearchBy: vi.fn(async (_id: unknown) => null as string | null),
  };
  const userSearch = { query: vi.fn(async ({ id }: { id?: unknown }) => (id === 'dan' ? searchedDan : null)) };
  const memory = createUserSearchMemory();
  for (const name of ['loadFriends', 'loadFriendApplications', 'loadBlacklist', 'loadGroups'] as const) vi.spyOn(kit.lists, name).mockImplementation(async () => undefined);
  const openConversation = vi.fn(async () => undefined);
  const profile = useFriendProfile(kit.ctx, { openConversation }, kit.lists, { im: im as never, friendApi, userSearch, memory, random: () => 0.3 });
  return {
    kit,
    im,
    friendApi,
    userSearch,
    memory,
    profile,
    openConversation,
    setFriends: (ids: string[]) => (friends = new Set(ids)),
    setApplications: (list: FriendApplication[]) => (applications = list),
  };
}

describe('profile pane record', () => {
  const rows = {
    friendRows: [{ id: 'bob', userId: 'bob', remark: '', nick: 'bobnick', name: 'Bob', statusText: '', signature: 'hi', online: false, avatar: '' }],
    conversationRows: replaceConversationItems([], [conversationItem('C2Ccarol', { title: 'Carol', avatar: 'https://a/c.png' })]),
  };

  it.each([
    ['a friend without a remark by the friend name', 'bob', null, null, 'Bob'],
    ['a stranger with a conversation by its title', 'carol', null, null, 'Carol'],
    ['a stranger by the chat profile before the title', 'carol', { userID: 'carol', nick: 'Caz', avatar: '', signature: '', gender: 'Gender_Type_Female', location: '' }, null, 'Caz'],
    ['a searched user by the search nickname', 'dan', null, searchedDan, 'Dan'],
  ])('names %s', (_case, id, im, searched, name) => {
    expect(buildUserProfilePaneData(id, rows, im, searched).name).toBe(name);
  });

  it('fills gender, region, levels and the default signature from the look-ups', () => {
    const record = buildUserProfilePaneData('dan', rows, null, searchedDan, { isFriend: false, isBlocked: true, hasIncomingRequest: false, outgoingRequestPending: false, incomingRequestSearchBy: '' }, { queryBy: 'username', keyword: 'dan_v' });
    expect(record).toMatchObject({ vektaId: 'dan_v', gender: '女', region: '浙江 杭州', userLevel: 3, vipLevel: null, signature: '这家伙很懒，什么都没留下', isBlocked: true, requestSearchBy: 'username', requestSearchValue: 'dan_v' });
    expect(buildUserProfilePaneData('carol', rows, { userID: 'carol', nick: '', avatar: '', signature: '', gender: '1', location: '上海' }).gender).toBe('男');
    expect(buildUserProfilePaneData('carol', rows, { userID: 'carol', nick: '', avatar: '', signature: '', gender: '1', location: '上海' }).region).toBe('上海');
    expect(buildUserProfilePaneData('bob', rows).isFriend).toBe(true);
  });

  it('looks past the placeholders of the list rows to the business bio and avatar', () => {
    const placeholders = {
      friendRows: [{ id: 'friend-dan', userId: 'dan', remark: '', nick: '', name: 'Dan', statusText: '这家伙很懒,什么都没留下', signature: '这家伙很懒,什么都没留下', online: false, avatar: 'D' }],
      conversationRows: replaceConversationItems([], [conversationItem('C2Cdan', { title: 'Dan', avatar: 'D' })]),
    };
    const withBio = { ...searchedDan, bio: '爱爬山', avatar: 'https://a/dan.png' };
    expect(buildUserProfilePaneData('dan', placeholders, null, withBio)).toMatchObject({ signature: '爱爬山', avatar: 'https://a/dan.png' });
    expect(buildUserProfilePaneData('dan', placeholders, null, searchedDan)).toMatchObject({ signature: '这家伙很懒，什么都没留下', avatar: '' });
    expect(buildUserProfilePaneData('bob', rows).signature).toBe('hi');
  });
});

describe('finding and adding friends', () => {
  it('opens nothing for the own id or outside the tabs that show profiles', () => {
    const { kit, profile } = profileKit();
    profile.openUserProfile({ userId: ' alice ', anchorEl: null });
    expect(kit.state.userProfilePaneOpen).toBe(false);
    kit.state.activeTab = 'emoji';
    profile.openUserProfile({ userId: 'bob', anchorEl: null });
    expect(kit.state.userProfilePaneOpen).toBe(false);
    kit.state.addFriendGroupDialogOpen = true;
    profile.openUserProfile({ userId: 'bob', anchorEl: null });
    expect(kit.state.userProfilePaneOpen).toBe(true);
  });

  it('lets only the later of two quick openings reach the pane', async () => {
    const { kit, profile, im } = profileKit();
    let answerFirst!: (profiles: UserProfile[]) => void;
    im.getUserProfiles.mockImplementationOnce(() => new Promise((resolve) => (answerFirst = resolve)));
    profile.openUserProfile({ userId: 'carol', anchorEl: null });
    profile.openUserProfile({ userId: 'dan', anchorEl: null });
    await vi.waitFor(() => expect(kit.state.userProfilePaneLoading).toBe(false));
    answerFirst([{ userID: 'carol', nick: 'Carol', avatar: '', signature: '', gender: '', location: '' }]);
    await Promise.resolve();
    expect(kit.state.userProfilePane).toMatchObject({ userId: 'dan', name: 'nick-dan', vektaId: 'dan_v' });
  });

  it('leaves the pane closed when its look-up answers after another conversation was opened', async () => {
    const { kit, profile, im } = profileKit();
    kit.state.activeTab = 'chats';
    kit.state.currentConversationId = 'C2Ccarol';
    await Promise.resolve();
    let answer!: (profiles: UserProfile[]) => void;
    im.getUserProfiles.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    profile.openUserProfile({ userId: 'carol', anchorEl: null });
    expect(kit.state.userProfilePaneLoading).toBe(true);
    kit.state.currentConversationId = 'C2Cbob';
    await vi.waitFor(() => expect(kit.state.userProfilePaneOpen).toBe(false));
    answer([{ userID: 'carol', nick: 'Carol', avatar: '', signature: '', gender: '', location: '' }]);
    await flushPromises();
    expect([kit.state.userProfilePane, kit.state.userProfilePaneLoading]).toEqual([null, false]);
  });

  it('sends a request with how the user was found, and the backend learns of it', async () => {
    const { kit, profile, im, friendApi } = profileKit();
    kit.state.addFriendGroupDialogOpen = true;
    profile.loadUserPreview({ user: searchedDan, keyword: ' dan_v ', queryBy: 'username' });
    await vi.waitFor(() => expect(kit.state.userProfilePaneLoading).toBe(false));
    await profile.handlePreviewPrimaryAction();
    expect(kit.state).toMatchObject({ addFriendDialogOpen: true, addFriendWording: '路过这里的Alice，想加你为好友', addFriendRemark: '' });
    kit.state.addFriendRemark = '  ';
    await profile.submitFriendRequest();
    expect(im.addFriend).toHaveBeenCalledWith('dan', { wording: '路过这里的Alice，想加你为好友', remark: '', source: 'AddSource_Type_vekta_k' });
    expect(friendApi.sendRequest).toHaveBeenCalledWith({ toUserId: 'dan', wording: '路过这里的Alice，想加你为好友', remark: '', searchBy: 'username', searchValue: 'dan_v' });
    expect(kit.state.addFriendDialogOpen).toBe(false);
    expect(kit.toast.success).toHaveBeenCalledWith('好友申请已发送');
  });

  it.each([
    ['a request already waiting', { code: 30539, message: '' }, [], '好友申请已发送，请等待对方同意'],
    ['a user who accepts anyone', { code: 0, message: '' }, ['bob', 'dan'], '已添加为好友'],
  ])('counts %s as success', async (_case, answer, friendsAfter, text) => {
    const { kit, profile, im, friendApi, setFriends } = profileKit();
    profile.openUserProfile({ userId: 'dan', anchorEl: null });
    im.addFriend.mockImplementationOnce(async () => {
      setFriends(friendsAfter);
      return answer;
    });
    kit.state.addFriendWording = 'hi';
    kit.state.addFriendRemark = 'D';
    await profile.submitFriendRequest();
    expect(kit.toast.success).toHaveBeenCalledWith(text);
    if (friendsAfter.includes('dan')) expect(friendApi.syncAccepted).toHaveBeenCalledWith('dan', 'manual', 'D');
    else expect(friendApi.syncAccepted).not.toHaveBeenCalled();
  });

  it("a request answered after the profile was closed and another user's dialog opened leaves that dialog open and ready", async () => {
    const { kit, profile, im } = profileKit();
    let answer: () => void = () => undefined;
    im.addFriend.mockImplementationOnce(() => new Promise((resolve) => (answer = () => resolve({ code: 0, message: '' }))));
    profile.openUserProfile({ userId: 'dan', anchorEl: null });
    profile.openAddFriendDialog();
    const sending = profile.submitFriendRequest();
    profile.closeUserProfile();
    profile.openUserProfile({ userId: 'carol', anchorEl: null });
    profile.openAddFriendDialog();
    answer();
    await sending;
    expect(kit.state).toMatchObject({ addFriendDialogOpen: true, addFriendSubmitting: false });
    expect(kit.state.userProfilePane?.userId).toBe('carol');
    await profile.submitFriendRequest();
    expect(im.addFriend).toHaveBeenLastCalledWith('carol', expect.anything());
    expect(kit.state.addFriendDialogOpen).toBe(false);
  });

  it("a refusal answered after another user's profile opened leaves its reject dialog and buttons alone", async () => {
    const { kit, profile, im, setApplications } = profileKit();
    setApplications([application('dan', 'received'), application('carol', 'received')]);
    let answer: () => void = () => undefined;
    im.refuseFriendApplication.mockImplementationOnce(() => new Promise<undefined>((resolve) => (answer = () => resolve(undefined))));
    profile.openUserProfile({ userId: 'dan', anchorEl: null });
    await vi.waitFor(() => expect(kit.state.userProfilePane?.hasIncomingRequest).toBe(true));
    profile.handleProfileSecondaryAction();
    const refusing = profile.submitFriendRejection('不认识');
    profile.closeUserProfile();
    profile.openUserProfile({ userId: 'carol', anchorEl: null });
    await vi.waitFor(() => expect(kit.state.userProfilePane?.hasIncomingRequest).toBe(true));
    profile.handleProfileSecondaryAction();
    answer();
    await refusing;
    expect(kit.state).toMatchObject({ rejectFriendDialogOpen: true, rejectFriendSubmitting: false, userProfileActionLoading: false });
  });

  it('keeps the dialog open on a refusal and sends nothing without a wording', async () => {
    const { kit, profile, im, friendApi } = profileKit();
    profile.openUserProfile({ userId: 'dan', anchorEl: null });
    profile.openAddFriendDialog();
    kit.state.addFriendWording = '   ';
    await profile.submitFriendRequest();
    expect(im.addFriend).not.toHaveBeenCalled();
    kit.state.addFriendWording = 'hi';
    im.addFriend.mockResolvedValueOnce({ code: 30516, message: '' });
    await profile.submitFriendRequest();
    expect(kit.toast.error).toHaveBeenCalledWith('对方不允许任何人添加为好友');
    expect(friendApi.sendRequest).not.toHaveBeenCalled();
    expect(kit.state.addFriendDialogOpen).toBe(true);
  });

  it('a pending request only says so; an incoming one is accepted or refused', async () => {
    const { kit, profile, im, friendApi, setApplications } = profileKit();
    setApplications([application('dan', 'sent')]);
    profile.openUserProfile({ userId: 'dan', anchorEl: null });
    await vi.waitFor(() => expect(kit.state.userProfilePane?.outgoingRequestPending).toBe(true));
    await profile.handleProfilePrimaryAction();
    expect(kit.toast.success).toHaveBeenCalledWith('好友申请已发送，请等待对方同意');
    expect(kit.state.addFriendDialogOpen).toBe(false);

    setApplications([application('dan', 'received')]);
    profile.openUserProfile({ userId: 'dan', anchorEl: null });
    await vi.waitFor(() => expect(kit.state.userProfilePane?.hasIncomingRequest).toBe(true));
    profile.handleProfileSecondaryAction();
    expect(kit.state.rejectFriendDialogOpen).toBe(true);
    friendApi.rejectFriendRequest.mockRejectedValueOnce(new Error('offline'));
    await profile.submitFriendRejection('不认识');
    expect(im.refuseFriendApplication).toHaveBeenCalledWith('dan');
    expect(kit.toast.success).toHaveBeenCalledWith('已拒绝');
    expect(kit.state.rejectFriendDialogOpen).toBe(false);
  });

  it('unblocks from the profile through the friend queue', async () => {
    const { kit, profile, im } = profileKit();
    kit.state.blacklistUserIds = ['dan'];
    profile.openUserProfile({ userId: 'dan', anchorEl: null });
    await vi.waitFor(() => expect(kit.state.userProfilePane?.isBlocked).toBe(true));
    await profile.handleProfilePrimaryAction();
    expect(im.removeFromBlacklist).toHaveBeenCalledWith(['dan']);
    expect(kit.neighbours.friendOpQueue.runOrEnqueueUnblock).toHaveBeenCalledWith('dan');
    expect(kit.toast.success).toHaveBeenCalledWith('已取消拉黑');
  });

  it('messages a friend from the preview and closes the find dialog', async () => {
    const { kit, profile, openConversation } = profileKit();
    kit.state.addFriendGroupDialogOpen = true;
    profile.loadUserPreview({ user: { id: 'bob', username: 'bob', nickname: 'Bob' }, keyword: 'bob', queryBy: 'username' });
    await vi.waitFor(() => expect(kit.state.userProfilePane?.isFriend).toBe(true));
    await profile.handlePreviewPrimaryAction();
    expect(openConversation).toHaveBeenCalledWith('C2Cbob');
    expect(kit.state.addFriendGroupDialogOpen).toBe(false);
  });

  it('remembers how a user was found until the session ends', () => {
    const { kit, memory } = profileKit();
    kit.onSessionReset(() => memory.clear());
    memory.setForUser(' dan ', { queryBy: 'phone', keyword: ' 138 ' });
    memory.setForUser('eve', { queryBy: '', keyword: 'x' });
    expect(memory.getForUser('dan')).toEqual({ queryBy: 'phone', keyword: '138' });
    expect(memory.getForUser('eve')).toBeNull();
    kit.resetSessionState();
    expect(memory.getForUser('dan')).toBeNull();
  });
});

describe('the card after an action', () => {
  const danChat: UserProfile = { userID: 'dan', nick: '丹丹', avatar: 'https://a/dan.png', signature: '爱爬山', gender: 'Gender_Type_Male', location: '上海' };

  type Road = (kit: ReturnType<typeof profileKit>) => Promise<void>;
  const roads: [string, Road][] = [
    [
      'unblocking',
      async ({ kit, profile }) => {
        kit.state.blacklistUserIds = ['dan'];
        profile.openUserProfile({ userId: 'dan', anchorEl: null });
        await vi.waitFor(() => expect(kit.state.userProfilePaneLoading).toBe(false));
        kit.state.blacklistUserIds = [];
        await profile.handleProfilePrimaryAction();
      },
    ],
    [
      'accepting a request',
      async ({ kit, profile, setApplications, setFriends }) => {
        setApplications([application('dan', 'received')]);
        profile.openUserProfile({ userId: 'dan', anchorEl: null });
        await vi.waitFor(() => expect(kit.state.userProfilePaneLoading).toBe(false));
        setFriends(['bob', 'dan']);
        await profile.handleProfilePrimaryAction();
      },
    ],
    [
      'refusing a request',
      async ({ kit, profile, setApplications }) => {
        setApplications([application('dan', 'received')]);
        profile.openUserProfile({ userId: 'dan', anchorEl: null });
        await vi.waitFor(() => expect(kit.state.userProfilePaneLoading).toBe(false));
        setApplications([]);
        await profile.submitFriendRejection('');
      },
    ],
    [
      'sending a request',
      async ({ kit, profile, setApplications }) => {
        profile.openUserProfile({ userId: 'dan', anchorEl: null });
        await vi.waitFor(() => expect(kit.state.userProfilePaneLoading).toBe(false));
        setApplications([application('dan', 'sent')]);
        kit.state.addFriendWording = 'hi';
        await profile.submitFriendRequest();
      },
    ],
  ];

  it.each(roads)('keeps the chat profile after %s', async (_road, road) => {
    const kit = profileKit();
    kit.im.getUserProfiles.mockImplementation(async () => [danChat]);
    await road(kit);
    expect(kit.im.getUserProfiles).toHaveBeenCalledTimes(2);
    expect(kit.kit.state.userProfilePane).toMatchObject({ userId: 'dan', name: '丹丹', avatar: 'https://a/dan.png', signature: '爱爬山', gender: '男', region: '浙江 杭州', vektaId: 'dan_v' });
  });

  it('keeps how a requester found the user, and only for an incoming request', async () => {
    const { kit, profile, friendApi, setApplications } = profileKit();
    friendApi.getPendingRequestSearchBy.mockResolvedValue('phone');
    setApplications([application('dan', 'received')]);
    profile.openUserProfile({ userId: 'dan', anchorEl: null });
    await vi.waitFor(() => expect(kit.state.userProfilePaneLoading).toBe(false));
    expect(kit.state.userProfilePane).toMatchObject({ hasIncomingRequest: true, incomingRequestSearchBy: 'phone' });
    expect(friendApi.getPendingRequestSearchBy).toHaveBeenCalledWith('dan');

    friendApi.getPendingRequestSearchBy.mockClear();
    setApplications([application('dan', 'sent')]);
    profile.openUserProfile({ userId: 'dan', anchorEl: null });
    await vi.waitFor(() => expect(kit.state.userProfilePaneLoading).toBe(false));
    expect(kit.state.userProfilePane?.incomingRequestSearchBy).toBe('');
    expect(friendApi.getPendingRequestSearchBy).not.toHaveBeenCalled();
  });
});
