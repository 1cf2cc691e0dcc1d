import { afterEach, describe, expect, it, vi } from 'vitest';
import { RELINK_MAX_DELAY_MS } from './instance/relink.js';
import { inProcessSdk, recordingClient, seededCloud, standInOver, standInOverDroppableLinks } from './test-fixtures.js';
import { DroppableLinks } from './test-links.js';

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('signing in again after a reconnection is refused, as with the vendor', () => {
  it.each([
    ['an expired signature', { code: 70001, message: 'userSig expired' }, [{ type: 'userSigExpired' }]],
    ['any other refusal', { code: 70002, message: 'userSig refused' }, []],
  ])('%s keeps the session signed in, and only an expired one is told as a kick', async (_what, refusal, kicks) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const cloud = seededCloud();
    const network = new DroppableLinks(cloud);
    const { sdk, hand } = standInOver(network.links);
    hand.reconnectDelayMs = 5;
    const alice = recordingClient(sdk);
    await alice.tim.login({ userID: 'alice', userSig: cloud.issueUserSig('alice') });
    await vi.waitFor(() => expect(alice.tim.isReady()).toBe(true));

    network.refuseNextSignIn = refusal;
    network.dropAll();
    await vi.waitFor(() => expect(alice.eventsNamed(sdk.EVENT.NET_STATE_CHANGE!).map((event) => event.data)).toEqual([{ state: 'disconnected' }, { state: 'connected' }]));
    expect(alice.eventsNamed(sdk.EVENT.KICKED_OUT!).map((event) => event.data)).toEqual(kicks);
    expect(alice.eventsNamed(sdk.EVENT.SDK_NOT_READY!)).toEqual([]);
    expect([alice.tim.isReady(), alice.tim.getLoginUser()]).toEqual([true, 'alice']);
    expect(warn.mock.calls.length > 0).toBe(kicks.length === 0);
    await alice.tim.destroy();
  });
});

describe('the back-off of a lost link', () => {
  it.each([
    ['shown', 'visible', (gap: number) => gap <= RELINK_MAX_DELAY_MS],
    ['hidden', 'hidden', (gap: number) => gap > 4 * RELINK_MAX_DELAY_MS],
  ])('stops at 5 s while the page is %s, and grows towards 300 s while it is not', async (_what, visibilityState, lastGapHolds) => {
    vi.useFakeTimers();
    vi.stubGlobal('document', { visibilityState });
    const cloud = seededCloud();
    const network = new DroppableLinks(cloud);
    const { sdk, hand } = standInOver(network.links);
    hand.reconnectDelayMs = 1000;
    const alice = recordingClient(sdk);
    const signIn = alice.tim.login({ userID: 'alice', userSig: cloud.issueUserSig('alice') });
    await vi.advanceTimersByTimeAsync(100);
    await signIn;
    network.down = true;
    network.dropAll();
    await vi.advanceTimersByTimeAsync(120_000);
    const attempts = network.madeAt.slice(1);
    const gaps = attempts.slice(1).map((at, index) => at - attempts[index]!);
    expect(gaps.length).toBeGreaterThan(4);
    expect(lastGapHolds(gaps.at(-1)!)).toBe(true);
    network.down = false;
    await alice.tim.destroy();
  });
});

