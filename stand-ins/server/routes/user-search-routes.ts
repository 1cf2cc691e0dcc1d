import { queryText, type RequestContext } from '../http/context.js';
import { ok } from '../http/envelope.js';
import { envelopeReply, RouteRefusal } from '../http/reply.js';
import type { UserRecord } from '../state/records.js';
import type { StandInWorld } from '../world.js';
import type { Route } from './route.js';
import { uploadUrl } from './user-routes.js';

const SEARCH_FIELDS = ['username', 'phone', 'email'] as const;

function publicProfile(world: StandInWorld, user: UserRecord, queryBy: string): Record<string, unknown> {
  return {
    id: user.imUserId,
    username: user.username,
    nickname: user.nickname,
    avatar: uploadUrl(world, user.avatar),
    profile_card_cover: uploadUrl(world, user.profileCardCover),
    bio: user.bio,
    sex: user.sex,
    province: user.province,
    city: user.city,
    query_by: queryBy,
  };
}

/** The one user a search text names, and the field it matched. */
function findUser(world: StandInWorld, context: RequestContext): { user: UserRecord; queryBy: string } | null {
  const id = queryText(context, 'id');
  if (id !== '') {
    const user = world.state.users.find((candidate) => candidate.imUserId === id);
    return user ? { user, queryBy: 'id' } : null;
  }
  for (const field of SEARCH_FIELDS) {
    const value = queryText(context, field);
    if (value === '') continue;
    const user = world.state.users.find((candidate) => (field === 'phone' ? candidate.phonenumber : candidate[field].toLowerCase()) === value.toLowerCase());
    return user ? { user, queryBy: field } : null;
  }
  const keyword = queryText(context, 'keyword').toLowerCase();
  if (keyword === '') return null;
  for (const user of world.state.users) {
    if (user.username.toLowerCase() === keyword) return { user, queryBy: 'username' };
    if (user.phonenumber === keyword) return { user, queryBy: 'phone' };
    if (user.email.toLowerCase() === keyword) return { user, queryBy: 'email' };
  }
  return null;
}

function query(context: RequestContext, world: StandInWorld) {
  if (!context.user) throw new RouteRefusal('未登录', 401, 401);
  const found = findUser(world, context);
  if (!found) throw new RouteRefusal('用户不存在');
  return envelopeReply(ok(publicProfile(world, found.user, found.queryBy)));
}

/** Finding one user by public id, phone number or e-mail address. */
export const userSearchRoutes: Route[] = [
  { method: 'GET', path: '/app/user/searchPolicy', access: 'user', handle: () => envelopeReply(ok({ enabledFields: [...SEARCH_FIELDS], resolveMode: 'auto' })) },
  { method: 'GET', path: '/app/user/query', access: 'user', handle: query },
];
