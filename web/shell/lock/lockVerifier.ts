/**
 * The lock verifier: PBKDF2-HMAC-SHA256 of the trimmed lock password, kept with its salt and
 * iteration count in one tagged text, "pbkdf2-sha256$<iterations>$<salt>$<hash>" (Base64).
 */
export const LOCK_VERIFIER_TAG = 'pbkdf2-sha256';
export const LOCK_ITERATIONS = 210_000;
export const LOCK_MIN_ITERATIONS = 100_000;
export const LOCK_SALT_BYTES = 16;
const HASH_BITS = 256;

/** The text shown when this page cannot make a verifier, so that no lock is taken. */
export const LOCK_HASHING_UNAVAILABLE = '当前页面无法加密锁屏密码，未能锁屏';

/**
 * Whether this page can hash a lock password: browsers offer the hashing only to secure pages,
 * so a page served over plain http has none.
 */
export function canMakeLockVerifier(): boolean {
  return typeof globalThis.crypto?.subtle?.deriveBits === 'function' && typeof globalThis.crypto.getRandomValues === 'function';
}

function toBase64(bytes: Uint8Array): string {
  let text = '';
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text);
}

function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let index = 0; index < raw.length; index += 1) bytes[index] = raw.charCodeAt(index);
  return bytes;
}

async function derive(password: string, salt: Uint8Array<ArrayBuffer>, iterations: number): Promise<Uint8Array> {
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveBits']);
  const bits = await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, key, HASH_BITS);
  return new Uint8Array(bits);
}

interface ParsedVerifier {
  iterations: number;
  salt: Uint8Array<ArrayBuffer>;
  hash: Uint8Array;
}

function parseVerifier(stored: string): ParsedVerifier | null {
  const parts = stored.trim().split('$');
  if (parts.length !== 4 || parts[0] !== LOCK_VERIFIER_TAG) return null;
  const iterations = Number(parts[1]);
  if (!Number.isInteger(iterations) || iterations < LOCK_MIN_ITERATIONS) return null;
  try {
    return { iterations, salt: fromBase64(parts[2] ?? ''), hash: fromBase64(parts[3] ?? '') };
  } catch {
    return null;
  }
}

export function isLockVerifier(stored: string): boolean {
  return parseVerifier(stored) !== null;
}

export async function createLockVerifier(password: string, salt: Uint8Array<ArrayBuffer> = crypto.getRandomValues(new Uint8Array(LOCK_SALT_BYTES))): Promise<string> {
  const hash = await derive(password.trim(), salt, LOCK_ITERATIONS);
  return [LOCK_VERIFIER_TAG, String(LOCK_ITERATIONS), toBase64(salt), toBase64(hash)].join('$');
}

function sameBytes(left: Uint8Array, right: Uint8Array): boolean {
  if (left.length !== right.length) return false;
  let difference = 0;
  for (let index = 0; index < left.length; index += 1) difference |= (left[index] ?? 0) ^ (right[index] ?? 0);
  return difference === 0;
}

export interface LockCheck {
  ok: boolean;
  /** A verifier to store in place of a lock password that was stored in plain text. */
  replacement: string | null;
}

/** Checks an entry against the stored value; a plain legacy value is compared directly. */
export async function checkLockPassword(stored: string, entry: string): Promise<LockCheck> {
  const typed = entry.trim();
  const parsed = parseVerifier(stored);
  if (!parsed) {
    const ok = typed !== '' && typed === stored.trim();
    return { ok, replacement: ok ? await createLockVerifier(typed) : null };
  }
  return { ok: sameBytes(await derive(typed, parsed.salt, parsed.iterations), parsed.hash), replacement: null };
}
