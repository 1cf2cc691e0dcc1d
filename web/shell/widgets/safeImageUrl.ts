/** Picture addresses from peers, groups or the backend are shown only for these schemes. */
export function isSafeImageUrl(value: unknown): value is string {
  if (typeof value !== 'string') return false;
  const address = value.trim().toLowerCase();
  return address.startsWith('http://') || address.startsWith('https://') || address.startsWith('data:image/');
}

/**
 * A CSS `url()` of the address, quoted so that no character of it ends the string: quotes,
 * backslashes and line breaks become CSS escapes.
 */
export function cssUrl(address: string): string {
  return `url("${address.replace(/["\\\n\r\f]/g, (char) => `\\${char.charCodeAt(0).toString(16)} `)}")`;
}

/** The letter a missing picture shows: the name's first character in upper case, else the fallback. */
export function avatarInitial(name: unknown, fallback: string): string {
  const text = typeof name === 'string' ? name.trim() : '';
  const first = Array.from(text)[0];
  return first === undefined ? fallback : first.toUpperCase();
}
