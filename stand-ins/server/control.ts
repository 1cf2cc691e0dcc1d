import type { IncomingHttpHeaders } from 'node:http';
import { ok, refuse } from './http/envelope.js';
import { envelopeReply, type Reply } from './http/reply.js';
import type { StandInWorld } from './world.js';

export const CONTROL_PREFIX = '/__stand-in';
/**
 * Every control order carries this header. A page of another site cannot add it without a
 * preflight, which the server refuses, so only the tests and the demo's own tools drive it.
 */
export const CONTROL_HEADER = 'x-stand-in-control';

export type LineMode = 'ok' | 'fail' | 'hang';
export type UnauthorizedStyle = 'http' | 'envelope';

/** Switches that tests flip through the control endpoint. */
export class ControlSwitches {
  line: LineMode = 'ok';
  /** How many signed-in requests to answer as unauthorised, whatever their token. */
  forcedUnauthorized = 0;
  unauthorizedStyle: UnauthorizedStyle = 'http';

  reset(): void {
    this.line = 'ok';
    this.forcedUnauthorized = 0;
    this.unauthorizedStyle = 'http';
  }
}

type Body = Record<string, unknown>;

function text(body: Body, key: string): string {
  const value = body[key];
  return typeof value === 'string' ? value.trim() : '';
}

/**
 * Why a control order is refused, or null when it may run: POST only, with the control header,
 * addressed by the loopback name the server listens on (not a name that merely resolves to it).
 */
export function controlRefusal(method: string, headers: IncomingHttpHeaders, port: number): Reply | null {
  if (method !== 'POST') return envelopeReply(refuse('control orders are POST only', 405), 405);
  if (headers[CONTROL_HEADER] !== '1') return envelopeReply(refuse(`control orders need the ${CONTROL_HEADER} header`, 403), 403);
  if (headers.host !== `127.0.0.1:${port}` && headers.host !== `localhost:${port}`) {
    return envelopeReply(refuse('control orders go to the loopback address only', 403), 403);
  }
  return null;
}

/**
 * The control endpoint under /__stand-in. It reads codes and captchas, settles QR
 * sessions, expires tokens, forces unauthorised answers, breaks the line and resets the state.
 */
export function handleControl(action: string, body: Body, world: StandInWorld, switches: ControlSwitches): Reply {
  switch (action) {
    case 'reset':
      world.reset();
      switches.reset();
      return envelopeReply(ok(true));
    case 'codes/last':
      return envelopeReply(ok(world.codes.last()));
    case 'captcha/last': {
      const captcha = world.captcha.last();
      return envelopeReply(ok(captcha ? { uuid: captcha.uuid, code: captcha.code } : null));
    }
    case 'captcha': {
      world.captcha.enabled = body['enabled'] !== false;
      return envelopeReply(ok({ enabled: world.captcha.enabled }));
    }
    case 'scan/latest': {
      const session = world.scans.latest();
      return envelopeReply(ok(session ? { sid: session.sid, status: session.status } : null));
    }
    case 'scan/confirm':
    case 'scan/cancel':
    case 'scan/expire': {
      const outcome = action.slice('scan/'.length) as 'confirm' | 'cancel' | 'expire';
      const user = world.userByLogin(text(body, 'username') || 'alice');
      if (outcome === 'confirm' && !user) return envelopeReply(refuse('no such user'));
      const sid = text(body, 'sid') || world.scans.latest()?.sid || '';
      const session = world.scans.settle(sid, outcome, user?.userId ?? null);
      return envelopeReply(session ? ok({ sid: session.sid, status: session.status }) : refuse('no such scan session'));
    }
    case 'tokens/expire':
      world.tokens.expireAccessTokens();
      return envelopeReply(ok(true));
    case 'unauthorized': {
      const count = typeof body['count'] === 'number' ? body['count'] : 1;
      switches.forcedUnauthorized = Math.max(0, Math.floor(count));
      switches.unauthorizedStyle = body['style'] === 'envelope' ? 'envelope' : 'http';
      return envelopeReply(ok({ count: switches.forcedUnauthorized, style: switches.unauthorizedStyle }));
    }
    case 'line': {
      const mode = text(body, 'mode');
      switches.line = mode === 'fail' || mode === 'hang' ? mode : 'ok';
      return envelopeReply(ok({ mode: switches.line }));
    }
    default:
      return envelopeReply(refuse(`unknown control action ${action}`, 404), 404);
  }
}
