// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createReadMarks } from './read-marks';

/** A send whose marks stay on their way until settled by hand, in the order they were sent. */
function heldSends() {
  const sent: { id: string; settle: (failed?: boolean) => void }[] = [];
  const send = (id: string) =>
    new Promise<void>((resolve, reject) => {
      sent.push({ id, settle: (failed = false) => (failed ? reject(new Error('refused')) : resolve()) });
    });
  return { sent, send, ids: () => sent.map((mark) => mark.id) };
}

const settled = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

describe('marks of a conversation as read', () => {
  it('sends the marks asked for while one is on its way as one mark after it, which every asker awaits', async () => {
    const { sent, send, ids } = heldSends();
    const mark = createReadMarks(send, () => 1);
    const done: string[] = [];
    void mark('C2Cbob').then(() => done.push('first'));
    for (const name of ['second', 'third', 'fourth']) void mark('C2Cbob').then(() => done.push(name));
    await settled();
    expect(ids()).toEqual(['C2Cbob']);

    sent[0]!.settle();
    await settled();
    expect(ids()).toEqual(['C2Cbob', 'C2Cbob']);
    expect(done).toEqual(['first']);

    sent[1]!.settle();
    await settled();
    expect(done).toEqual(['first', 'second', 'third', 'fourth']);
    void mark('C2Cbob');
    expect(ids()).toHaveLength(3);
  });

  it('keeps each conversation to its own marks, and sends the following mark after a refused one', async () => {
    const { sent, send, ids } = heldSends();
    const mark = createReadMarks(send, () => 1);
    const first = mark('C2Cbob');
    void mark('GROUPteam');
    void mark('C2Cbob');
    expect(ids()).toEqual(['C2Cbob', 'GROUPteam']);

    sent[0]!.settle(true);
    await expect(first).rejects.toThrow('refused');
    await settled();
    expect(ids()).toEqual(['C2Cbob', 'GROUPteam', 'C2Cbob']);
  });

  it('drops a mark still waiting when its session has ended, and sends the new session its own', async () => {
    const { sent, send, ids } = heldSends();
    let session = 1;
    const mark = createReadMarks(send, () => session);
    void mark('C2Cbob');
    const waitingFromOld = mark('C2Cbob');
    void mark('GROUPteam');
    const groupFromOld = mark('GROUPteam');

    session = 2;
    const fromNew = mark('C2Cbob');
    sent[0]!.settle();
    sent[1]!.settle();
    await expect(waitingFromOld).resolves.toBeUndefined();
    await expect(groupFromOld).resolves.toBeUndefined();
    await settled();
    expect(ids()).toEqual(['C2Cbob', 'GROUPteam', 'C2Cbob']);

    session = 3;
    sent[2]!.settle();
    await expect(fromNew).resolves.toBeUndefined();
    await settled();
    expect(ids()).toEqual(['C2Cbob', 'GROUPteam', 'C2Cbob']);
    void mark('C2Cbob');
    expect(ids()).toHaveLength(4);
  });
});
