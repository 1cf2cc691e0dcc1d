// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { encodeSignal, SIGNAL_ACTION } from '../../../stand-ins/cloud/call-signals';
import { signedInService } from '../../test-support/chatService';

describe('own profile and friend-adding rule', () => {
  it('writes the profile and reads it back, gender and rule as numbers', async () => {
    const { service } = await signedInService('alice');
    await service.updateMyProfile({ nick: 'Alice', gender: 2, birthday: 20000101, location: 'Berlin', avatar: null });
    expect(await service.getMyProfile()).toMatchObject({ userId: 'alice', nick: 'Alice', gender: 2, birthday: '20000101', location: 'Berlin' });
    expect(await service.getFriendAllowTypeFromIm()).toBe(1);
    await service.setFriendAllowType(7);
    expect(await service.getFriendAllowTypeFromIm()).toBe(1);
    await service.setFriendAllowType(0);
    expect(await service.getFriendAllowTypeFromIm()).toBe(0);
  });

  it('turns every SDK refusal of a write into "IM同步失败", and reads fail soft', async () => {
    const { service, hand } = await signedInService('alice');
    hand.rejectNext('updateMyProfile', { code: 2999, message: 'not logged in' });
    await expect(service.updateMyProfile({ nick: 'x' })).rejects.toThrow('IM同步失败');
    hand.rejectNext('getMyProfile', { code: 2999, message: 'x' });
    expect(await service.getFriendAllowTypeFromIm()).toBeNull();
  });
});

describe('friends, applications and the blacklist', () => {
  it('files an application under the confirm rule, and the peer accepts it', async () => {
    const alice = await signedInService('alice');
    const bob = await signedInService('bob', { cloud: alice.cloud });
    const result = await alice.service.addFriend(' bob ', { source: 'qr', wording: ' hi ' });
    expect(result.code).toBe(30539);
    const [application] = await bob.service.getFriendApplications();
    expect(application).toMatchObject({ userID: 'alice', wording: 'hi', source: 'AddSource_Type_qr', direction: 'received' });
    expect((await alice.service.getFriendApplications())[0]).toMatchObject({ userID: 'bob', direction: 'sent' });
    const lists: string[][] = [];
    alice.service.setOnFriendListUpdatedCallback((friends) => lists.push(friends.map((friend) => friend.userID)));
    await bob.service.acceptFriendApplication('alice', 'Al');
    await vi.waitFor(() => expect(lists).toContainEqual(['bob']));
    expect(await alice.service.isFriend('bob')).toBe(true);
    expect((await bob.service.getFriendList())[0]).toMatchObject({ userID: 'alice', remark: 'Al', nick: 'ALICE' });
  });

  it('adds at once under the allow-any rule and reports a refusal as a code', async () => {
    const { service, cloud } = await signedInService('alice');
    cloud.updateProfile('carol', { allowType: 'AllowType_Type_AllowAny' });
    cloud.updateProfile('bob', { allowType: 'AllowType_Type_DenyAny' });
    expect(await service.addFriend('carol')).toEqual({ code: 0, message: '' });
    expect(await service.addFriend('bob')).toEqual({ code: 30516, message: 'the peer refuses every friend request' });
    await expect(service.addFriend('  ')).rejects.toThrow('用户ID缺失');
  });

  it('keeps a friend remark as the nick of the profile lookup', async () => {
    const { service, cloud } = await signedInService('alice');
    cloud.updateProfile('carol', { allowType: 'AllowType_Type_AllowAny', avatar: 'https://a/c.png' });
    await service.addFriend('carol', { remark: 'Caz' });
    const profiles = await service.getUserProfiles(['carol', ' carol ', 'bob', '', 'ghost']);
    expect(profiles).toEqual([
      { userID: 'carol', nick: 'Caz', avatar: 'https://a/c.png', signature: '', gender: 'Gender_Type_Unknown', location: '' },
      { userID: 'bob', nick: 'BOB', avatar: '', signature: '', gender: 'Gender_Type_Unknown', location: '' },
    ]);
  });

  it('sets a remark, deletes both ways and shows fixed texts for refusals', async () => {
    const { service, cloud } = await signedInService('alice');
    cloud.updateProfile('carol', { allowType: 'AllowType_Type_AllowAny' });
    await service.addFriend('carol');
    await service.setFriendRemark('carol', '  ');
    expect(cloud.contacts.friendList('alice')[0]?.remark).toBe('');
    await service.deleteFriend('carol');
    expect(cloud.contacts.friendList('carol')).toEqual([]);
    await expect(service.setFriendRemark('carol', 'x')).rejects.toThrow('IM设置好友备注失败');
    await expect(service.refuseFriendApplication('bob')).rejects.toThrow('IM拒绝好友申请失败');
  });

  it('blocks one distinct id, and the blocked user can no longer write', async () => {
    const { service, cloud } = await signedInService('alice');
    const blocked: string[][] = [];
    service.setOnBlacklistUpdatedCallback(({ userIDs }) => blocked.push(userIDs));
    await service.addToBlacklist([' bob ', 'bob', '']);
    expect(await service.getBlacklistUserIds()).toEqual(['bob']);
    await vi.waitFor(() => expect(blocked).toContainEqual(['bob']));
    const bob = await signedInService('bob', { cloud });
    await expect(bob.service.sendTextMessage({ conversationID: 'C2Calice', kind: 'c2c', text: 'hi' })).rejects.toThrow('the peer has blocked you');
    await service.removeFromBlacklist(['bob']);
    expect(await service.getBlacklistUserIds()).toEqual([]);
  });
});

