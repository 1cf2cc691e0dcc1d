// JSON numbers beyond 2^53 lose digits in JavaScript. A body may carry such ids as bigint values:
// they are written as exact integer literals.
function markerNonce(): string {
  return Math.random().toString(36).slice(2) + Date.now().toString(36);
}

export function toJsonText(value: unknown): string {
  const literals: string[] = [];
  const nonce = markerNonce();
  const text = JSON.stringify(value, (_key, item: unknown) =>
    typeof item === 'bigint' ? `${nonce}:${literals.push(item.toString()) - 1}` : item,
  );
  if (literals.length === 0) return text;
  return text.replace(new RegExp(`"${nonce}:(\\d+)"`, 'g'), (_match, index: string) => literals[Number(index)]!);
}

const INT64_MAX = 9223372036854775807n;

/** A decimal id as an exact integer; anything but plain digits within 64 bits gives null. */
export function exactIntegerId(value: unknown): bigint | null {
  const text = value === undefined || value === null ? '' : String(value).trim();
  if (!/^\d{1,19}$/.test(text)) return null;
  const id = BigInt(text);
  return id <= INT64_MAX ? id : null;
}
