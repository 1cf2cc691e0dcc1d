import type { CloudEvent, CloudEventName } from '../cloud/events.js';

/**
 * How long pushed events gather before they are handed on together, as the vendor SDK hands on
 * what one sync brought in one event: a burst from a peer reaches the page in a few batches
 * instead of one event per message.
 */
export const EVENT_BATCH_MS = 16;

/** Events that carry the whole state each time, so a later one makes an earlier one void. */
const SNAPSHOT_EVENTS: ReadonlySet<CloudEventName> = new Set(['conversationListUpdated', 'totalUnreadUpdated']);

/** Events whose data is a list of messages; adjacent ones of one name become one list. */
const MESSAGE_LIST_EVENTS: ReadonlySet<CloudEventName> = new Set(['messageReceived', 'messageModified', 'messageRevoked', 'messageReadByPeer']);

/**
 * The events of one batch as they are handed on: a snapshot only in its latest form, and each run
 * of message events of one name as one event with their messages in arrival order. Everything else
 * keeps its place, so a recall or an edit still follows the message it changes.
 */
export function batchEvents(events: readonly CloudEvent[]): CloudEvent[] {
  const latestSnapshot = new Map<CloudEventName, number>();
  events.forEach((event, index) => {
    if (SNAPSHOT_EVENTS.has(event.name)) latestSnapshot.set(event.name, index);
  });
  const batched: CloudEvent[] = [];
  events.forEach((event, index) => {
    if (SNAPSHOT_EVENTS.has(event.name) && latestSnapshot.get(event.name) !== index) return;
    const previous = batched.at(-1);
    if (previous && previous.name === event.name && MESSAGE_LIST_EVENTS.has(event.name) && Array.isArray(previous.data) && Array.isArray(event.data)) {
      batched[batched.length - 1] = { name: event.name, data: [...previous.data, ...event.data] };
      return;
    }
    batched.push(event);
  });
  return batched;
}
