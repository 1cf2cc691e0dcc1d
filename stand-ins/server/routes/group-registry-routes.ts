import type { GroupView } from '../../cloud/groups.js';
import { bodyRecord, bodyText, queryText, type RequestContext } from '../http/context.js';
import { ok } from '../http/envelope.js';
import { envelopeReply, RouteRefusal } from '../http/reply.js';
import { contactRegistryOf, type RegisteredGroup } from '../state/contact-registry.js';
import type { UserRecord } from '../state/records.js';
import type { StandInWorld } from '../world.js';
import type { Route } from './route.js';
import { isStoredFile } from './user-routes.js';

function signedInUser(context: RequestContext): UserRecord {
  if (!context.user) throw new RouteRefusal('未登录', 401, 401);
  return context.user;
}

/** The chat group as the caller sees it, when the caller belongs to it. */
function cloudGroupOf(world: StandInWorld, user: UserRecord, imGroupId: string): GroupView | undefined {
  return world.cloud.groups.list(user.imUserId).find((group) => group.groupID === imGroupId);
}

function requireOwner(world: StandInWorld, user: UserRecord, imGroupId: string): GroupView {
  const group = cloudGroupOf(world, user, imGroupId);
  if (!group) throw new RouteRefusal('群不存在');
  if (group.ownerID !== user.imUserId) throw new RouteRefusal('仅群主可执行此操作', 403);
  return group;
}

function recordView(group: RegisteredGroup): Record<string, unknown> {
  return {
    groupNo: group.groupNo,
    imGroupId: group.imGroupId,
    groupType: group.groupType,
    groupName: group.groupName,
    introduction: group.introduction,
    faceUrl: group.faceUrl,
  };
}

function liveGroups(world: StandInWorld): RegisteredGroup[] {
  return contactRegistryOf(world.state).groups.filter((group) => !group.dissolved);
}

function register(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const imGroupId = bodyText(context, 'imGroupId');
  if (imGroupId === '') throw new RouteRefusal('群ID不能为空');
  const cloudGroup = requireOwner(world, user, imGroupId);
  const existing = liveGroups(world).find((group) => group.imGroupId === imGroupId);
  if (existing) return envelopeReply(ok(recordView(existing)));
  // An upload id arrives as an exact integer (kept as its digits) and must name an upload.
  const rawOssId = bodyRecord(context)['faceOssId'];
  const faceOssId = typeof rawOssId === 'string' || typeof rawOssId === 'number' ? String(rawOssId) : '';
  if (faceOssId !== '' && !isStoredFile(world, faceOssId)) throw new RouteRefusal('群头像文件不存在');
  const registry = contactRegistryOf(world.state);
  const group: RegisteredGroup = {
    groupNo: String(registry.nextGroupNo++),
    imGroupId,
    groupType: bodyText(context, 'groupType'),
    groupName: bodyText(context, 'groupName') || cloudGroup.name,
    introduction: '',
    faceUrl: bodyText(context, 'faceUrl'),
    faceOssId,
    ownerUserId: user.userId,
    dissolved: false,
  };
  registry.groups.push(group);
  world.changed();
  return envelopeReply(ok(recordView(group), '登记成功'));
}

function resolve(context: RequestContext, world: StandInWorld) {
  signedInUser(context);
  const wanted = queryText(context, 'groupNo');
  const group = liveGroups(world).find((candidate) => candidate.groupNo === wanted || candidate.groupName === wanted);
  if (!group) throw new RouteRefusal('群不存在');
  return envelopeReply(ok(recordView(group)));
}

function resolveByImGroupId(context: RequestContext, world: StandInWorld) {
  signedInUser(context);
  const wanted = queryText(context, 'imGroupId');
  const group = liveGroups(world).find((candidate) => candidate.imGroupId === wanted);
  if (!group) throw new RouteRefusal('群不存在');
  return envelopeReply(ok(recordView(group)));
}

function syncProfile(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const groupNo = bodyText(context, 'groupNo');
  const imGroupId = bodyText(context, 'imGroupId');
  const group = liveGroups(world).find((candidate) => (groupNo !== '' ? candidate.groupNo === groupNo : candidate.imGroupId === imGroupId));
  if (!group) throw new RouteRefusal('群不存在');
  const cloudGroup = cloudGroupOf(world, user, group.imGroupId);
  const role = cloudGroup?.selfInfo.role ?? '';
  if (role !== 'Owner' && role !== 'Admin') throw new RouteRefusal('仅群主或管理员可修改群资料', 403);
  const body = bodyRecord(context);
  if (typeof body['groupName'] === 'string') group.groupName = body['groupName'];
  if (typeof body['introduction'] === 'string') group.introduction = body['introduction'];
  const faceOssId = bodyText(context, 'faceOssId');
  if (faceOssId !== '') {
    if (!isStoredFile(world, faceOssId)) throw new RouteRefusal('群头像文件不存在');
    group.faceOssId = faceOssId;
    group.faceUrl = cloudGroup?.avatar ?? group.faceUrl;
  }
  world.changed();
  return envelopeReply(ok());
}

function dissolve(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const imGroupId = bodyText(context, 'imGroupId');
  if (imGroupId === '') throw new RouteRefusal('groupId不能为空');
  const group = liveGroups(world).find((candidate) => candidate.imGroupId === imGroupId);
  if (!group) throw new RouteRefusal('群不存在');
  const cloudGroup = cloudGroupOf(world, user, imGroupId);
  if (cloudGroup) throw new RouteRefusal('群聊尚未解散');
  if (group.ownerUserId !== user.userId) throw new RouteRefusal('仅群主可执行此操作', 403);
  group.dissolved = true;
  world.changed();
  return envelopeReply(ok());
}

function destroy(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const imGroupId = bodyText(context, 'imGroupId');
  if (imGroupId === '') throw new RouteRefusal('groupId不能为空');
  requireOwner(world, user, imGroupId);
  world.cloud.groups.dismiss(user.imUserId, imGroupId);
  const registry = contactRegistryOf(world.state);
  registry.groups = registry.groups.filter((group) => group.imGroupId !== imGroupId);
  world.changed();
  return envelopeReply(ok());
}

/** Keeps the registry's owner in step with owner transfers in the chat cloud. */
function followOwner(handle: Route['handle']): Route['handle'] {
  return (context, world) => {
    if (context.user) {
      for (const group of liveGroups(world)) {
        const cloudGroup = cloudGroupOf(world, context.user, group.imGroupId);
        const owner = cloudGroup && world.state.users.find((candidate) => candidate.imUserId === cloudGroup.ownerID);
        if (owner) group.ownerUserId = owner.userId;
      }
    }
    return handle(context, world);
  };
}

/** Group numbers of the groups created through the client, checked against the chat cloud. */
export const groupRegistryRoutes: Route[] = [
  { method: 'GET', path: '/app/group/canCreate', access: 'user', handle: (context) => (signedInUser(context), envelopeReply(ok(true))) },
  { method: 'POST', path: '/app/group/register', access: 'user', handle: followOwner(register) },
  { method: 'GET', path: '/app/group/resolve', access: 'user', handle: followOwner(resolve) },
  { method: 'GET', path: '/app/group/resolveByImGroupId', access: 'user', handle: followOwner(resolveByImGroupId) },
  { method: 'PUT', path: '/app/group/profile', access: 'user', handle: followOwner(syncProfile) },
  { method: 'POST', path: '/app/group/dissolve', access: 'user', handle: followOwner(dissolve) },
  { method: 'POST', path: '/app/group/destroy', access: 'user', handle: destroy },
];
