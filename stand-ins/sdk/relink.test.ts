import { afterEach, describe, expect, it, vi } from 'vitest';
import { RELINK_MAX_DELAY_MS } from './instance/relink.js';
import { recordingClient, seededCloud, standInOver } from './test-fixtures.js';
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
