import type { RequestContext } from '../http/context.js';
import type { Reply } from '../http/reply.js';
import type { StandInWorld } from '../world.js';

export interface Route {
  method: 'GET' | 'POST' | 'PUT' | 'DELETE';
  path: string;
  /** "user" routes need a valid access token of the calling client. */
  access: 'public' | 'user';
  /** The body must arrive encrypted. */
  encrypted?: boolean;
  handle(context: RequestContext, world: StandInWorld): Reply | Promise<Reply>;
}
