import type { ChatMessage } from '../../chat-service';

export type MergeMode = 'append' | 'prepend' | 'replace';

/** Two copies that each name a sender name the same one. */
function sameSender(placed: ChatMessage, copy: ChatMessage): boolean {
  const a = placed.from.trim();
  const b = copy.from.trim();
  return a === '' || b === '' || a === b;
}

/**
 * Where each id of a merged list sits, so that merging a page into the list costs the page: slots
 * are positions plus `base`, which lets a prepended page take slots below the list's. An index
 * belongs to one list at a time and moves to the list merged from it.
 */
interface MergedIndex {
  slots: Map<string, number>;
  base: number;
  length: number;
}
const mergedIndexes = new WeakMap<readonly ChatMessage[], MergedIndex>();

/** The index of a list that an earlier merge made and nothing changed since. */
function takeIndex(list: readonly ChatMessage[]): MergedIndex | null {
  const index = mergedIndexes.get(list);
  if (!index || index.length !== list.length) return null;
  mergedIndexes.delete(list);
  return index;
}

function remember(list: ChatMessage[], index: MergedIndex): ChatMessage[] {
  index.length = list.length;
  mergedIndexes.set(list, index);
  return list;
}

/** Lays `message` into the merged list under construction, as the whole-list merge would. */
function place(merged: ChatMessage[], index: MergedIndex, message: ChatMessage): void {
  const id = message.messageID.trim();
  if (id === '') return;
  const slot = index.slots.get(id);
  if (slot === undefined) {
    index.slots.set(id, index.base + merged.length);
    merged.push(message);
    return;
  }
  const position = slot - index.base;
  if (sameSender(merged[position]!, message)) merged[position] = message;
}

function mergeWhole(sequence: readonly ChatMessage[]): ChatMessage[] {
  const merged: ChatMessage[] = [];
  const index: MergedIndex = { slots: new Map(), base: 0, length: 0 };
  for (const message of sequence) place(merged, index, message);
  return remember(merged, index);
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
  if (mode === 'append') {
    const index = takeIndex(existing);
    if (!index) return mergeWhole([...existing, ...incoming]);
    const merged = [...existing];
    for (const message of incoming) place(merged, index, message);
    return remember(merged, index);
  }
  const page = mergeWhole(incoming);
  const index = takeIndex(existing);
  // A page that shares no id with the list goes before it as it is; one that does takes the
  // list's copies at its own places, which the whole merge settles.
  if (!index || page.some((message) => index.slots.has(message.messageID.trim()))) {
    if (index) mergedIndexes.set(existing, index);
    return mergeWhole([...incoming, ...existing]);
  }
  index.base -= page.length;
  page.forEach((message, position) => index.slots.set(message.messageID.trim(), index.base + position));
  return remember([...page, ...existing], index);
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
