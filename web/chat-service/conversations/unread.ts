import { isPresent, isRecord, toTrimmedText } from '../pickers/pickers';
import { readyInstance, type ServiceCore } from '../sdk/service-core';

function isScalarCount(value: unknown): value is number | string {
  return typeof value === 'number' || typeof value === 'string';
}

function toCount(value: unknown): number {
  const number = Number(value);
  return Number.isFinite(number) && number > 0 ? Math.floor(number) : 0;
}

function firstCandidate(candidates: unknown[]): unknown {
  return candidates.find(isPresent);
}

function dataCandidates(source: Record<string, unknown>): unknown[] {
  const data = source['data'];
  const record = isRecord(data) ? data : {};
  return [source['totalUnreadCount'], source['unreadCount'], isScalarCount(data) ? data : undefined, record['totalUnreadCount'], record['unreadCount']];
}

/** The total from the SDK's answer to `getTotalUnreadMessageCount`, whatever its shape; 0 when unreadable. */
export function readTotalUnreadAnswer(answer: unknown): number {
  if (isScalarCount(answer)) return toCount(answer);
  if (!isRecord(answer)) return 0;
  return toCount(firstCandidate(dataCandidates(answer)));
}

/** The count a total-unread event carries, or null when it carries none. */
export function normalizeTotalUnreadFromEvent(event: unknown): number | null {
  if (!isRecord(event)) return null;
  const value = firstCandidate(dataCandidates(event));
  if (!isPresent(value) || value === '') return null;
  return toCount(value);
}

export async function getTotalUnreadCount(service: ServiceCore): Promise<number> {
  try {
    const tim = await readyInstance(service);
    if (!tim?.getTotalUnreadMessageCount) return 0;
    return readTotalUnreadAnswer(await tim.getTotalUnreadMessageCount());
  } catch {
    return 0;
  }
}

export async function markConversationAsRead(service: ServiceCore, conversationID: string): Promise<void> {
  const id = toTrimmedText(conversationID);
  if (id === '') return;
  const tim = await readyInstance(service);
  if (!tim?.setMessageRead) return;
  try {
    await tim.setMessageRead({ conversationID: id });
  } catch {
    // The SDK reports the counts through its events; a refused mark changes nothing here.
  }
}
