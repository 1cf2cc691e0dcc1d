import { isRecord } from '../pickers/pickers';

/**
 * Console reports of unusual SDK payloads, each kind capped for the life of the page. The desktop
 * shell copies page warnings into the log files, so a report names ids, types, flags and lengths
 * only: texts, previews, custom data and payload values are reduced to their shape.
 */

/** Keys whose values are ids, kinds, states or times, never content: these are kept as they are. */
const PLAIN_KEYS: ReadonlySet<string> = new Set([
  'ID',
  'id',
  'messageID',
  'messageId',
  'clientSequence',
  'sequence',
  'random',
  'conversationID',
  'conversationType',
  'groupID',
  'userID',
  'from',
  'to',
  'type',
  'flow',
  'status',
  'priority',
  'time',
  'clientTime',
  'version',
]);

/**
 * A copy safe to log: flags as they are, the values of id and type keys as they are, every other
 * text as its length and every other number as a marker; lists keep their first 6 elements and
 * records their first 40 entries, each one level deeper.
 */
export function toDebugSafeValue(value: unknown, depth: number, key = ''): unknown {
  if (depth <= 0) return '[max-depth]';
  if (value === undefined || value === null || typeof value === 'boolean') return value;
  const plain = PLAIN_KEYS.has(key);
  if (typeof value === 'string') return plain ? value : `[text ${value.length}]`;
  if (typeof value === 'number') return plain ? value : '[number]';
  if (Array.isArray(value)) return value.slice(0, 6).map((entry) => toDebugSafeValue(entry, depth - 1));
  if (isRecord(value)) {
    const copy: Record<string, unknown> = {};
    for (const [name, entry] of Object.entries(value).slice(0, 40)) copy[name] = toDebugSafeValue(entry, depth - 1, name);
    return copy;
  }
  return `[${typeof value}]`;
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
