import type { ChatMessage } from '../chat-service';

export type MergeMode = 'append' | 'prepend' | 'replace';

/** Two copies that each name a sender name the same one. */
function sameSender(placed: ChatMessage, copy: ChatMessage): boolean {
  const a = placed.from.trim();
  const b = copy.from.trim();
  return a === '' || b === '' || a === b;
}

/**
 * One entry per message id, at the place where the id first occurs, holding the last copy of
 * that id: "append" keeps the existing order and lets incoming copies replace theirs in place,
 * "prepend" puts the incoming messages first and keeps the existing copy of a shared id.
 * Copies of one message name one sender: a record of another sender under an id already
 * placed is a message of that sender's making, which the cloud need not have stored (an
 * online-only message carries whatever id its sender gives it), and it takes no message's place.
 */
export function mergeMessages(existing: readonly ChatMessage[], incoming: readonly ChatMessage[], mode: MergeMode = 'append'): ChatMessage[] {
  if (mode === 'replace') return [...incoming];
  const sequence = mode === 'prepend' ? [...incoming, ...existing] : [...existing, ...incoming];
  const byId = new Map<string, ChatMessage>();
  for (const message of sequence) {
    const id = message.messageID.trim();
    if (id === '') continue;
    const placed = byId.get(id);
    if (placed && !sameSender(placed, message)) continue;
    byId.set(id, message);
  }
  return [...byId.values()];
}

/**
 * The newest page as the cache's new list: the page first, then the cached messages it does not
 * hold. Rows still being prepared, unsent or failed copies and messages received while the page
 * loaded stay; for a message both hold, the page's copy wins.
 */
export function mergeNewestPage(page: readonly ChatMessage[], cached: readonly ChatMessage[]): ChatMessage[] {
  const merged = mergeMessages([], page, 'append');
  const onPage = new Set(merged.map((message) => message.messageID.trim()));
  return [...merged, ...cached.filter((message) => message.messageID.trim() !== '' && !onPage.has(message.messageID.trim()))];
}

/** The sequence number of a message, 0 when none is known. */
export function messageSequence(message: ChatMessage): number {
  if (Number.isFinite(message.sequence) && message.sequence > 0) return message.sequence;
  const raw = message.rawMessage ?? {};
  for (const key of ['sequence', 'seq']) {
    const value = Number(raw[key]);
    if (Number.isFinite(value) && value > 0) return value;
  }
  return 0;
}

/** A CSS attribute value; without the platform escape, quotes and backslashes get a backslash. */
export function escapeAttributeValue(value: string): string {
  if (typeof CSS !== 'undefined' && typeof CSS.escape === 'function') return CSS.escape(value);
  return value.replace(/["\\]/g, '\\$&');
}
