// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { useStandInServer } from '../../test-support/standIn';
import { createContactRefresh, CONTACT_REFRESH_EVENT, type ContactRefreshRequest } from './contactRefresh';
import { createFriendApi } from './friendApi';
import { cannedClient, signedInClient } from './serviceTestSupport';

const server = useStandInServer();
const ALICE = '10001';
const BOB = '10002';
const CAROL = '10003';

async function friendApiOf(username: string, password: string) {
  const { client, seen } = await signedInClient(server(), username, password);
  const refreshes: ContactRefreshRequest[] = [];
  const api = createFriendApi({ client, requestRefresh: async (request) => void refreshes.push(request) });
  return { api, seen, refreshes };
}

const asCarol = () => friendApiOf('carol', 'Carol#2025');
const asBob = () => friendApiOf('bob', 'Bob#2025');

function bodies(seen: { url: string; body: string }[], path: string): unknown[] {
  return seen.filter((request) => new URL(request.url).pathname === path).map((request) => JSON.parse(request.body));
}

describe('FriendApi against the stand-in server', () => {
  it('records a request, answers its source while pending, and lists it once accepted', async () => {
    const cloud = server().world.cloud;
    const bob = await asBob();
    cloud.contacts.addFriend(BOB, CAROL, { source: 'AddSource_Type_vekta_k', wording: '你好', remark: '' });
    await bob.api.sendRequest({ toUserId: ` ${CAROL} `, wording: '我是 Bob', remark: '', searchBy: 'phone', searchValue: '13800000003' });
    expect(bodies(bob.seen, '/app/friend/request')).toEqual([{ toUserId: CAROL, wording: '我是 Bob', searchBy: 'phone', searchValue: '13800000003' }]);

    const carol = await asCarol();
    const [first, second] = await Promise.all([carol.api.getPendingRequestSearchBy(BOB), carol.api.getPendingRequestSearchBy(BOB)]);
    expect([first, second]).toEqual(['phone', 'phone']);
    expect(carol.seen.filter((request) => request.url.includes('/pending/meta'))).toHaveLength(1);

    cloud.contacts.accept(CAROL, BOB, '');
    await carol.api.acceptFriendRequest(BOB);
    const history = await carol.api.listRequestHistory();
    expect(history).toEqual([expect.objectContaining({ fromUserId: BOB, status: '1', wording: '我是 Bob', fromUsername: 'bob', fromNickname: 'Bob' })]);
    expect(history[0]!.rejectMessage).toBeUndefined();
  });

  it('keeps a missing source in its cache until the request is settled through it', async () => {
    server().world.cloud.contacts.addFriend(BOB, CAROL, { source: '', wording: '', remark: '' });
    const carol = await asCarol();
    expect(await carol.api.getPendingRequestSearchBy(BOB)).toBeNull();
    expect(await carol.api.getPendingRequestSearchBy(BOB)).toBeNull();
    const lookups = () => carol.seen.filter((request) => request.url.includes('/pending/meta')).length;
    expect(lookups()).toBe(1);

    server().world.cloud.contacts.refuse(CAROL, BOB);
    await carol.api.rejectFriendRequest(BOB, '  不认识  ');
    expect(bodies(carol.seen, '/app/friend/reject')).toEqual([{ fromUserId: BOB, message: '不认识' }]);
    await carol.api.getPendingRequestSearchBy(BOB);
    expect(lookups()).toBe(2);
    expect(await carol.api.listRequestHistory(5)).toEqual([expect.objectContaining({ status: '2', rejectMessage: '不认识' })]);
  });

  it('empties the source cache at sign-out, even for a lookup still on its way', async () => {
    server().world.cloud.contacts.addFriend(BOB, CAROL, { source: '', wording: '', remark: '' });
    const carol = await asCarol();
    const running = carol.api.getPendingRequestSearchBy(BOB);
    carol.api.clearSearchCaches();
    await running;
    await carol.api.getPendingRequestSearchBy(BOB);
    expect(carol.seen.filter((request) => request.url.includes('/pending/meta'))).toHaveLength(2);
  });

  it('announces a refresh after each change that the chat cloud already shows', async () => {
    const cloud = server().world.cloud;
    const bob = await asBob();
    cloud.contacts.setRemark(BOB, ALICE, '');
    await bob.api.updateRemark(ALICE, '');
    expect(bodies(bob.seen, '/app/friend/remark')).toEqual([{ friendId: ALICE, remark: '' }]);
    cloud.contacts.block(BOB, [ALICE]);
    await bob.api.block(ALICE);
    cloud.contacts.unblock(BOB, [ALICE]);
    await bob.api.unblock(ALICE);
    cloud.contacts.deleteFriends(BOB, [ALICE], true);
    await bob.api.deleteFriend(ALICE);
    expect(bob.refreshes).toEqual([
      { scopes: ['friends'], delayMs: 80, reason: 'friend-remark-updated' },
      { scopes: ['friends', 'blocks'], delayMs: 80, reason: 'friend-blocked' },
      { scopes: ['friends', 'blocks'], delayMs: 80, reason: 'friend-deleted' },
    ]);
  });

  it.each([
    ['syncAccepted of a user who is no friend', (api: Awaited<ReturnType<typeof asCarol>>['api']) => api.syncAccepted(ALICE, 'auto'), '好友关系不存在'],
    ['accept of a request the cloud never turned into a friendship', (api: Awaited<ReturnType<typeof asCarol>>['api']) => api.acceptFriendRequest(ALICE), '好友关系不存在'],
    ['block of a user not in the blacklist', (api: Awaited<ReturnType<typeof asCarol>>['api']) => api.block(ALICE), '对方不在黑名单中'],
    ['a request with no chat request behind it', (api: Awaited<ReturnType<typeof asCarol>>['api']) => api.sendRequest({ toUserId: ALICE }), '好友申请不存在'],
  ])('refuses %s, and announces nothing', async (_case, act, message) => {
    const carol = await asCarol();
    await expect(act(carol.api)).rejects.toThrow(message);
    expect(carol.refreshes).toEqual([]);
  });
});

