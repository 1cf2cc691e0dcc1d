import { afterEach, describe, expect, it, vi } from 'vitest';
import { recordingClient, seededCloud, standInOver } from './test-fixtures.js';
import { DroppableLinks } from './test-links.js';

afterEach(() => vi.restoreAllMocks());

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
