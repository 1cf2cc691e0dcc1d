import type { RequestContext } from '../http/context.js';
import { ok } from '../http/envelope.js';
import { envelopeReply, RouteRefusal, type Reply } from '../http/reply.js';
import { emojiShelfOf, type EmojiShelf } from '../outside/emoji-shelf.js';
import type { StandInWorld } from '../world.js';
import type { Route } from './route.js';

type ShelfHandler = (shelf: EmojiShelf, userId: number, id: string) => unknown;

/** A user route whose answer comes from the emoji shelf; `pattern` captures the id of the path. */
function shelfRoute(method: Route['method'], path: string, handler: ShelfHandler, pattern?: RegExp): Route {
  return {
    method,
    path,
    pattern,
    access: 'user',
    handle: (context: RequestContext, world: StandInWorld): Reply => {
      const id = pattern ? decodeURIComponent(pattern.exec(context.pathname)?.[1] ?? '') : '';
      return envelopeReply(ok(handler(emojiShelfOf(world), context.user!.userId, id) ?? null));
    },
  };
}

function refusing(result: string | null): true {
  if (result !== null) throw new RouteRefusal(result);
  return true;
}

export const emojiRoutes: Route[] = [
  shelfRoute('GET', '/app/emoji/tabs', (shelf, user) => shelf.tabs(user)),
  shelfRoute('GET', '/app/emoji/favorite/list', (shelf, user) => shelf.favorites(user)),
  shelfRoute('GET', '/app/emoji/store/packs', (shelf, user) => shelf.storePacks(user)),
  shelfRoute('GET', '/app/emoji/my/panel/packs', (shelf, user) => shelf.panelPacks(user)),
  shelfRoute(
    'GET',
    '/app/emoji/store/packs/{id}',
    (shelf, user, id) => shelf.packDetail(user, id) ?? refusing('表情包不存在'),
    /^\/app\/emoji\/store\/packs\/([^/]+)$/,
  ),
  shelfRoute('POST', '/app/emoji/store/packs/{id}/purchase', (shelf, user, id) => refusing(shelf.purchase(user, id)), /^\/app\/emoji\/store\/packs\/([^/]+)\/purchase$/),
  shelfRoute('POST', '/app/emoji/my/panel/packs/{id}', (shelf, user, id) => refusing(shelf.addToPanel(user, id)), /^\/app\/emoji\/my\/panel\/packs\/([^/]+)$/),
  shelfRoute('DELETE', '/app/emoji/my/panel/packs/{id}', (shelf, user, id) => refusing(shelf.removeFromPanel(user, id)), /^\/app\/emoji\/my\/panel\/packs\/([^/]+)$/),
  shelfRoute('GET', '/app/emoji/asset/{id}', (shelf, _user, id) => shelf.asset(id) ?? refusing('表情资源不存在'), /^\/app\/emoji\/asset\/([^/]+)$/),
];
