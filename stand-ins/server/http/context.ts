import type { IncomingHttpHeaders } from 'node:http';
import type { UserRecord } from '../state/records.js';

/** One business request after its body has been read and, when asked, decrypted. */
export interface RequestContext {
  method: string;
  pathname: string;
  query: URLSearchParams;
  headers: IncomingHttpHeaders;
  /** The JSON body, or null when there is none. */
  body: unknown;
  /** The multipart form of an upload, or null. */
  form: FormData | null;
  encrypted: boolean;
  clientId: string;
  accessToken: string;
  /** Set for the routes that need a signed-in user. */
  user: UserRecord | null;
  baseUrl: string;
}

export function bodyRecord(context: RequestContext): Record<string, unknown> {
  const body = context.body;
  return typeof body === 'object' && body !== null && !Array.isArray(body) ? (body as Record<string, unknown>) : {};
}

export function bodyText(context: RequestContext, key: string): string {
  const value = bodyRecord(context)[key];
  return typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';
}

export function queryText(context: RequestContext, key: string): string {
  return (context.query.get(key) ?? '').trim();
}
