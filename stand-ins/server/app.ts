import { createPrivateKey, type KeyObject } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type OutgoingHttpHeaders, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { systemClock, type Clock } from '../cloud/clock.js';
import { attachCloudSocket } from './cloud-socket.js';
import { CONTROL_PREFIX, ControlSwitches, controlRefusal, handleControl } from './control.js';
import { apiRowOf } from './http/api-paths.js';
import { BodyDecipherError, decryptJsonRequest } from './http/body-decipher.js';
import { parseJsonKeepingLongIntegers } from './http/exact-integers.js';
import type { RequestContext } from './http/context.js';
import { corsHeaders, isPreflight, preflightAnswer } from './http/cors.js';
import { NOT_AVAILABLE_CODE, ok, refuse, UNAUTHORIZED_CODE } from './http/envelope.js';
import { nestsDeeperThan } from './http/json-depth.js';
import { envelopeReply, RouteRefusal, type Reply } from './http/reply.js';
import { requestLogLine, type LogSink } from './http/request-log.js';
import { servedFile } from './http/served-files.js';
import { authRoutes } from './routes/auth-routes.js';
import { emojiRoutes } from './routes/emoji-routes.js';
import { routeMatches, type Route } from './routes/route.js';
import { EMOJI_FILES_PREFIX, emojiShelfOf } from './outside/emoji-shelf.js';
import { answerDefaultAvatarFile } from './outside/default-avatars.js';
import { answerMapService } from './outside/map-service.js';
import { answerWeatherService, DEMO_WEATHER_TOKEN } from './outside/weather-service.js';
import { friendRoutes } from './routes/friend-routes.js';
import { groupRegistryRoutes } from './routes/group-registry-routes.js';
import { favoriteRoutes } from './routes/favorite-routes.js';
import { answerMiniProgramPage, miniProgramRoutes } from './routes/mini-program-routes.js';
import { momentsRoutes } from './routes/moments-routes.js';
import { notificationRoutes } from './routes/notification-routes.js';
import { privacyRoutes } from './routes/privacy-routes.js';
import { scanRoutes } from './routes/scan-routes.js';
import { settingRoutes } from './routes/setting-routes.js';
import { userRoutes } from './routes/user-routes.js';
import { userSearchRoutes } from './routes/user-search-routes.js';
import { StandInWorld } from './world.js';

/** The path the client probes to learn whether this line answers. */
export const PROBE_PATH = '/health';
/** Named in the probe's answer, so that the demo script can tell its own server on a taken port. */
export const SERVICE_NAME = 'velm-stand-in';
const MAX_BODY_BYTES = 25 * 1024 * 1024;
/** Bodies that anyone may send without signing in are small: sign-in forms and control orders. */
const MAX_PUBLIC_BODY_BYTES = 1024 * 1024;
/** Public bodies read at once; beyond it the server answers busy rather than hold more in memory. */
const MAX_PARALLEL_PUBLIC_BODIES = 32;
/** How long a client may take to send a whole request, so that a stalled body frees its place. */
const REQUEST_TIMEOUT_MS = 30_000;
const ROUTES: readonly Route[] = [
  ...authRoutes,
  ...userRoutes,
  ...settingRoutes,
  ...scanRoutes,
  ...userSearchRoutes,
  ...privacyRoutes,
  ...notificationRoutes,
  ...friendRoutes,
  ...groupRegistryRoutes,
  ...emojiRoutes,
  ...momentsRoutes,
  ...favoriteRoutes,
  ...miniProgramRoutes,
];
export const DEMO_PRIVATE_KEY_URL = new URL('./keys/demo-private.pem', import.meta.url);

export interface ServerOptions {
  port: number;
  dataDir: string;
  clock?: Clock;
  log?: LogSink;
  privateKey?: KeyObject;
  /** Start from the seeded demo state, overwriting a saved one. */
  resetState?: boolean;
  /** Whether the control endpoint answers (on unless turned off). */
  control?: boolean;
}

export interface RunningServer {
  url: string;
  port: number;
  world: StandInWorld;
  switches: ControlSwitches;
  close(): Promise<void>;
}

async function readBody(request: IncomingMessage, limit: number): Promise<Buffer> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of request) {
    size += (chunk as Buffer).length;
    if (size > limit) throw new RouteRefusal('请求体过大', 413, 413);
    chunks.push(chunk as Buffer);
  }
  return Buffer.concat(chunks);
}

function refuseDeepJson(value: unknown): unknown {
  if (nestsDeeperThan(value)) throw new RouteRefusal('请求体嵌套过深', 400, 400);
  return value;
}

function parseJson(raw: Buffer): unknown {
  if (raw.length === 0) return null;
  let value: unknown;
  try {
    value = parseJsonKeepingLongIntegers(raw.toString('utf8'));
  } catch {
    throw new RouteRefusal('请求体不是有效的JSON', 400, 400);
  }
  return refuseDeepJson(value);
}