describe('online status', () => {
  it('reads statuses in batches of 500 and logs partial failures', async () => {
    const { service, warnings } = await signedInService('alice');
    const tim = service.tim as unknown as { getUserStatus: (options: { userIDList: string[] }) => Promise<unknown> };
    const calls = vi.spyOn(tim, 'getUserStatus');
    const ids = ['bob', 'ghost', ...Array.from({ length: 999 }, (_, index) => `u${index}`)];
    const statuses = await service.getUserStatus(ids);
    expect(calls.mock.calls.map(([options]) => options.userIDList.length)).toEqual([500, 500, 1]);
    expect(statuses.get('bob')).toBe(2);
    expect(service.isOnlineUserStatus(statuses.get('alice') ?? 1)).toBe(true);
    expect(warnings.filter(([text]) => text === '[imService] getUserStatus partial failure')).toHaveLength(3);
  });

  it('tells a subscriber when the user comes online', async () => {
    const alice = await signedInService('alice');
    const seen: number[] = [];
    alice.service.setOnUserStatusUpdatedCallback((statuses) => seen.push(...statuses.map((status) => status.statusType)));
    await alice.service.subscribeUserStatus(['bob']);
    await signedInService('bob', { cloud: alice.cloud });
    await vi.waitFor(() => expect(seen).toEqual([1]));
    await alice.service.unsubscribeAllUserStatus();
  });

  it('does not initialise the service to subscribe', async () => {
    const { serviceOverStandIn } = await import('../../test-support/chatService');
    const { service } = serviceOverStandIn();
    await service.subscribeUserStatus(['bob']);
    expect(service.initialized).toBe(false);
  });
});

