import { isRecord } from './pickers';

/**
 * Console-only reports of unusual SDK payloads, each kind capped for the life of the page. They
 * never go to the log files, and message records carry no signature or token.
 */

export function toDebugSafeValue(value: unknown, depth: number): unknown {
  if (depth <= 0) return '[max-depth]';
  if (value === undefined || value === null) return value;
  if (typeof value === 'string' || typeof value === 'number' || typeof value === 'boolean') return value;
  if (Array.isArray(value)) return value.slice(0, 6).map((entry) => toDebugSafeValue(entry, depth - 1));
  if (isRecord(value)) {
    const copy: Record<string, unknown> = {};
    for (const [key, entry] of Object.entries(value).slice(0, 40)) copy[key] = toDebugSafeValue(entry, depth - 1);
    return copy;
  }
  return String(value);
}

export function extractFirstMessageBodyKeys(record: unknown): string[] {
  if (!isRecord(record) || !Array.isArray(record['messageBody'])) return [];
  const first = record['messageBody'].find(isRecord);
  return first ? Object.keys(first) : [];
}

export type DiagnosticKind = 'unresolvedGroupTip' | 'conversationLastMessage' | 'messageModified' | 'messageRevoked' | 'revokeReceived';

const LIMITS: Record<DiagnosticKind, number> = {
  unresolvedGroupTip: 12,
  conversationLastMessage: 12,
  messageModified: 20,
  messageRevoked: 20,
  revokeReceived: 20,
};

export type ConsoleWarn = (text: string, detail: unknown) => void;

/** The per-page counters; `take` answers whether one more report of the kind may be written. */
export class DiagnosticBudget {
  private readonly used: Record<DiagnosticKind, number> = {
    unresolvedGroupTip: 0,
    conversationLastMessage: 0,
    messageModified: 0,
    messageRevoked: 0,
    revokeReceived: 0,
  };

  constructor(private readonly warn: ConsoleWarn = (text, detail) => console.warn(text, detail)) {}

  count(kind: DiagnosticKind): number {
    return this.used[kind];
  }

  /** Writes the report when the kind's budget allows; the detail is built only then. */
  report(kind: DiagnosticKind, text: string, detail: () => unknown): void {
    if (this.used[kind] >= LIMITS[kind]) return;
    this.used[kind] += 1;
    this.warn(text, detail());
  }
}
