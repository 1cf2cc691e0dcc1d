import { SENT_BY_ME } from '../../cloud/contacts.js';
import { bodyText, queryText, type RequestContext } from '../http/context.js';
import { ok } from '../http/envelope.js';
import { envelopeReply, RouteRefusal } from '../http/reply.js';
import { contactRegistryOf, type FriendNoteEntry, type FriendRequestEntry } from '../state/contact-registry.js';
import type { UserRecord } from '../state/records.js';
import type { StandInWorld } from '../world.js';
import type { Route } from './route.js';
import { uploadUrl } from './user-routes.js';

const MAX_HISTORY = 200;

function signedInUser(context: RequestContext): UserRecord {
  if (!context.user) throw new RouteRefusal('未登录', 401, 401);
  return context.user;
}

/** The user a chat user id names; the client speaks in chat user ids. */
function peerOf(world: StandInWorld, context: RequestContext, key: string): UserRecord {
  const id = key.startsWith('query:') ? queryText(context, key.slice(6)) : bodyText(context, key);
  if (id === '') throw new RouteRefusal(`${key.replace('query:', '')}不能为空`);
  const user = world.state.users.find((candidate) => candidate.imUserId === id);
  if (!user) throw new RouteRefusal('用户不存在');
  return user;
}

function isCloudFriend(world: StandInWorld, a: UserRecord, b: UserRecord): boolean {
  return world.cloud.contacts.isFriend(a.imUserId, b.imUserId) && world.cloud.contacts.isFriend(b.imUserId, a.imUserId);
}

function requireCloudFriend(world: StandInWorld, a: UserRecord, b: UserRecord): void {
  if (!isCloudFriend(world, a, b)) throw new RouteRefusal('好友关系不存在');
}

function noteOf(world: StandInWorld, owner: UserRecord, friend: UserRecord): FriendNoteEntry {
  const registry = contactRegistryOf(world.state);
  let note = registry.friendNotes.find((entry) => entry.ownerId === owner.userId && entry.friendId === friend.userId);
  if (!note) {
    note = { ownerId: owner.userId, friendId: friend.userId, remark: '', blocked: false, deleted: false, source: '' };
    registry.friendNotes.push(note);
  }
  return note;
}

function pendingRequest(world: StandInWorld, from: UserRecord, to: UserRecord): FriendRequestEntry | undefined {
  const pending = contactRegistryOf(world.state).friendRequests.filter(
    (entry) => entry.fromUserId === from.userId && entry.toUserId === to.userId && entry.status === '0',
  );
  return pending[pending.length - 1];
}

function sendRequest(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const peer = peerOf(world, context, 'toUserId');
  if (peer.userId === user.userId) throw new RouteRefusal('不能添加自己为好友');
  const applied = world.cloud.contacts.applications(user.imUserId).friendApplicationList.some((app) => app.userID === peer.imUserId && app.type === SENT_BY_ME);
  const friends = isCloudFriend(world, user, peer);
  if (!applied && !friends) throw new RouteRefusal('好友申请不存在');
  const registry = contactRegistryOf(world.state);
  const now = world.now();
  registry.friendRequests.push({
    id: registry.nextRequestId++,
    fromUserId: user.userId,
    toUserId: peer.userId,
    wording: bodyText(context, 'wording'),
    remark: bodyText(context, 'remark'),
    searchBy: bodyText(context, 'searchBy'),
    searchValue: bodyText(context, 'searchValue'),
    status: friends ? '1' : '0',
    rejectMessage: '',
    source: friends ? 'manual' : '',
    createdAt: now,
    handledAt: friends ? now : 0,
  });
  world.changed();
  return envelopeReply(ok(undefined, '已提交'));
}

function history(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const size = Math.min(MAX_HISTORY, Math.max(1, Number.parseInt(queryText(context, 'size'), 10) || 50));
  const handled = contactRegistryOf(world.state)
    .friendRequests.filter((entry) => entry.toUserId === user.userId && entry.status !== '0')
    .sort((a, b) => b.handledAt - a.handledAt)
    .slice(0, size);
  return envelopeReply(
    ok(
      handled.map((entry) => {
        const from = world.userById(entry.fromUserId);
        return {
          id: String(entry.id),
          fromUserId: from?.imUserId ?? '',
          status: entry.status,
          wording: entry.wording,
          rejectMessage: entry.rejectMessage,
          remark: entry.remark,
          source: entry.source,
          handleTime: entry.handledAt,
          fromUsername: from?.username ?? '',
          fromNickname: from?.nickname ?? '',
          fromAvatar: from ? uploadUrl(world, from.avatar) : '',
        };
      }),
    ),
  );
}

