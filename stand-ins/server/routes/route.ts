import type { RequestContext } from '../http/context.js';
import type { Reply } from '../http/reply.js';
import type { StandInWorld } from '../world.js';

export interface Route {
  method: 'GET' | 'POST' | 'PUT' | 'DELETE';
  path: string;
  /** Paths that carry ids ("/app/emoji/asset/{id}") match this pattern instead of `path`. */
  pattern?: RegExp;
  /** "user" routes need a valid access token of the calling client. */
  access: 'public' | 'user';
  /** The body must arrive encrypted. */
  encrypted?: boolean;
  handle(context: RequestContext, world: StandInWorld): Reply | Promise<Reply>;
}

export function routeMatches(route: Route, method: string, pathname: string): boolean {
  if (route.method !== method) return false;
  return route.pattern ? route.pattern.test(pathname) : route.path === pathname;
}