describe('groups', () => {
  it('creates a work group as "Private", posts the notice and reads the profile with the own role', async () => {
    const { service, cloud } = await signedInService('alice');
    await expect(service.createGroup({ groupType: 'Work', groupName: 'x', memberUserIDs: ['bob', ' bob '] })).rejects.toThrow('至少选择 2 位好友');
    const groupID = await service.createGroup({ groupType: 'Work', groupName: ' Crew ', memberUserIDs: ['bob', 'carol', 'bob', ''] });
    await service.sendGroupCreateMessage({ groupID, groupType: 'Work', opUser: '' });
    const profile = await service.getGroupProfile(groupID);
    expect(profile).toMatchObject({ groupID, name: 'Crew', groupType: 'Private', memberCount: 3, role: 'Owner', joinOption: 'DisableApply', ongoingCall: null });
    const notice = cloud.history('bob', `GROUP${groupID}`).messageList.at(-1)!;
    expect(JSON.parse(String(notice.payload['data']))).toEqual({ businessID: 'group_create', version: 4, opUser: '我', content: '创建群组', cmd: 0 });
  });

  it('reads the call scope, the open profile switch and an ongoing call from the attributes', async () => {
    const { service, cloud } = await signedInService('bob');
    cloud.groups.setAttributes('team', { groupCall: JSON.stringify({ roomId: 88, callType: 'video', userIDList: 'a,b,c' }) });
    await service.updateGroupProfile({ groupID: 'team', customInfo: { vk_call_scope: 'ALL', vk_open_profile: 'On', ' ': 'x' } });
    expect(await service.getGroupProfile('team')).toMatchObject({
      role: 'Admin',
      callOpenForAllMembers: true,
      allowOpenProfile: true,
      ongoingCall: { roomId: '88', callId: '', mediaType: 'video', participantCount: 3, sourceKey: 'groupCall' },
    });
  });

  it('tells its listeners of a group call room as the cloud publishes it, and when it ends', async () => {
    const { service, cloud } = await signedInService('bob');
    const rooms: [string, string | null][] = [];
    service.addOnGroupCallRoomUpdatedListener((groupID, call) => rooms.push([groupID, call ? call.callId : null]));
    const signal = (action: number, command: 'audioCall' | 'hangup') => encodeSignal({ action, command, inviteId: 'g-call', inviter: 'alice', invitees: ['bob'], groupId: 'team', roomId: 7, callType: 1 });
    cloud.callRooms.observe('alice', 'GROUP', 'team', signal(SIGNAL_ACTION.invite, 'audioCall'));
    await vi.waitFor(() => expect(rooms).toEqual([['team', 'g-call']]));
    cloud.callRooms.observe('alice', 'GROUP', 'team', signal(SIGNAL_ACTION.invite, 'hangup'));
    await vi.waitFor(() => expect(rooms).toEqual([['team', 'g-call'], ['team', null]]));
  });

  it('answers the profile asks of one go with one read of the cloud, and an ask after a change with the change', async () => {
    const { service } = await signedInService('bob');
    const reads = vi.spyOn(service.tim as unknown as { getGroupProfile: (options: unknown) => Promise<unknown> }, 'getGroupProfile');
    const asks = await Promise.all([service.getGroupProfile('team'), service.getGroupProfile(' team '), service.getGroupProfile('team')]);
    expect(reads).toHaveBeenCalledTimes(1);
    expect(new Set(asks).size).toBe(1);
    await service.updateGroupProfile({ groupID: 'team', notification: 'Moved to Friday' });
    expect((await service.getGroupProfile('team'))?.notice).toBe('Moved to Friday');
    expect(reads).toHaveBeenCalledTimes(2);
  });

  it('shows SDK refusals of group writes in local words', async () => {
    const { service } = await signedInService('carol');
    await expect(service.quitGroup('nowhere')).rejects.toThrow('群聊不存在或已解散');
    await expect(service.joinGroup('team')).rejects.toThrow('你已经在群里了');
    await expect(service.muteGroupMember('team', 'bob', 60)).rejects.toThrow('当前操作无权限');
    await expect(service.setGroupMemberRole('team', 'bob', 'admin')).rejects.toThrow('管理员参数无效');
    await expect(service.addGroupMembers('team', [' ', ''])).rejects.toThrow('邀请成员参数无效');
    await expect(service.updateGroupProfile({ groupID: 'team', name: 'Mine' })).rejects.toThrow(/^only the owner or an administrator may do this$/);
  });

  it('refuses clearing a name card with an empty text, as the vendor SDK does', async () => {
    const { service, cloud } = await signedInService('carol');
    await service.setGroupMemberNameCard('team', 'carol', ' Caz ');
    expect((await service.getGroupMemberProfile('team', 'carol'))?.nameCard).toBe('Caz');
    await expect(service.setGroupMemberNameCard('team', 'carol', '   ')).rejects.toThrow('nameCard must be a non-empty string');
    expect(cloud.groups.memberProfiles('carol', 'team', ['carol']).memberList[0]?.nameCard).toBe('Caz');
  });

  it('pages members, mutes one and hands a join application to the owner', async () => {
    const { service, cloud } = await signedInService('alice');
    cloud.ensureAccount({ userID: 'dave', nick: 'DAVE' });
    const page = await service.getGroupMemberList('team', 2, '0');
    expect(page).toMatchObject({ nextSeq: '2', finished: false });
    expect((await service.getGroupMemberList('team', 2, page.nextSeq)).finished).toBe(true);
    await service.muteGroupMember('team', 'carol', 90.9);
    expect((await service.getGroupMemberProfile('team', 'carol'))!.muteTime).toBeGreaterThan(0);
    const dave = await signedInService('dave', { cloud });
    await dave.service.joinGroup('team', ' let me in ');
    const [application] = await service.getGroupApplications();
    expect(application).toMatchObject({ groupID: 'team', fromUser: 'dave', requestMsg: 'let me in', fromUserNickName: 'DAVE' });
    await service.handleGroupApplication(application!, 'agree', '   ');
    expect((await dave.service.getGroupList()).map((group) => group.groupID)).toEqual(['team']);
  });

  it('removes a member, hands the group over and dismisses it', async () => {
    const { service, cloud } = await signedInService('alice');
    await service.deleteGroupMembers('team', ['carol']);
    await service.changeGroupOwner('team', 'bob');
    expect((await service.getGroupProfile('team'))?.role).toBe('Member');
    const bob = await signedInService('bob', { cloud });
    await bob.service.dismissGroup('team');
    expect(await service.getGroupList()).toEqual([]);
  });
});

