// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createHeardCallEnds, HEARD_CALL_END_KEPT_MS } from './heardCallEnds';

describe('heard call ends', () => {
  it('keep a bounded number of calls for a bounded time, the latest heard last to go', () => {
    const clock = { now: 0 };
    const ends = createHeardCallEnds(() => clock.now);
    for (let index = 0; index < 100; index += 1) ends.hear(`c${index}`, () => true);
    expect(ends.endsInvitation('c0', 'c2c')).toBe(false);
    expect(ends.endsInvitation('c99', 'c2c')).toBe(true);
    clock.now = HEARD_CALL_END_KEPT_MS - 1;
    ends.hear('c50', () => true);
    clock.now = HEARD_CALL_END_KEPT_MS + 1;
    expect(ends.endsInvitation('c99', 'c2c')).toBe(false);
    expect(ends.endsInvitation('c50', 'c2c')).toBe(true);
  });

});
