import { describe, expect, it } from 'vitest';
import type { CloudEvent } from '../cloud/events.js';
import { batchEvents } from './event-batch.js';

const received = (...ids: string[]): CloudEvent => ({ name: 'messageReceived', data: ids.map((ID) => ({ ID })) });
const revoked = (...ids: string[]): CloudEvent => ({ name: 'messageRevoked', data: ids.map((ID) => ({ ID })) });
const list = (tag: string): CloudEvent => ({ name: 'conversationListUpdated', data: [{ conversationID: tag }] });
const unread = (count: number): CloudEvent => ({ name: 'totalUnreadUpdated', data: count });
const kicked: CloudEvent = { name: 'kickedOut', data: { type: 'multipleAccount' } };

describe('batchEvents', () => {
  it.each<[string, CloudEvent[], CloudEvent[]]>([
    ['one event unchanged', [received('a')], [received('a')]],
    [
      'a burst of texts with their list pushes as one list of texts and the last pushes',
      [received('a'), list('1'), unread(1), received('b'), list('2'), unread(2), received('c'), list('3'), unread(3)],
      [received('a', 'b', 'c'), list('3'), unread(3)],
    ],
    ['a recall after the texts it follows', [received('a'), received('b'), revoked('a'), received('c')], [received('a', 'b'), revoked('a'), received('c')]],
    ['an event of another kind keeps its place between the texts', [received('a'), kicked, received('b')], [received('a'), kicked, received('b')]],
    ['a list push before the texts stays before them', [list('1'), received('a'), received('b')], [list('1'), received('a', 'b')]],
  ])('%s', (_case, events, expected) => {
    expect(batchEvents(events)).toEqual(expected);
  });
});
