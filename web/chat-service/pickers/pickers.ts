/** Readers of the chat SDK's loosely typed records: one field under several spellings and types. */

export type SdkRecord = Record<string, unknown>;

export function isRecord(value: unknown): value is SdkRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function asRecord(value: unknown): SdkRecord {
  return isRecord(value) ? value : {};
}

/** A value is present when the key exists and does not hold null. */
export function isPresent(value: unknown): boolean {
  return value !== undefined && value !== null;
}

/** The first value that is neither absent nor null; an empty text counts as present. */
export function firstPresent(...values: unknown[]): unknown {
  for (const value of values) if (isPresent(value)) return value;
  return undefined;
}

export function firstPresentOf(record: SdkRecord, keys: readonly string[]): unknown {
  for (const key of keys) if (isPresent(record[key])) return record[key];
  return undefined;
}

/** Text form of a scalar; records and lists are given their JSON form. */
export function toText(value: unknown): string {
  if (!isPresent(value)) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'bigint') return String(value);
  if (typeof value === 'boolean') return value ? 'true' : 'false';
  try {
    return JSON.stringify(value) ?? '';
  } catch {
    return '';
  }
}

export function toTrimmedText(value: unknown): string {
  return toText(value).trim();
}

/**
 * Number form: numbers as they are, texts parsed as decimals (blank gives 0), flags 1 and 0.
 * Absent values give `absent`.
 */
export function toNumber(value: unknown, absent = 0): number {
  if (!isPresent(value)) return absent;
  if (typeof value === 'number') return value;
  if (typeof value === 'boolean') return value ? 1 : 0;
  if (typeof value === 'string') {
    const trimmed = value.trim();
    if (trimmed === '') return 0;
    return Number(trimmed);
  }
  if (typeof value === 'bigint') return Number(value);
  return Number.NaN;
}

export function pickFirstString(record: unknown, keys: readonly string[]): string {
  const source = asRecord(record);
  for (const key of keys) {
    const text = toTrimmedText(source[key]);
    if (text !== '') return text;
  }
  return '';
}

export function pickFirstNumber(record: unknown, keys: readonly string[]): number {
  const source = asRecord(record);
  for (const key of keys) {
    const value = toNumber(source[key]);
    if (Number.isFinite(value) && value > 0) return Math.floor(value);
  }
  return 0;
}

export function pickNullableNumber(record: unknown, keys: readonly string[]): number | null {
  const source = asRecord(record);
  for (const key of keys) {
    const value = toNumber(source[key], Number.NaN);
    if (Number.isFinite(value)) return value;
  }
  return null;
}

export function pickFirstRecord(record: unknown, keys: readonly string[]): SdkRecord | null {
  const source = asRecord(record);
  for (const key of keys) {
    const value = source[key];
    if (isRecord(value)) return value;
  }
  return null;
}

export const pickNestedRecord = pickFirstRecord;

export function pickMixedArray(record: unknown, keys: readonly string[]): unknown[] {
  const source = asRecord(record);
  for (const key of keys) {
    const value = source[key];
    if (Array.isArray(value)) return value;
  }
  return [];
}

export function pickRecordArray(record: unknown, keys: readonly string[]): SdkRecord[] {
  return pickMixedArray(record, keys).filter(isRecord);
}

export function pickStringArray(record: unknown, keys: readonly string[]): string[] {
  return pickMixedArray(record, keys)
    .map(toTrimmedText)
    .filter((text) => text !== '');
}

export function tryParseJsonRecord(text: unknown): SdkRecord | null {
  if (typeof text !== 'string') return null;
  const trimmed = text.trim();
  if (!trimmed.startsWith('{') && !trimmed.startsWith('[')) return null;
  try {
    const parsed: unknown = JSON.parse(trimmed);
    return isRecord(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

export function toBoolean(value: unknown): boolean {
  if (typeof value === 'boolean') return value;
  if (typeof value === 'number') return value !== 0;
  const text = toTrimmedText(value).toLowerCase();
  return text === 'true' || text === '1';
}

/** Truthiness as the SDK's flags use it: false, 0, the empty text and absence are false. */
export function isTruthy(value: unknown): boolean {
  return Boolean(value);
}

export function normalizeStringRecord(value: unknown): Record<string, string> {
  const result: Record<string, string> = {};
  if (!isRecord(value)) return result;
  for (const [key, entry] of Object.entries(value)) {
    const name = key.trim();
    if (name !== '') result[name] = toTrimmedText(entry);
  }
  return result;
}

export function normalizeGroupCustomField(value: unknown): Record<string, string> {
  const result: Record<string, string> = {};
  if (!Array.isArray(value)) return result;
  for (const element of value) {
    if (!isRecord(element)) continue;
    const key = toTrimmedText(firstPresentOf(element, ['key', 'name']));
    if (key !== '') result[key] = toTrimmedText(element['value']);
  }
  return result;
}

/** Leading decimal integer of a text ("12abc" → 12), or null when it starts with none. */
export function parseLeadingInteger(text: string): number | null {
  const match = /^\s*([+-]?\d+)/.exec(text);
  return match ? Number.parseInt(match[1]!, 10) : null;
}
