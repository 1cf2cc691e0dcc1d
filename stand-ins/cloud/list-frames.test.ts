import { describe, expect, it } from 'vitest';
import type { CloudEvent } from './events.js';
import { conversationListReader, conversationListSender } from './list-frames.js';
import type { ServerFrame } from './wire.js';

const conversation = (id: string, unreadCount = 0, text = '') => ({ conversationID: id, unreadCount, lastMessage: { payload: { text } } });
const listEvent = (...list: unknown[]): CloudEvent => ({ name: 'conversationListUpdated', data: list });

/** Frames over JSON, as the socket carries them, from one sender to one reader. */
function connection() {
  const send = conversationListSender();
  const read = conversationListReader();
  const frames: ServerFrame[] = [];
  return {
    frames,
    push(event: CloudEvent): CloudEvent | null {
      const frame = JSON.parse(JSON.stringify(send(event))) as ServerFrame;
      frames.push(frame);
      if ('listChanges' in frame) return read(frame);
      if ('event' in frame) return read(frame.event);
      throw new Error('an answer frame for an event');
    },
  };
}

describe('conversation lists over a connection', () => {
  const [a, b, c] = [conversation('C2Ca'), conversation('C2Cb'), conversation('GROUPc')];

  it.each([
    ['a change of one conversation', [a, b, c], [conversation('C2Ca', 1, '在吗'), b, c], { changed: [conversation('C2Ca', 1, '在吗')] }],
    ['one that moves to the top', [a, b, c], [conversation('GROUPc', 2), a, b], { changed: [conversation('GROUPc', 2)], order: ['GROUPc', 'C2Ca', 'C2Cb'] }],
    ['a new conversation', [a, b], [conversation('C2Cd', 1), a, b], { changed: [conversation('C2Cd', 1)], order: ['C2Cd', 'C2Ca', 'C2Cb'] }],
    ['a deleted one', [a, b, c], [a, c], { changed: [], order: ['C2Ca', 'GROUPc'] }],
    ['nothing changed', [a, b], [a, b], { changed: [] }],
  ])('sends only %s after the first list, and the reader hands on the whole list again', (_, first, second, changes) => {
    const link = connection();
    expect(link.push(listEvent(...first))).toEqual(listEvent(...first));
    const before = link.push(listEvent(...first))!.data as unknown[];
    const after = link.push(listEvent(...second));
    expect(link.frames[0]).toEqual({ event: listEvent(...first) });
    expect(link.frames.at(-1)).toEqual({ listChanges: changes });
    expect(after).toEqual(listEvent(...second));
    // The unchanged conversations are the records the reader already held.
    for (const record of after!.data as { conversationID: string }[]) {
      const held = before.find((earlier) => (earlier as { conversationID: string }).conversationID === record.conversationID);
      if (held && JSON.stringify(held) === JSON.stringify(record)) expect(record).toBe(held);
    }
  });

  it('passes other events as they are and sends a list with a repeated id whole', () => {
    const link = connection();
    const unread: CloudEvent = { name: 'totalUnreadUpdated', data: 3 };
    expect(link.push(unread)).toEqual(unread);
    link.push(listEvent(a, b));
    expect(link.push(listEvent(a, a, b))).toEqual(listEvent(a, a, b));
    expect(link.push(listEvent(a, b))).toEqual(listEvent(a, b));
    expect(link.frames.slice(1)).toEqual([{ event: listEvent(a, b) }, { event: listEvent(a, a, b) }, { event: listEvent(a, b) }]);
  });

  it('hands on nothing for changes that name a conversation it never held', () => {
    const read = conversationListReader();
    read(listEvent(a));
    expect(read({ listChanges: { changed: [], order: ['C2Ca', 'C2Cz'] } })).toBeNull();
  });
});