describe('calls in flight when the link drops, as with the vendor', () => {
  async function aliceOverDroppableLinks() {
    const { timers, cloud, network, sdk, hand } = standInOverDroppableLinks();
    const alice = recordingClient(sdk);
    const bob = recordingClient(inProcessSdk(cloud).sdk);
    await alice.tim.login({ userID: 'alice', userSig: cloud.issueUserSig('alice') });
    await bob.tim.login({ userID: 'bob', userSig: cloud.issueUserSig('bob') });
    const bobGot = () => bob.eventsNamed(sdk.EVENT.MESSAGE_RECEIVED!).flatMap((event) => event.data as { ID: string }[]).map((message) => message.ID);
    return { timers, cloud, network, sdk, hand, alice, bob, bobGot };
  }

  it.each([
    ['before it reaches the cloud', 'request', 1],
    ['with its answer lost', 'answer', 1],
    ['before it reaches the cloud, three links running', 'request', 3],
    ['with its answer lost, three links running', 'answer', 3],
  ] as const)('a send held %s is sent again over the next link before signing in, and delivered once', async (_what, part, drops) => {
    const { timers, network, alice, bobGot } = await aliceOverDroppableLinks();
    network.hold('sendMessage', part, drops);
    const message = alice.tim.createTextMessage({ to: 'bob', conversationType: 'C2C', payload: { text: '断线时在路上' } });
    const sending = alice.tim.sendMessage(message);
    for (let drop = 1; drop <= drops; drop += 1) {
      await vi.waitFor(() => expect(network.held).toHaveLength(drop));
      // Each sending starts the call's time afresh: 10 s a link, 30 s in all, is no time-out.
      await timers.advance(10_000);
      network.dropAll();
      await timers.advance(1000);
    }
    await expect(sending).resolves.toMatchObject({ code: 0, data: { message: { ID: message.ID, status: 'success' } } });
    const lastLink = network.reached.at(-1)!;
    expect(lastLink.slice(0, 2)).toEqual(['sendMessage', 'login']);
    await vi.waitFor(() => expect(bobGot()).toEqual([message.ID]));
    expect(alice.eventsNamed('onMessageReceived')).toEqual([]);
    expect(alice.eventsNamed('netStateChange').map((event) => event.data)).toEqual(
      Array.from({ length: drops }, () => [{ state: 'disconnected' }, { state: 'connected' }]).flat(),
    );
  });

  it('fails a send that has no answer 15 s after it was last sent, with NETWORK_TIMEOUT', async () => {
    const { timers, network, alice, bobGot } = await aliceOverDroppableLinks();
    network.hold('sendMessage', 'request', 2);
    const message = alice.tim.createTextMessage({ to: 'bob', conversationType: 'C2C', payload: { text: '发不出去' } });
    let outcome: unknown = null;
    const sending = alice.tim.sendMessage(message).then(
      () => (outcome = 'sent'),
      (error: unknown) => (outcome = error),
    );
    await vi.waitFor(() => expect(network.held).toHaveLength(1));
    await timers.advance(10_000);
    network.dropAll();
    await timers.advance(1000);
    await vi.waitFor(() => expect(network.held).toHaveLength(2));
    network.dropAll();
    network.down = true;
    // 25 s since the first sending, 14.999 s since the last.
    await timers.advance(14_999);
    expect(outcome).toBeNull();
    await timers.advance(1);
    await sending;
    expect(outcome).toMatchObject({ code: 2801, message: expect.stringContaining('NETWORK_TIMEOUT') });
    expect(message.status).toBe('fail');
    expect(bobGot()).toEqual([]);
  });
});

describe('a hidden page whose back-off has grown', () => {
  it('dials again within the shortest wait once the browser says it is online, as the vendor does', async () => {
    const page = Object.assign(new EventTarget(), { document: { visibilityState: 'hidden' } });
    vi.stubGlobal('window', page);
    vi.stubGlobal('document', page.document);
    const { timers, cloud, network, sdk, hand } = standInOverDroppableLinks();
    const alice = recordingClient(sdk);
    await alice.tim.login({ userID: 'alice', userSig: cloud.issueUserSig('alice') });
    network.down = true;
    network.dropAll();
    await timers.advance(15 * 60_000);
    const dials = network.madeAt.length;
    const lastGap = network.madeAt.at(-1)! - network.madeAt.at(-2)!;
    expect(lastGap).toBeGreaterThan(60_000);

    network.down = false;
    await timers.advance(5000);
    expect(network.madeAt).toHaveLength(dials);
    page.dispatchEvent(new Event('online'));
    await timers.advance(1000);
    expect(network.madeAt).toHaveLength(dials + 1);
    await vi.waitFor(() => expect(alice.eventsNamed(sdk.EVENT.NET_STATE_CHANGE!).map((event) => event.data)).toEqual([{ state: 'disconnected' }, { state: 'connected' }]));
    await alice.tim.destroy();
  });
});
