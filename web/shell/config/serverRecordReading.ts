// Server records arrive in camelCase or snake_case; the first name present wins.
export type ServerRecord = Record<string, unknown>;

export function asRecord(value: unknown): ServerRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as ServerRecord) : {};
}

export function firstPresent(record: ServerRecord, names: readonly string[]): unknown {
  for (const name of names) {
    if (record[name] !== undefined && record[name] !== null) return record[name];
  }
  return undefined;
}

export function readFlag(value: unknown): boolean {
  if (typeof value === 'boolean') return value;
  if (typeof value === 'number') return value === 1;
  if (value === undefined || value === null) return false;
  return ['true', '1', 'yes'].includes(String(value).trim().toLowerCase());
}

export function readFlagWithFallback(value: unknown, fallback: boolean): boolean {
  if (typeof value === 'boolean') return value;
  if (typeof value === 'number') return value === 1;
  if (value === undefined || value === null) return fallback;
  const text = String(value).trim().toLowerCase();
  if (['true', '1', 'yes'].includes(text)) return true;
  if (['false', '0', 'no'].includes(text)) return false;
  return fallback;
}

export function pickText(record: ServerRecord, names: readonly string[]): string {
  for (const name of names) {
    const value = record[name];
    if (value === undefined || value === null) continue;
    const text = String(value).trim();
    if (text !== '') return text;
  }
  return '';
}