async function parseForm(raw: Buffer, contentType: string): Promise<FormData> {
  try {
    return await new Response(new Uint8Array(raw), { headers: { 'content-type': contentType } }).formData();
  } catch {
    throw new RouteRefusal('上传内容无效', 400, 400);
  }
}

function headerText(request: IncomingMessage, name: string): string {
  const value = request.headers[name];
  return (Array.isArray(value) ? value[0] : value)?.trim() ?? '';
}

function isControlPath(url: URL): boolean {
  return url.pathname.startsWith(`${CONTROL_PREFIX}/`);
}

function requestUrl(request: IncomingMessage): URL | null {
  try {
    return new URL(request.url ?? '/', 'http://127.0.0.1');
  } catch {
    return null;
  }
}

/** Writes the reply; a reply that cannot be written ends the connection instead of the process. */
function deliver(response: ServerResponse, reply: Exclude<Reply, { kind: 'hang' }>, headers: OutgoingHttpHeaders): void {
  if (reply.kind === 'envelope') {
    response.writeHead(reply.status, { ...headers, 'Content-Type': 'application/json;charset=utf-8' });
    response.end(JSON.stringify(reply.envelope));
  } else {
    response.writeHead(reply.status, { ...headers, ...reply.headers, 'Content-Type': reply.contentType });
    response.end(reply.bytes);
  }
}

/** Parties outside the business API that the stand-in also plays: the map service, the sticker and default avatar files. */
function answerOutside(method: string, url: URL, world: StandInWorld): Reply | null {
  const map = answerMapService(method, url);
  if (map) return map;
  const avatar = answerDefaultAvatarFile(method, url);
  if (avatar) return avatar;
  const weather = answerWeatherService(method, url, () => DEMO_WEATHER_TOKEN);
  if (weather) return weather;
  const miniProgramPage = answerMiniProgramPage(method, url);
  if (miniProgramPage) return miniProgramPage;
  const sticker = new RegExp(`^${EMOJI_FILES_PREFIX}/([\\w-]+)/([\\w-]+)\\.png$`).exec(url.pathname);
  if (method === 'GET' && sticker) return servedFile(emojiShelfOf(world).stickerImage(sticker[1]!, sticker[2]!), 'image/png');
  return null;
}