describe('FriendApi answers and arguments', () => {
  it.each([
    [{ code: '500', msg: '  ' }, '删除好友失败'],
    [{ code: 500, msg: ' 已拉黑 ' }, ' 已拉黑 '],
    [{}, '删除好友失败'],
  ])('fails %j with %j', async (envelope, message) => {
    const api = createFriendApi({ client: cannedClient(envelope).client, requestRefresh: async () => undefined });
    await expect(api.deleteFriend('10002')).rejects.toThrow(new Error(message));
  });

  it.each([[{ code: 0 }], [{ code: '200' }]])('passes %j', async (envelope) => {
    const api = createFriendApi({ client: cannedClient(envelope).client, requestRefresh: async () => undefined });
    await expect(api.deleteFriend('10002')).resolves.toBeUndefined();
  });

  it('sends nothing for a blank id and skips history elements that are no records', async () => {
    const canned = cannedClient({ code: 200, data: [null, [{ id: 1 }], { id: ' 7 ', from_user_id: 10002, status: 2, reject_message: ' 不了 ', wording: '' }] });
    const api = createFriendApi({ client: canned.client, requestRefresh: async () => undefined });
    await api.block('  ');
    expect(await api.getPendingRequestSearchBy('')).toBeNull();
    expect(canned.calls).toEqual([]);
    expect(await api.listRequestHistory()).toEqual([{ id: '7', fromUserId: '10002', status: '2', rejectMessage: '不了' }]);
    expect(canned.calls).toEqual([{ method: 'get', path: '/app/friend/request/history', params: { size: 50 } }]);
  });
});

describe('requestContactRefresh', () => {
  it('tells the own page at once and, inside the shell, every window; a failed emit changes nothing', async () => {
    const page = new EventTarget();
    const heard: unknown[] = [];
    page.addEventListener(CONTACT_REFRESH_EVENT, (event) => heard.push((event as CustomEvent).detail));
    const emitted: unknown[] = [];
    let desktop = false;
    const refresh = createContactRefresh({
      target: () => page,
      events: {
        isDesktopShell: () => desktop,
        emit: async (name, payload) => {
          if (emitted.length > 0) throw 'no event module';
          emitted.push([name, payload]);
        },
      },
    });
    await refresh.requestContactRefresh();
    expect(heard).toEqual([{}]);
    expect(emitted).toEqual([]);
    desktop = true;
    await refresh.requestGroupRefresh(80, 'accept-group-application');
    await refresh.requestBlockAndFriendRefresh(80, 'remove-blacklist');
    expect(emitted).toEqual([[CONTACT_REFRESH_EVENT, { scopes: ['groups'], delayMs: 80, reason: 'accept-group-application' }]]);
    expect(heard).toHaveLength(3);
    expect(heard[2]).toEqual({ scopes: ['blocks', 'friends'], delayMs: 80, reason: 'remove-blacklist' });
  });
});
