import type { IncomingHttpHeaders, OutgoingHttpHeaders } from 'node:http';

/** The shell's own origin, the Vite dev server and the preview server of the browser demo. */
export const ALLOWED_ORIGINS: readonly string[] = [
  'velm://localhost',
  'http://127.0.0.1:5173',
  'http://localhost:5173',
  'http://127.0.0.1:4173',
];

const ALLOWED_METHODS = 'GET,POST,PUT,DELETE,OPTIONS';
// WebKitGTK lists User-Agent among the request headers of cross-origin calls from our scheme.
const ALLOWED_HEADERS = 'Content-Type,Authorization,clientid,isEncrypt,encrypt-key,Accept,User-Agent';

export function isAllowedOrigin(origin: string | undefined): boolean {
  return origin !== undefined && ALLOWED_ORIGINS.includes(origin);
}

/** Headers that let an allowed origin read the answer; none for other origins. */
export function corsHeaders(headers: IncomingHttpHeaders): OutgoingHttpHeaders {
  const origin = headers.origin;
  if (!isAllowedOrigin(origin)) return {};
  return { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' };
}

export function isPreflight(method: string, headers: IncomingHttpHeaders): boolean {
  return method === 'OPTIONS' && headers['access-control-request-method'] !== undefined;
}

/** The answer to a preflight: 204 for an allowed origin, 403 otherwise. */
export function preflightAnswer(headers: IncomingHttpHeaders): { status: number; headers: OutgoingHttpHeaders } {
  if (!isAllowedOrigin(headers.origin)) return { status: 403, headers: {} };
  return {
    status: 204,
    headers: {
      ...corsHeaders(headers),
      'Access-Control-Allow-Methods': ALLOWED_METHODS,
      'Access-Control-Allow-Headers': ALLOWED_HEADERS,
      'Access-Control-Max-Age': '600',
    },
  };
}
