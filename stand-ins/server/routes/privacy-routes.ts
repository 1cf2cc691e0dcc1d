import { bodyText, type RequestContext } from '../http/context.js';
import { ok } from '../http/envelope.js';
import { envelopeReply, RouteRefusal } from '../http/reply.js';
import { defaultAvatarList } from '../outside/default-avatars.js';
import type { UserRecord } from '../state/records.js';
import type { StandInWorld } from '../world.js';
import type { Route } from './route.js';

const FRIEND_ALLOW_TYPES = ['AllowType_Type_AllowAny', 'AllowType_Type_NeedConfirm', 'AllowType_Type_DenyAny'];
const MOMENTS_VISIBLE_DAYS = ['0', '7', '30'];

function signedInUser(context: RequestContext): UserRecord {
  if (!context.user) throw new RouteRefusal('未登录', 401, 401);
  return context.user;
}

function defaultAvatars(_context: RequestContext, world: StandInWorld) {
  return envelopeReply(ok(defaultAvatarList(world.baseUrl)));
}

function updateFriendAllowType(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const allowType = bodyText(context, 'allowType');
  if (!FRIEND_ALLOW_TYPES.includes(allowType)) throw new RouteRefusal('加好友方式无效');
  user.friendAllowType = allowType;
  world.changed();
  return envelopeReply(ok(true));
}

function momentsSetting(context: RequestContext) {
  return envelopeReply(ok({ visibleDays: signedInUser(context).momentsVisibleDays ?? '0' }));
}

function updateMomentsSetting(context: RequestContext, world: StandInWorld) {
  const user = signedInUser(context);
  const visibleDays = bodyText(context, 'visibleDays');
  if (!MOMENTS_VISIBLE_DAYS.includes(visibleDays)) throw new RouteRefusal('朋友圈可见时长无效');
  user.momentsVisibleDays = visibleDays;
  world.changed();
  return envelopeReply(ok(true));
}

export const privacyRoutes: readonly Route[] = [
  { method: 'GET', path: '/app/avatar/defaults', access: 'user', handle: defaultAvatars },
  { method: 'PUT', path: '/app/user/privacy/friendAllowType', access: 'user', handle: updateFriendAllowType },
  { method: 'GET', path: '/app/moments/setting', access: 'user', handle: momentsSetting },
  { method: 'PUT', path: '/app/moments/setting', access: 'user', handle: updateMomentsSetting },
];
