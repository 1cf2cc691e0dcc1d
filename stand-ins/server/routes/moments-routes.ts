import type { RequestContext } from '../http/context.js';
import { ok } from '../http/envelope.js';
import { envelopeReply, RouteRefusal } from '../http/reply.js';
import type { Route } from './route.js';

/** The stand-in keeps no moments: nobody has unread moments or notices. */
function unreadSummary(context: RequestContext) {
  if (!context.user) throw new RouteRefusal('未登录', 401, 401);
  return envelopeReply(ok({ unreadMomentsUserCount: 0, unreadNoticeCount: 0, topUnreadUsers: [] }));
}

export const momentsRoutes: readonly Route[] = [{ method: 'GET', path: '/app/moments/unreadSummary', access: 'user', handle: unreadSummary }];
