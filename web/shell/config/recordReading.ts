// Readings of business records: each field under one name, coerced by one rule.
import { readFlag } from './serverRecordReading';

export type PlainRecord = Record<string, unknown>;

export function plainObject(value: unknown): PlainRecord | null {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as PlainRecord) : null;
}

/** The plain objects of a list, each through the normaliser; anything else gives an empty list. */
export function recordList<T>(value: unknown, normalise: (record: PlainRecord) => T | null): T[] {
  if (!Array.isArray(value)) return [];
  const items: T[] = [];
  for (const entry of value) {
    const record = plainObject(entry);
    const item = record ? normalise(record) : null;
    if (item !== null) items.push(item);
  }
  return items;
}

export function readText(value: unknown): string {
  if (value === undefined || value === null) return '';
  if (typeof value === 'object') return '';
  return String(value).trim();
}

/** A finite number cut to its whole part, else a leading base-10 integer of the text, else the fallback. */
export function readInteger(value: unknown, fallback = 0): number {
  if (typeof value === 'number') return Number.isFinite(value) ? Math.trunc(value) : fallback;
  const parsed = Number.parseInt(readText(value), 10);
  return Number.isNaN(parsed) ? fallback : parsed;
}

export function readNullableInteger(value: unknown): number | null {
  if (value === undefined || value === null || readText(value) === '') return null;
  return readInteger(value);
}

export function readNullableNumber(value: unknown): number | null {
  if (value === undefined || value === null) return null;
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  const text = readText(value);
  if (text === '') return null;
  const number = Number(text);
  return Number.isFinite(number) ? number : null;
}

export { readFlag };

/** Milliseconds since the epoch from a number, a numeric text or a date text; 0 when unreadable. */
export function readTime(value: unknown): number {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  const text = readText(value);
  if (text === '') return 0;
  const number = Number(text);
  if (Number.isFinite(number) && number > 0) return number;
  const parsed = Date.parse(text);
  return Number.isFinite(parsed) ? parsed : 0;
}

/** An id placed in a path as one segment, whatever characters it holds. */
export function pathSegment(id: string): string {
  return encodeURIComponent(id);
}
