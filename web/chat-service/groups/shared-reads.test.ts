// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { sharedInOneGo } from './shared-reads';

describe('sharedInOneGo', () => {
  it.each([
    { name: 'one key asked three times in one go', keys: ['team', 'team', 'team'], reads: ['team'] },
    { name: 'two keys in one go', keys: ['team', 'club', 'team'], reads: ['team', 'club'] },
  ])('reads once per key: $name', async ({ keys, reads }) => {
    const read = vi.fn(async (key: string) => ({ key }));
    const shared = sharedInOneGo(read);
    const answers = await Promise.all(keys.map((key) => shared(key)));
    expect(read.mock.calls.map(([key]) => key)).toEqual(reads);
    expect(answers.map((answer) => answer.key)).toEqual(keys);
    expect(answers[0]).toBe(answers[keys.lastIndexOf(keys[0]!)]);
  });

  it('reads afresh once the step that asked has ended, even while the first read is still on its way', async () => {
    const finishes: (() => void)[] = [];
    const read = vi.fn((key: string) => new Promise<string>((done) => finishes.push(() => done(`${key} ${finishes.length}`))));
    const shared = sharedInOneGo(read);
    const first = shared('team');
    await Promise.resolve();
    const second = shared('team');
    expect(read).toHaveBeenCalledTimes(2);
    for (const finish of finishes) finish();
    expect([await first, await second]).toEqual(['team 2', 'team 2']);
    expect(first).not.toBe(second);
  });

  it('hands a failure to every asker of the go, and the next go reads again', async () => {
    const read = vi.fn(async () => {
      if (read.mock.calls.length === 1) throw new Error('link down');
      return 'profile';
    });
    const shared = sharedInOneGo(read);
    const results = await Promise.allSettled([shared('team'), shared('team')]);
    expect(results.map((result) => result.status)).toEqual(['rejected', 'rejected']);
    expect(await shared('team')).toBe('profile');
    expect(read).toHaveBeenCalledTimes(2);
  });
});