export async function startStandInServer(options: ServerOptions): Promise<RunningServer> {
  const clock = options.clock ?? systemClock;
  const log = options.log ?? ((line: string) => console.log(line));
  const privateKey = options.privateKey ?? createPrivateKey(readFileSync(DEMO_PRIVATE_KEY_URL));
  const switches = new ControlSwitches();
  const hanging = new Set<ServerResponse>();
  let world: StandInWorld | null = null;
  let port = 0;
  let publicBodiesReading = 0;
  const controlOn = options.control ?? true;

  const server: Server = createServer({ requestTimeout: REQUEST_TIMEOUT_MS }, (request, response) => {
    const started = performance.now();
    const method = request.method ?? 'GET';
    const url = requestUrl(request);
    const logged = (status: number) => log(requestLogLine(method, url?.pathname ?? '?', status, performance.now() - started));
    if (url === null) {
      response.writeHead(400).end();
      logged(400);
      return;
    }
    if (isPreflight(method, request.headers)) {
      const preflight = isControlPath(url) ? { status: 403, headers: {} } : preflightAnswer(request.headers);
      response.writeHead(preflight.status, preflight.headers).end();
      logged(preflight.status);
      return;
    }
    void answer(request, url, method)
      .catch((error: unknown) => failure(error))
      .then((reply) => {
        if (reply.kind === 'hang') {
          hanging.add(response);
          response.on('close', () => hanging.delete(response));
          return;
        }
        deliver(response, reply, { ...corsHeaders(request.headers), 'Cache-Control': 'no-store' });
        logged(reply.status);
      })
      .catch((error: unknown) => {
        log(`[stand-in] cannot answer ${method} ${url.pathname}: ${error instanceof Error ? error.message : String(error)}`);
        if (response.headersSent) {
          response.destroy();
          return;
        }
        response.removeHeader('Content-Type');
        response.writeHead(500).end();
        logged(500);
      });
  });

  async function readPublicBody(request: IncomingMessage): Promise<Buffer> {
    if (publicBodiesReading >= MAX_PARALLEL_PUBLIC_BODIES) throw new RouteRefusal('服务器繁忙，请稍后再试', 503, 503);
    publicBodiesReading += 1;
    try {
      return await readBody(request, MAX_PUBLIC_BODY_BYTES);
    } finally {
      publicBodiesReading -= 1;
    }
  }

  async function answer(request: IncomingMessage, url: URL, method: string): Promise<Reply> {
    const current = world!;
    if (isControlPath(url) && controlOn) {
      const refusal = controlRefusal(method, request.headers, port);
      if (refusal) return refusal;
      const body = parseJson(await readPublicBody(request));
      const record = typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : {};
      return handleControl(url.pathname.slice(CONTROL_PREFIX.length + 1), record, current, switches);
    }
    if (switches.line === 'hang') return { kind: 'hang' };
    if (switches.line === 'fail') return envelopeReply(refuse('line down', 503), 503);
    if (method === 'GET' && url.pathname === PROBE_PATH) return envelopeReply(ok({ status: 'up', service: SERVICE_NAME }));
    const fileMatch = /^\/(cloud\/files|files)\/([\w-]+)\/[^/]*$/.exec(url.pathname);
    if (method === 'GET' && fileMatch) {
      const id = fileMatch[2]!;
      if (fileMatch[1] === 'files') {
        const upload = current.state.uploads.find((candidate) => candidate.ossId === id);
        return servedFile(upload ? current.uploads.read(id) : null, upload?.contentType ?? '');
      }
      const stored = current.cloud.storedFile(id);
      return servedFile(stored?.bytes ?? null, stored?.file.contentType ?? '');
    }
    const outside = answerOutside(method, url, current);
    if (outside) return outside;
    const row = apiRowOf(url.pathname);
    if (row === null) return envelopeReply(refuse('接口不存在', 404), 404);
    const route = ROUTES.find((candidate) => routeMatches(candidate, method, url.pathname));
    if (!route) {
      return envelopeReply(refuse(`not yet available in the stand-in: ${method} ${url.pathname}`, NOT_AVAILABLE_CODE));
    }
    const context = await contextOf(request, url, method, route, current);
    return route.handle(context, current);
  }

  async function contextOf(request: IncomingMessage, url: URL, method: string, route: Route, current: StandInWorld): Promise<RequestContext> {
    const clientId = headerText(request, 'clientid');
    const authorization = headerText(request, 'authorization');
    const accessToken = authorization.startsWith('Bearer ') ? authorization.slice('Bearer '.length).trim() : '';
    let user = null;
    if (route.access === 'user') {
      if (switches.forcedUnauthorized > 0) {
        switches.forcedUnauthorized -= 1;
        throw unauthorized();
      }
      const check = current.tokens.checkAccess(accessToken, clientId);
      if (!check.ok) throw unauthorized();
      user = current.userById(check.session.userId) ?? null;
      if (!user) throw unauthorized();
    }
    const raw = route.access === 'user' ? await readBody(request, MAX_BODY_BYTES) : await readPublicBody(request);
    const contentType = headerText(request, 'content-type');
    const encrypted = headerText(request, 'isencrypt') === 'true' && (method === 'POST' || method === 'PUT') && raw.length > 0;
    if (route.encrypted && !encrypted) throw new RouteRefusal('请求体必须加密', 400);
    let body: unknown = null;
    let form: FormData | null = null;
    if (encrypted) {
      body = refuseDeepJson(decryptJsonRequest(privateKey, headerText(request, 'encrypt-key'), raw.toString('utf8')));
    } else if (contentType.startsWith('multipart/form-data')) {
      form = await parseForm(raw, contentType);
    } else {
      body = parseJson(raw);
    }
    return { method, pathname: url.pathname, query: url.searchParams, headers: request.headers, body, form, encrypted, clientId, accessToken, user, baseUrl: current.baseUrl };
  }

  function unauthorized(): RouteRefusal {
    const status = switches.unauthorizedStyle === 'http' ? 401 : 200;
    return new RouteRefusal('认证失败，无法访问系统资源', UNAUTHORIZED_CODE, status);
  }

  function failure(error: unknown): Reply {
    if (error instanceof RouteRefusal) return envelopeReply(refuse(error.message, error.code), error.status);
    if (error instanceof BodyDecipherError) return envelopeReply(refuse('请求解密失败', 400), 400);
    log(`[stand-in] unexpected failure: ${error instanceof Error ? error.message : String(error)}`);
    return envelopeReply(refuse('服务器内部错误', 500), 500);
  }

  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port, '127.0.0.1', () => resolve());
  });
  port = (server.address() as AddressInfo).port;
  const url = `http://127.0.0.1:${port}`;
  try {
    world = new StandInWorld({ dataDir: options.dataDir, clock, announce: log, baseUrl: url, resetState: options.resetState ?? false });
  } catch (error) {
    await new Promise<void>((resolve) => server.close(() => resolve()));
    throw error;
  }
  const sockets = attachCloudSocket(server, () => world!, log);

  return {
    url,
    port,
    world,
    switches,
    async close() {
      for (const response of hanging) response.destroy();
      await sockets.close();
      world!.flush();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}
