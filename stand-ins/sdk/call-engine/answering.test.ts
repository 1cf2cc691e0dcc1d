import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { inProcessSdk, seededCloud, TEST_APP_ID } from '../test-fixtures.js';
import type { CallEngineStandIn } from './engine.js';
import { TUICallEvent } from './events.js';
import { createCallEngineModule } from './index.js';
import { FakeMedia } from './test-media.js';

interface Party {
  engine: CallEngineStandIn;
  tim: { sendMessage(message: unknown, options?: unknown): Promise<unknown> };
  named(name: string): Record<string, unknown>[];
}

async function party(cloud: ReturnType<typeof seededCloud>, userID: string): Promise<Party> {
  const { sdk } = inProcessSdk(cloud);
  const tim = sdk.create({ SDKAppID: TEST_APP_ID }) as unknown as Party['tim'] & { login(options: unknown): Promise<unknown> };
  const userSig = cloud.issueUserSig(userID);
  await tim.login({ userID, userSig });
  const engine = createCallEngineModule(new FakeMedia()).module.TUICallEngine.createInstance({ SDKAppID: TEST_APP_ID, tim });
  await engine.login({ userID, userSig });
  const events: { name: string; payload: Record<string, unknown> }[] = [];
  for (const name of new Set(Object.values(TUICallEvent))) engine.on(name, (payload) => void events.push({ name, payload }));
  return { engine, tim, named: (name) => events.filter((event) => event.name === name).map((event) => event.payload) };
}

const settle = async (ms = 0) => {
  await vi.advanceTimersByTimeAsync(ms);
  for (let round = 0; round < 5; round += 1) await vi.advanceTimersByTimeAsync(50);
};

let alice: Party;
let bob: Party;

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  const cloud = seededCloud();
  [alice, bob] = await Promise.all([party(cloud, 'alice'), party(cloud, 'bob')]);
});
afterEach(() => vi.useRealTimers());

describe('an answer that fails', () => {
  it('leaves the call ringing: a refusal after it reaches the caller, and no one is told the call began', async () => {
    await alice.engine.call({ userID: 'bob', type: 1, timeout: 30 });
    await settle();
    vi.spyOn(bob.tim, 'sendMessage').mockRejectedValueOnce(new Error('the network is gone'));

    await expect(bob.engine.accept()).rejects.toThrow('the network is gone');
    await settle();
    expect(bob.named(TUICallEvent.ON_CALL_BEGIN)).toEqual([]);

    await bob.engine.reject();
    await settle();
    expect(alice.named(TUICallEvent.REJECT)).toEqual([{ userID: 'bob' }]);
    await settle(31_000);
    expect(alice.named(TUICallEvent.NO_RESP)).toEqual([]);
  });

  it('leaves the call ringing until it times out unanswered on both sides', async () => {
    await alice.engine.call({ userID: 'bob', type: 1, timeout: 30 });
    await settle();
    vi.spyOn(bob.tim, 'sendMessage').mockRejectedValueOnce(new Error('the network is gone'));
    await expect(bob.engine.accept()).rejects.toThrow();

    await settle(31_000);
    expect(alice.named(TUICallEvent.NO_RESP)).toEqual([{ userIDList: ['bob'] }]);
    expect(bob.named(TUICallEvent.ON_CALL_NOT_CONNECTED)).toEqual([expect.objectContaining({ reason: 3 })]);
  });
});
