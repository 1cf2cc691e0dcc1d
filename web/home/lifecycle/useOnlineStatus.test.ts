import { describe, expect, it, vi } from 'vitest';
import { conversationItem } from '../../test-support/homeKit';
import { toConversationListItem, toFriendListItem } from '../state/conversationRows';
import { createHomeState } from '../state/homeState';
import { collectStatusUserIds, statusUserIdOf, useOnlineStatus, type StatusIm } from './useOnlineStatus';

const ONLINE = 1;
const OFFLINE = 2;

function friend(userID: string) {
  return toFriendListItem({ userID, remark: '', nick: userID, avatar: '', signature: '签名' });
}

function fixture(options: { conversations?: string[]; friends?: string[]; statuses?: Record<string, number> } = {}) {
  const state = createHomeState({ momentsEnabled: true });
  state.conversationRows = (options.conversations ?? []).map((id) => toConversationListItem(conversationItem(id)));
  state.friendRows = (options.friends ?? []).map(friend);
  const calls: string[] = [];
  const im = {
    isLoggedIn: true as boolean,
    getUserStatus: vi.fn(async (ids: unknown[]) => new Map(Object.entries(options.statuses ?? {}).filter(([id]) => ids.includes(id)))),
    subscribeUserStatus: vi.fn(async (ids: unknown[]) => void calls.push(`subscribe ${ids.join(',')}`)),
    unsubscribeUserStatus: vi.fn(async (ids: unknown[]) => void calls.push(`unsubscribe ${ids.join(',')}`)),
    unsubscribeAllUserStatus: vi.fn(async () => void calls.push('unsubscribe all')),
    isOnlineUserStatus: (type: number) => type === ONLINE,
  } satisfies StatusIm;
  return { state, im, calls, status: useOnlineStatus(state, im) };
}

describe('usable status ids', () => {
  it.each([
    ['alice', 'alice'],
    ['  bob ', 'bob'],
    ['', null],
    ['friend-alice', null],
    ['group-g1', null],
    ['conv-C2Calice', null],
    ['two words', null],
  ])('%j → %j', (id, usable) => {
    expect(statusUserIdOf(id)).toBe(usable);
  });

  it('collects one-to-one peers then friends, each once, never groups', () => {
    const { state } = fixture({ conversations: ['C2Cbob', 'GROUPg1', 'C2Calice'], friends: ['alice', 'carol'] });
    expect(collectStatusUserIds(state)).toEqual(['bob', 'alice', 'carol']);
  });
});

describe('status subscriptions', () => {
  it('reads the current status, subscribes the new users and cancels those no longer listed', async () => {
    const { state, im, calls, status } = fixture({ conversations: ['C2Cbob'], friends: ['alice'], statuses: { bob: ONLINE, alice: OFFLINE } });
    state.subscribedStatusUserIds = ['alice', 'gone'];
    await status.syncStatusSubscriptions();
    expect(calls).toEqual(['unsubscribe gone', 'subscribe bob']);
    expect(state.subscribedStatusUserIds).toEqual(['bob', 'alice']);
    expect(state.conversationRows[0]?.online).toBe(true);
    expect(state.friendRows[0]).toMatchObject({ online: false, statusText: '离线' });
    expect(im.getUserStatus).toHaveBeenCalledWith(['bob', 'alice']);
  });

  it('cancels the whole subscription when both lists are empty', async () => {
    const { state, calls, status } = fixture();
    state.subscribedStatusUserIds = ['alice'];
    await status.syncStatusSubscriptions();
    expect(calls).toEqual(['unsubscribe all']);
    expect(state.subscribedStatusUserIds).toEqual([]);
  });

  it('does nothing while the setting is off or the chat service is signed out', async () => {
    const off = fixture({ friends: ['alice'] });
    off.state.showOnlineStatus = false;
    await off.status.syncStatusSubscriptions();
    const signedOut = fixture({ friends: ['alice'] });
    signedOut.im.isLoggedIn = false;
    await signedOut.status.syncStatusSubscriptions();
    expect([...off.calls, ...signedOut.calls]).toEqual([]);
  });

  it('runs overlapping requests one after another, so a user added meanwhile is subscribed once', async () => {
    const { state, im, calls, status } = fixture({ friends: ['alice'] });
    let release: () => void = () => undefined;
    im.getUserStatus.mockImplementationOnce(() => new Promise((resolve) => (release = () => resolve(new Map()))));
    const first = status.syncStatusSubscriptions();
    state.friendRows = [friend('alice'), friend('bob')];
    const second = status.syncStatusSubscriptions();
    const third = status.syncStatusSubscriptions();
    release();
    await Promise.all([first, second, third]);
    expect(calls).toEqual(['subscribe alice', 'subscribe bob']);
    expect(im.getUserStatus).toHaveBeenCalledTimes(2);
    expect(state.subscribedStatusUserIds).toEqual(['alice', 'bob']);
  });

  it('switched off: waits for a run in flight, cancels everything and marks everyone offline without status texts', async () => {
    const { state, im, calls, status } = fixture({ conversations: ['C2Cbob'], friends: ['alice'], statuses: { bob: ONLINE, alice: ONLINE } });
    let release: () => void = () => undefined;
    const statuses = new Map([['bob', ONLINE], ['alice', ONLINE]]);
    im.getUserStatus.mockImplementationOnce(() => new Promise((resolve) => (release = () => resolve(statuses))));
    const running = status.syncStatusSubscriptions();
    state.showOnlineStatus = false;
    const switchedOff = status.applyOnlineStatusSetting(false);
    release();
    await Promise.all([running, switchedOff]);
    expect(calls).toEqual(['subscribe bob,alice', 'unsubscribe all']);
    expect(state.subscribedStatusUserIds).toEqual([]);
    expect(state.conversationRows[0]?.online).toBe(false);
    expect(state.friendRows[0]).toMatchObject({ online: false, statusText: '' });
  });

  it('applies pushed statuses to matching rows only, skipping records without a user', () => {
    const { state, status } = fixture({ conversations: ['C2Cbob', 'GROUPbob'], friends: ['alice', 'carol'] });
    const carolBefore = state.friendRows[1];
    status.handleUserStatusUpdated([
      { userID: 'bob', statusType: ONLINE },
      { userID: 'alice', statusType: ONLINE },
      { userID: '', statusType: ONLINE },
    ]);
    expect(state.conversationRows.map((row) => row.online)).toEqual([true, false]);
    expect(state.friendRows[0]).toMatchObject({ online: true, statusText: '在线' });
    expect(state.friendRows[1]).toBe(carolBefore);
  });
});
