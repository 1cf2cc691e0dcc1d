// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { browserStorage } from '../../test-support/memoryStorage';
import { createFriendOpQueue, FRIEND_OP_QUEUE_KEY_PREFIX, MAX_QUEUED_FRIEND_OPS } from './friendOpQueue';

function queueKit(owner: Record<string, string> = { active_user_id: 'alice' }) {
  const storage = browserStorage();
  for (const [key, value] of Object.entries(owner)) storage.set(key, value);
  let clock = 1_000;
  const calls: string[] = [];
  const failing = new Set<string>();
  const call = (name: string) =>
    vi.fn(async (id: unknown, remark?: unknown) => {
      calls.push(remark === undefined ? `${name}:${id}` : `${name}:${id}:${remark}`);
      if (failing.has(name) || failing.has(`${name}:${id}`)) throw new Error('offline');
    });
  const api = { deleteFriend: call('delete'), block: call('block'), unblock: call('unblock'), updateRemark: call('remark') };
  const queue = createFriendOpQueue({ storage, api, now: () => (clock += 1) });
  const stored = () => queue.read().map((entry) => `${entry.op}:${entry.id}`);
  return { storage, api, queue, calls, failing, stored };
}

describe('friend operation queue', () => {
  it('sends at once and queues only what failed, under the signed-in user', async () => {
    const kit = queueKit({ im_user_id: ' bob ' });
    await kit.queue.runOrEnqueueDelete('carol');
    expect(kit.stored()).toEqual([]);
    kit.failing.add('block');
    await expect(kit.queue.runOrEnqueueBlock('dave')).resolves.toBeUndefined();
    expect(JSON.parse(kit.storage.get(`${FRIEND_OP_QUEUE_KEY_PREFIX}bob`) ?? '[]')).toEqual([{ op: 'friend_block', id: 'dave', payload: {}, ts: expect.any(Number) }]);
  });

  it('keeps the queue of a client without a signed-in user under "anonymous" and never queues a blank id', () => {
    const kit = queueKit({});
    kit.queue.enqueue('friend_delete', '   ');
    expect(kit.storage.get(`${FRIEND_OP_QUEUE_KEY_PREFIX}anonymous`)).toBeNull();
    kit.queue.enqueue('friend_delete', 'x');
    expect(kit.storage.get(`${FRIEND_OP_QUEUE_KEY_PREFIX}anonymous`)).toContain('"x"');
  });

  it.each([
    ['a second remark replaces the first', [['friend_remark', 'bob', 'old'], ['friend_remark', 'bob', 'new']], ['friend_remark:bob']],
    ['unblock supersedes block', [['friend_block', 'bob'], ['friend_unblock', 'bob']], ['friend_unblock:bob']],
    ['block supersedes unblock', [['friend_unblock', 'bob'], ['friend_block', 'bob']], ['friend_block:bob']],
    ['other friends and operations stay', [['friend_block', 'bob'], ['friend_delete', 'bob'], ['friend_block', 'carol']], ['friend_block:carol', 'friend_delete:bob', 'friend_block:bob']],
  ] as const)('enqueue: %s', (_case, ops, expected) => {
    const kit = queueKit();
    for (const [op, id, remark] of ops) kit.queue.enqueue(op, id, remark === undefined ? {} : { remark });
    expect(kit.stored()).toEqual(expected);
    if (ops[0][0] === 'friend_remark') expect(kit.queue.read()[0]?.payload).toEqual({ remark: 'new' });
  });

  it('drops the oldest entry beyond the limit', () => {
    const kit = queueKit();
    for (let n = 0; n <= MAX_QUEUED_FRIEND_OPS; n += 1) kit.queue.enqueue('friend_delete', `u${n}`);
    const ids = kit.queue.read().map((entry) => entry.id);
    expect(ids).toHaveLength(MAX_QUEUED_FRIEND_OPS);
    expect(ids[0]).toBe(`u${MAX_QUEUED_FRIEND_OPS}`);
    expect(ids).not.toContain('u0');
  });

  it('reads damaged stored queues as empty or keeps their readable entries', () => {
    const kit = queueKit();
    const key = `${FRIEND_OP_QUEUE_KEY_PREFIX}alice`;
    for (const text of ['not json', '{"op":"friend_delete"}', '42']) {
      kit.storage.set(key, text);
      expect(kit.queue.read()).toEqual([]);
    }
    kit.storage.set(key, JSON.stringify([null, [], 7, 'x', { op: 'friend_delete', id: '  ' }, { op: 'friend_remark', id: 5, payload: [] }]));
    expect(kit.queue.read()).toEqual([{ op: 'friend_remark', id: '5', payload: {}, ts: expect.any(Number) }]);
  });

  it('replays oldest first, keeps what failed and forgets unknown operations', async () => {
    const kit = queueKit();
    kit.queue.enqueue('friend_remark', 'bob', { remark: 'Bobby' });
    kit.queue.enqueue('friend_block', 'carol');
    kit.storage.set(`${FRIEND_OP_QUEUE_KEY_PREFIX}alice`, JSON.stringify([{ op: 'friend_poke', id: 'x', ts: 9 }, ...kit.queue.read()]));
    kit.failing.add('block');
    await kit.queue.flush();
    expect(kit.calls).toEqual(['remark:bob:Bobby', 'block:carol']);
    expect(kit.stored()).toEqual(['friend_block:carol']);
  });

  it('keeps what was queued during a flush and lets it supersede a failed replay of the same change', async () => {
    const kit = queueKit();
    kit.queue.enqueue('friend_remark', 'bob', { remark: 'old' });
    kit.queue.enqueue('friend_block', 'carol');
    let release!: () => void;
    kit.api.updateRemark.mockImplementationOnce(async () => {
      await new Promise<void>((resolve) => (release = resolve));
      throw new Error('offline');
    });
    kit.failing.add('block');
    const flushing = kit.queue.flush();
    await vi.waitFor(() => expect(release).toBeTypeOf('function'));
    kit.queue.enqueue('friend_remark', 'bob', { remark: 'new' });
    kit.queue.enqueue('friend_delete', 'dave');
    await kit.queue.flush(); // a second flush while one runs replays nothing
    expect(kit.calls).toEqual([]);
    release();
    await flushing;
    expect(kit.stored()).toEqual(['friend_delete:dave', 'friend_remark:bob', 'friend_block:carol']);
    expect(kit.queue.read().find((entry) => entry.op === 'friend_remark')?.payload).toEqual({ remark: 'new' });
  });

  it('a change that reached the backend removes queued changes it supersedes', async () => {
    const kit = queueKit();
    kit.queue.enqueue('friend_block', 'bob');
    kit.queue.enqueue('friend_remark', 'bob', { remark: 'stale' });
    await kit.queue.runOrEnqueueUnblock('bob');
    await kit.queue.runOrEnqueueRemark('bob', 'fresh');
    expect(kit.stored()).toEqual([]);
  });

  it('keeps each user their own queue', async () => {
    const kit = queueKit();
    kit.queue.enqueue('friend_delete', 'bob');
    kit.storage.set('active_user_id', 'carol');
    await kit.queue.flush();
    expect(kit.calls).toEqual([]);
    kit.storage.set('active_user_id', 'alice');
    expect(kit.stored()).toEqual(['friend_delete:bob']);
  });
});