function pendingMeta(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const from = peerOf(world, context, 'query:fromUserId');
  const request = pendingRequest(world, from, user);
  return envelopeReply(ok(request && request.searchBy !== '' ? { searchBy: request.searchBy } : undefined));
}

function settle(world: StandInWorld, from: UserRecord, to: UserRecord, status: '1' | '2', details: { source: string; message?: string }): void {
  const registry = contactRegistryOf(world.state);
  const now = world.now();
  const request = pendingRequest(world, from, to);
  if (request) {
    request.status = status;
    request.handledAt = now;
    request.source = details.source;
    request.rejectMessage = details.message ?? '';
  } else {
    registry.friendRequests.push({
      id: registry.nextRequestId++,
      fromUserId: from.userId,
      toUserId: to.userId,
      wording: '',
      remark: '',
      searchBy: '',
      searchValue: '',
      status,
      rejectMessage: details.message ?? '',
      source: details.source,
      createdAt: now,
      handledAt: now,
    });
  }
  world.changed();
}

function accept(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const from = peerOf(world, context, 'fromUserId');
  requireCloudFriend(world, user, from);
  settle(world, from, user, '1', { source: 'accept' });
  return envelopeReply(ok(undefined, '已通过'));
}

function reject(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const from = peerOf(world, context, 'fromUserId');
  if (isCloudFriend(world, user, from)) throw new RouteRefusal('已是好友，无法拒绝');
  settle(world, from, user, '2', { source: 'reject', message: bodyText(context, 'message') });
  return envelopeReply(ok(undefined, '已拒绝'));
}

function syncAccepted(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const friend = peerOf(world, context, 'friendId');
  requireCloudFriend(world, user, friend);
  const note = noteOf(world, user, friend);
  note.deleted = false;
  note.source = bodyText(context, 'source');
  const remark = bodyText(context, 'remark');
  if (remark !== '') note.remark = remark;
  world.changed();
  return envelopeReply(ok());
}

function updateRemark(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const friend = peerOf(world, context, 'friendId');
  if (!world.cloud.contacts.isFriend(user.imUserId, friend.imUserId)) throw new RouteRefusal('好友关系不存在');
  noteOf(world, user, friend).remark = bodyText(context, 'remark');
  world.changed();
  return envelopeReply(ok());
}

function deleteFriend(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const friend = peerOf(world, context, 'friendId');
  if (world.cloud.contacts.isFriend(user.imUserId, friend.imUserId)) throw new RouteRefusal('好友关系仍存在');
  noteOf(world, user, friend).deleted = true;
  world.changed();
  return envelopeReply(ok());
}

function setBlocked(blocked: boolean) {
  return (context: RequestContext, world: StandInWorld) => {
    const user = signedInUser(context);
    const friend = peerOf(world, context, 'friendId');
    if (world.cloud.contacts.isBlocked(user.imUserId, friend.imUserId) !== blocked) {
      throw new RouteRefusal(blocked ? '对方不在黑名单中' : '对方仍在黑名单中');
    }
    noteOf(world, user, friend).blocked = blocked;
    world.changed();
    return envelopeReply(ok());
  };
}

/** The business record of friends: each call must match what the chat cloud already shows. */
export const friendRoutes: Route[] = [
  { method: 'POST', path: '/app/friend/request', access: 'user', handle: sendRequest },
  { method: 'GET', path: '/app/friend/request/history', access: 'user', handle: history },
  { method: 'GET', path: '/app/friend/request/pending/meta', access: 'user', handle: pendingMeta },
  { method: 'POST', path: '/app/friend/accept', access: 'user', handle: accept },
  { method: 'POST', path: '/app/friend/reject', access: 'user', handle: reject },
  { method: 'POST', path: '/app/friend/sync/accepted', access: 'user', handle: syncAccepted },
  { method: 'PUT', path: '/app/friend/remark', access: 'user', handle: updateRemark },
  { method: 'POST', path: '/app/friend/delete', access: 'user', handle: deleteFriend },
  { method: 'POST', path: '/app/friend/block', access: 'user', handle: setBlocked(true) },
  { method: 'POST', path: '/app/friend/unblock', access: 'user', handle: setBlocked(false) },
];
