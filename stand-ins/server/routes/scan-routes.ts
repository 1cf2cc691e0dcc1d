import { bodyText, queryText } from '../http/context.js';
import { ok } from '../http/envelope.js';
import { envelopeReply, RouteRefusal } from '../http/reply.js';
import type { Route } from './route.js';

export const scanRoutes: Route[] = [
  {
    method: 'POST',
    path: '/app/scanLogin/session',
    access: 'public',
    handle: (context, world) => {
      const session = world.scans.create(bodyText(context, 'clientType') || 'desktop', bodyText(context, 'clientName'));
      const qrUrl = `velm-app://scan-login?sid=${encodeURIComponent(session.sid)}`;
      return envelopeReply(ok({ sid: session.sid, secret: session.secret, qrUrl, expireAt: session.expireAt }));
    },
  },
  {
    method: 'GET',
    path: '/app/scanLogin/status',
    access: 'public',
    handle: (context, world) => {
      const session = world.scans.open(queryText(context, 'sid'), queryText(context, 'secret'));
      if (!session) throw new RouteRefusal('扫码会话无效');
      const confirmed = session.confirmedUserId === null ? null : world.userById(session.confirmedUserId)?.imUserId ?? null;
      return envelopeReply(ok({ sid: session.sid, status: session.status, confirmedUserId: confirmed, expireAt: session.expireAt }));
    },
  },
];
