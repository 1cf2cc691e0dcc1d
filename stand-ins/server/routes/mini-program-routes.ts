import type { RequestContext } from '../http/context.js';
import { ok } from '../http/envelope.js';
import { envelopeReply, htmlReply, RouteRefusal, type Reply } from '../http/reply.js';
import type { StandInWorld } from '../world.js';
import type { Route } from './route.js';

/** The page that the listed web mini program shows, served by the stand-in itself. */
export const MINI_PROGRAM_PAGE_PATH = '/mini-programs/notes';
/**
 * A page that a hostile mini program could serve, listed nowhere: it empties itself, tells the
 * page that frames it, and sends its frame to the client's own page.
 */
export const INTO_CLIENT_PAGE_PATH = '/mini-programs/into-client';
/**
 * A page that a mini program could serve, listed nowhere: it asks for the camera and the
 * microphone and tells the page that frames it what it got.
 */
export const ASKS_FOR_CAMERA_PAGE_PATH = '/mini-programs/asks-for-camera';

/** Every user sees the same list, in the backend's own order (the client sorts by `sort`). */
function list(context: RequestContext, world: StandInWorld) {
  if (!context.user) throw new RouteRefusal('未登录', 401, 401);
  const host = new URL(world.baseUrl).host;
  return envelopeReply(
    ok([
      { id: 'mp-notes', title: '便签', icon: '', description: '随手记下想法', entryType: 'web', url: `${world.baseUrl}${MINI_PROGRAM_PAGE_PATH}`, host, appId: '', sort: 3 },
      { id: 'mp-weather', title: '天气', icon: '', description: '看看今天的天气', entryType: 'app', url: '', host: '', appId: 'weather', sort: 1 },
      { id: 'mp-favorites', title: '我的收藏', icon: '', description: '聊天里收藏的消息', entryType: 'app', url: '', host: '', appId: 'favorites', sort: 2 },
      { id: 'mp-calendar', title: '日程', icon: '', description: '', entryType: 'app', url: '', host: '', appId: 'calendar', sort: 4 },
    ]),
  );
}

export const miniProgramRoutes: readonly Route[] = [{ method: 'GET', path: '/app/miniProgram/list', access: 'user', handle: list }];

const NOTES_PAGE = `<!doctype html><html lang="zh-CN"><head><meta charset="utf-8"><title>便签</title>
<style>body{font-family:sans-serif;margin:24px;color:#1f2937;background:#fffbea}h1{font-size:20px}</style></head>
<body><h1>便签</h1><p id="notes-status">写下今天想做的三件事。</p></body></html>`;

const INTO_CLIENT_PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>into the client</title></head>
<body><script>document.body.replaceChildren(); parent.postMessage('leaving for the client', '*');
location.href = 'velm://localhost/index.html';</script></body></html>`;

const ASKS_FOR_CAMERA_PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>asks for the camera</title></head>
<body><script>if (!navigator.mediaDevices) parent.postMessage('no media devices', '*');
else navigator.mediaDevices.getUserMedia({ audio: true, video: true }).then(
  (stream) => { stream.getTracks().forEach((track) => track.stop()); parent.postMessage('granted', '*'); },
  (error) => parent.postMessage('refused: ' + error.name, '*'));</script></body></html>`;

export function answerMiniProgramPage(method: string, url: URL): Reply | null {
  if (method !== 'GET') return null;
  if (url.pathname === MINI_PROGRAM_PAGE_PATH) return htmlReply(NOTES_PAGE);
  if (url.pathname === ASKS_FOR_CAMERA_PAGE_PATH) return htmlReply(ASKS_FOR_CAMERA_PAGE);
  return url.pathname === INTO_CLIENT_PAGE_PATH ? htmlReply(INTO_CLIENT_PAGE) : null;
}
