import { describe, expect, it, vi } from 'vitest';
import type { FriendEntry } from '../../chat-service';
import { conversationItem, conversationPage, fakeIm, homeKit, homeKitsOnFakeTimers } from '../../test-support/homeKit';

let kit: ReturnType<typeof homeKit> | null = null;

homeKitsOnFakeTimers();

const friend = (userID: string, fields: Partial<FriendEntry> = {}): FriendEntry => ({ userID, remark: '', nick: userID, avatar: '', signature: '', ...fields });

describe('friends', () => {
  it('keeps shown friends on an empty notification and reloads 420 ms later', async () => {
    const chat = fakeIm({ getFriendList: vi.fn(async () => [friend('bob')]) });
    kit = homeKit({ im: chat });
    kit.lists.handleFriendListUpdated([friend('bob')]);
    kit.lists.handleFriendListUpdated([]);
    expect(kit.state.friendRows).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(419);
    expect(chat.im.getFriendList).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(chat.im.getFriendList).toHaveBeenCalledTimes(1);
  });

  it('reports a friend added elsewhere once, and not one this client accepted', async () => {
    kit = homeKit();
    kit.lists.handleFriendListUpdated([friend('bob')]);
    kit.settings.handleContactRefreshRequest({ scopes: ['friends'], reason: 'accept-friend-application', userIDs: [' carol '] });
    kit.lists.handleFriendListUpdated([friend('bob'), friend('carol'), friend('dave', { remark: 'D' })]);
    await vi.advanceTimersByTimeAsync(0);
    kit.lists.handleFriendListUpdated([friend('bob'), friend('carol'), friend('dave', { remark: 'D' })]);
    await vi.advanceTimersByTimeAsync(0);
    expect(kit.neighbours.friendApi.syncAccepted.mock.calls).toEqual([['dave', 'auto', 'D']]);
  });

  it('names one-to-one rows after friends and keeps online flags on rebuilt friend rows', async () => {
    kit = homeKit({ im: fakeIm({ getConversationList: vi.fn(async () => conversationPage([conversationItem('C2Cbob')])) }) });
    await kit.lists.loadFirstConversationPage();
    kit.lists.setFriendRows([friend('bob', { remark: 'Bobby' })]);
    kit.state.friendRows = kit.state.friendRows.map((row) => ({ ...row, online: true }));
    kit.lists.setFriendRows([friend('bob', { remark: 'Bobby' })]);
    expect(kit.state.conversationRows[0]?.title).toBe('Bobby');
    expect(kit.state.friendRows[0]?.online).toBe(true);
  });
});

describe('applications and contact reloads', () => {
  it('counts received friend applications and untreated group applications', async () => {
    kit = homeKit({
      im: fakeIm({
        getFriendApplications: vi.fn(async () => [
          { userID: 'a', direction: 'received', time: 1 },
          { userID: 'b', direction: 'sent', time: 2 },
        ]),
        getGroupApplications: vi.fn(async () => [
          { groupID: 'g', fromUser: 'x', addTime: 1, handleStatus: 0 },
          { groupID: 'g', fromUser: 'y', addTime: 1, handleStatus: 1 },
        ]),
      }),
    });
    await kit.lists.loadFriendApplications();
    await kit.lists.loadGroupApplications();
    expect([kit.state.friendApplicationUnreadCount, kit.state.groupApplicationUnreadCount, kit.ctx.derived.contactsBadge.value]).toEqual([1, 1, 2]);
  });

  it.each([
    ['a refresh request', async (k: ReturnType<typeof homeKit>) => {
      k.settings.handleContactRefreshRequest({ scopes: ['applications'] });
      await vi.advanceTimersByTimeAsync(120);
    }],
    ['a quiet reload, then the list event', async (k: ReturnType<typeof homeKit>) => {
      await k.lists.loadFriendApplications();
      expect(k.neighbours.sound.play).not.toHaveBeenCalled();
      await k.lists.loadFriendApplications({ notifyNew: true });
    }],
  ])('alerts once for a friend request first found by %s', async (_road, find) => {
    let received = [{ userID: 'a', direction: 'received', time: 1 }];
    kit = homeKit({ im: fakeIm({ getFriendApplications: vi.fn(async () => received) }) });
    await kit.lists.loadFriendApplications();
    received = [...received, { userID: 'b', direction: 'received', time: 2 }];
    await find(kit);
    expect(kit.neighbours.sound.play).toHaveBeenCalledTimes(1);
    await kit.lists.loadFriendApplications({ notifyNew: true });
    expect(kit.neighbours.sound.play).toHaveBeenCalledTimes(1);
  });

  it('alerts for a group application that a group reload found first', async () => {
    let pending = [{ groupID: 'g', fromUser: 'x', addTime: 1, handleStatus: 0 }];
    kit = homeKit({ im: fakeIm({ getGroupApplications: vi.fn(async () => pending) }) });
    await kit.lists.loadGroupApplications();
    pending = [...pending, { groupID: 'g', fromUser: 'y', addTime: 2, handleStatus: 0 }];
    kit.lists.scheduleGroupsRefresh(0);
    await vi.advanceTimersByTimeAsync(120);
    expect(kit.state.groupApplicationUnreadCount).toBe(2);
    await kit.lists.loadGroupApplications({ notifyNew: true });
    expect(kit.neighbours.sound.play).toHaveBeenCalledTimes(1);
  });

  it('runs contact reloads one after another and goes on after a failure', async () => {
    kit = homeKit();
    const order: string[] = [];
    const first = kit.lists.runContactTask(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
      order.push('first');
      throw new Error('failed');
    });
    const second = kit.lists.runContactTask(async () => void order.push('second'));
    await vi.advanceTimersByTimeAsync(50);
    await Promise.all([first, second]);
    expect(order).toEqual(['first', 'second']);
  });
});