describe('cloud search', () => {
  it('finds users, groups, members and messages, one keyword with its inner blank', async () => {
    const { service, cloud } = await signedInService('alice');
    cloud.updateProfile('bob', { nick: 'Bob Builder' });
    await service.sendTextMessage({ conversationID: 'GROUPteam', kind: 'group', text: 'meet at noon' });
    await service.sendTextMessage({ conversationID: 'GROUPteam', kind: 'group', text: 'noon it is' });
    const users = await service.searchCloudUsers('Bob Builder');
    expect(users).toMatchObject({ totalCount: 1, finished: true, cloudEnabled: true, unavailableReason: '' });
    expect(users.list[0]?.userID).toBe('bob');
    expect((await service.searchCloudGroups('tea')).list[0]).toMatchObject({ groupID: 'team', ownerID: 'alice', memberCount: 3 });
    expect((await service.searchCloudGroupMembers('team', 'car')).list.map((member) => member.userID)).toEqual(['carol']);
    const across = await service.searchCloudMessages('noon');
    expect(across.list).toEqual([{ conversationID: 'GROUPteam', messageCount: 2, messageList: [] }]);
    const within = await service.searchCloudMessages('noon', { conversationID: 'GROUPteam', count: 500 });
    expect(within.list[0]?.messageList.map((message) => message.text)).toEqual(['meet at noon', 'noon it is']);
    expect(await service.searchCloudUsers('   ')).toMatchObject({ list: [], cloudEnabled: true });
  });

  it.each([
    ['disabled', 'searchCloudUsers', false, '云端搜索未开通或用户搜索开关未开启'],
    ['disabled', 'searchCloudMessages', false, '云端搜索未开通或消息搜索开关未开启'],
    ['over-limit', 'searchCloudGroups', true, '搜索请求过于频繁，请稍后重试'],
    ['over-limit', 'searchCloudMessages', true, '搜索请求过于频繁，请稍后重试'],
  ] as const)('a cloud whose search is %s answers %s with an empty page that says why', async (mode, method, cloudEnabled, reason) => {
    const { service, cloud, warnings } = await signedInService('alice');
    cloud.search.mode = mode;
    const page = method === 'searchCloudMessages' ? await service.searchCloudMessages('x') : await service[method]('x');
    expect(page).toEqual({ list: [], nextCursor: '', finished: true, totalCount: 0, cloudEnabled, unavailableReason: reason });
    expect(warnings.some(([text]) => text.includes('failed'))).toBe(false);
  });

  it('answers without the search module, and shows other failures in their own words', async () => {
    const { service, hand } = await signedInService('alice');
    hand.rejectNext('searchCloudGroupMembers', { code: 2998, message: 'no module' });
    expect(await service.searchCloudGroupMembers('team', 'a')).toMatchObject({ cloudEnabled: false, unavailableReason: '前端未集成云端搜索模块' });
    hand.rejectNext('searchCloudUsers', { code: 500, message: '' });
    expect(await service.searchCloudUsers('a')).toMatchObject({ cloudEnabled: true, unavailableReason: '用户云端搜索失败' });
    hand.disableMethod('searchCloudGroups');
    expect(await service.searchCloudGroups('a')).toMatchObject({ cloudEnabled: false, unavailableReason: '当前IM SDK不支持群组云端搜索' });
  });

  it.each([
    { method: 'searchCloudUsers', run: (service: Awaited<ReturnType<typeof signedInService>>['service']) => service.searchCloudUsers('13800000002') },
    { method: 'searchCloudGroupMembers', run: (service: Awaited<ReturnType<typeof signedInService>>['service']) => service.searchCloudGroupMembers('team', 'bob@velm.test') },
    { method: 'searchCloudMessages', run: (service: Awaited<ReturnType<typeof signedInService>>['service']) => service.searchCloudMessages('the salary talk', { conversationID: 'C2Cbob' }) },
  ])('the warning of a failed $method names the keyword by its length only', async ({ method, run }) => {
    const { service, hand, warnings } = await signedInService('alice');
    hand.rejectNext(method, { code: 500, message: 'server busy' });
    await run(service);
    const warning = warnings.find(([text]) => text === `[imService] ${method} failed`);
    expect(warning).toBeDefined();
    const logged = JSON.stringify(warning);
    for (const secret of ['13800000002', 'bob@velm.test', 'salary']) expect(logged).not.toContain(secret);
    expect(logged).toContain('keywordLength');
  });
});