describe('friend operations that outlive their sign-in', () => {
  it.each([
    { what: 'a replay at mount', run: (kit: ReturnType<typeof queueKit>) => (kit.queue.enqueue('friend_delete', 'carol'), kit.queue.flush()) },
    { what: 'a change sent at once', run: (kit: ReturnType<typeof queueKit>) => kit.queue.runOrEnqueueDelete('carol') },
  ])('$what that fails after another account signed in stays in the queue of the account that made it', async ({ run }) => {
    const kit = queueKit({ active_user_id: 'alice' });
    let fail: (error: Error) => void = () => undefined;
    kit.api.deleteFriend.mockImplementation(() => new Promise((_resolve, reject) => (fail = reject)));
    const running = run(kit);
    kit.storage.set('active_user_id', 'bob');
    fail(new Error('offline'));
    await running;
    expect(kit.storage.get(`${FRIEND_OP_QUEUE_KEY_PREFIX}bob`)).toBeNull();
    expect(JSON.parse(kit.storage.get(`${FRIEND_OP_QUEUE_KEY_PREFIX}alice`) ?? '[]')).toEqual([expect.objectContaining({ op: 'friend_delete', id: 'carol' })]);
  });

  it.each([
    ['another account signed in', { active_user_id: 'bob' }],
    ['the account signed out', { active_user_id: '', im_user_id: '' }],
  ])('a replay stops once %s, and the changes it had not sent stay queued for their account', async (_case, owner) => {
    const kit = queueKit({ active_user_id: 'alice' });
    kit.queue.enqueue('friend_delete', 'carol');
    kit.queue.enqueue('friend_block', 'dave');
    kit.queue.enqueue('friend_remark', 'erin', { remark: 'E' });
    let answer: () => void = () => undefined;
    kit.api.deleteFriend.mockImplementationOnce(async (id) => {
      kit.calls.push(`delete:${id}`);
      await new Promise<void>((resolve) => (answer = resolve));
    });
    const flushing = kit.queue.flush();
    await vi.waitFor(() => expect(kit.calls).toEqual(['delete:carol']));
    for (const [key, value] of Object.entries(owner)) kit.storage.set(key, value);
    answer();
    await flushing;
    expect(kit.calls).toEqual(['delete:carol']);
    kit.storage.set('active_user_id', 'alice');
    expect(kit.stored()).toEqual(['friend_remark:erin', 'friend_block:dave']);
    expect(kit.storage.get(`${FRIEND_OP_QUEUE_KEY_PREFIX}bob`)).toBeNull();
  });
});
