export interface ApiEnvelope<T = unknown> {
  code: number;
  msg: string;
  data?: T;
}

/**
 * strict: numeric code, blank msg falls back; auth: numeric code, any text msg;
 * lenient: numeric or text code, any text msg; business: numeric or text code, blank msg falls back.
 */
export type EnvelopeVariant = 'strict' | 'auth' | 'lenient' | 'business';

function codeOf(envelope: unknown, variant: EnvelopeVariant): number {
  const code = (envelope as { code?: unknown } | null)?.code;
  if (typeof code === 'number') return code;
  if ((variant === 'lenient' || variant === 'business') && typeof code === 'string' && /^\s*-?\d+\s*$/.test(code)) return Number.parseInt(code, 10);
  return -1;
}

function messageOf(envelope: unknown, variant: EnvelopeVariant, fallback: string): string {
  const msg = (envelope as { msg?: unknown } | null)?.msg;
  if (typeof msg !== 'string') return fallback;
  if ((variant === 'strict' || variant === 'business') && msg.trim() === '') return fallback;
  return msg;
}

/** Passes an envelope whose code is 200 or 0; anything else throws a message ready for display. */
export function checkEnvelope<T = unknown>(envelope: unknown, fallback: string, variant: EnvelopeVariant = 'strict'): ApiEnvelope<T> {
  const code = codeOf(envelope, variant);
  if (code === 200 || code === 0) return envelope as ApiEnvelope<T>;
  throw new Error(messageOf(envelope, variant, fallback));
}
