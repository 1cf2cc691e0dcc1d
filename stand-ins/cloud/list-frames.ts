import type { CloudEvent } from './events.js';
import type { ServerFrame, WireListChanges } from './wire.js';

// The vendor's cloud pushes a new message and its SDK keeps the conversation list; the stand-in's
// cloud computes the whole list for each change, and over a connection only what changed of it
// travels, so that a message costs the page the parsing of its own conversation, not of the list.

function idOf(conversation: unknown): string {
  return typeof conversation === 'object' && conversation !== null ? String((conversation as Record<string, unknown>)['conversationID'] ?? '') : '';
}

const sameOrder = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((id, index) => id === b[index]);

/** The sending end of one connection: each event as its frame, a conversation list after the first as its changes. */
export function conversationListSender(): (event: CloudEvent) => ServerFrame {
  let sent: Map<string, string> | null = null;
  let sentOrder: string[] = [];
  return (event) => {
    if (event.name !== 'conversationListUpdated' || !Array.isArray(event.data)) return { event };
    const list: unknown[] = event.data;
    const order = list.map(idOf);
    const texts = new Map(list.map((conversation, index) => [order[index]!, JSON.stringify(conversation)]));
    const unique = texts.size === order.length;
    const [previous, previousOrder] = [sent, sentOrder];
    [sent, sentOrder] = [unique ? texts : null, order];
    if (previous === null || !unique) return { event };
    const changed = list.filter((_, index) => previous.get(order[index]!) !== texts.get(order[index]!));
    return { listChanges: sameOrder(order, previousOrder) ? { changed } : { changed, order } };
  };
}

/**
 * The receiving end: the whole list again from each frame, the unchanged conversations as the
 * same records, as the vendor's SDK hands on the conversations it keeps. Null for changes that
 * name a conversation it never had, which only a sender out of step could send.
 */
export function conversationListReader(): (frame: CloudEvent | WireListChanges) => CloudEvent | null {
  let held = new Map<string, unknown>();
  let order: string[] = [];
  return (frame) => {
    if (!('listChanges' in frame)) {
      if (frame.name === 'conversationListUpdated' && Array.isArray(frame.data)) {
        const list: unknown[] = frame.data;
        held = new Map(list.map((conversation) => [idOf(conversation), conversation]));
        order = list.map(idOf);
      }
      return frame;
    }
    const { changed, order: newOrder } = frame.listChanges;
    for (const conversation of changed) held.set(idOf(conversation), conversation);
    if (newOrder) {
      order = newOrder;
      const kept = new Set(order);
      for (const id of held.keys()) if (!kept.has(id)) held.delete(id);
    }
    if (order.some((id) => !held.has(id))) return null;
    return { name: 'conversationListUpdated', data: order.map((id) => held.get(id)) };
  };
}
