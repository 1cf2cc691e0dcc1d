import { effectScope, nextTick } from 'vue';
import { afterEach, describe, expect, it } from 'vitest';
import { conversationItem, fakeNeighbours } from '../../test-support/homeKit';
import { toConversationListItem } from '../state/conversationRows';
import { createHomeDerived, createHomeState } from '../state/homeState';
import { useUnreadAttentionSync } from './useUnreadAttentionSync';

let scope = effectScope();
afterEach(() => scope.stop());

function fixture(isWindows: boolean) {
  const state = createHomeState({ momentsEnabled: true });
  const neighbours = fakeNeighbours();
  const attention = neighbours.attention;
  scope = effectScope();
  scope.run(() => useUnreadAttentionSync({ ctx: { state, derived: createHomeDerived(state), neighbours }, platform: { isWindows } }));
  const rows = (unread: Record<string, number>) => Object.entries(unread).map(([id, count]) => toConversationListItem(conversationItem(id, { unread: count })));
  return { state, attention, rows };
}

describe('the unread counts outside the window', () => {
  it('puts the whole total on the dock and the top bar from the start, and follows it', async () => {
    const { state, attention } = fixture(false);
    expect(attention.syncDockBadge).toHaveBeenLastCalledWith(0);
    state.totalUnreadCount = 7.6;
    await nextTick();
    expect(attention.syncDockBadge).toHaveBeenLastCalledWith(7);
    expect(attention.syncTopBarUnread).toHaveBeenLastCalledWith(7);
    expect(attention.reconcileWindowsAttention).not.toHaveBeenCalled();
  });

  it.each<[string, Record<string, number>, number, number, Record<string, unknown>]>([
    ['only conversations with unread messages, in whole counts', { C2Calice: 2.7, GROUPg1: 0, C2Cbob: 1 }, 0, 0, { conversationUnreadById: { C2Calice: 2, C2Cbob: 1 } }],
    ['the application counts whole and never below nothing', {}, -3, 4.5, { conversationUnreadById: {}, friendApplicationUnreadCount: 0, groupApplicationUnreadCount: 4 }],
  ])('hands Windows %s', async (_what, unread, friendApplications, groupApplications, expected) => {
    const { state, attention, rows } = fixture(true);
    state.conversationRows = rows(unread);
    state.friendApplicationUnreadCount = friendApplications;
    state.groupApplicationUnreadCount = groupApplications;
    await nextTick();
    expect(attention.reconcileWindowsAttention).toHaveBeenLastCalledWith(expect.objectContaining(expected));
  });

  it("hands Windows the rows' names that say more than the id, and again when a row learns its name", async () => {
    const { state, attention, rows } = fixture(true);
    state.conversationRows = rows({ C2C10004: 1, GROUPg1: 2, C2Ccarol: 0 }).map((row) => ({ ...row, title: row.id.replace(/^(C2C|GROUP)/, ''), avatar: '' }));
    await nextTick();
    expect(attention.reconcileWindowsAttention).toHaveBeenLastCalledWith(expect.objectContaining({ conversationFaceById: {} }));
    state.conversationRows = state.conversationRows.map((row) => ({ ...row, title: `${row.id} 的名字`, avatar: `${row.id}.png` }));
    await nextTick();
    expect(attention.reconcileWindowsAttention).toHaveBeenLastCalledWith(
      expect.objectContaining({
        conversationFaceById: { C2C10004: { title: 'C2C10004 的名字', avatar: 'C2C10004.png' }, GROUPg1: { title: 'GROUPg1 的名字', avatar: 'GROUPg1.png' } },
      }),
    );
  });

  it("reconciles Windows again when a conversation is read", async () => {
    const { state, attention, rows } = fixture(true);
    state.conversationRows = rows({ C2Calice: 1, C2Cbob: 2 });
    await nextTick();
    const calls = attention.reconcileWindowsAttention.mock.calls.length;
    state.conversationRows = state.conversationRows.map((row) => (row.id === 'C2Cbob' ? { ...row, unread: 0 } : row));
    await nextTick();
    expect(attention.reconcileWindowsAttention.mock.calls.length).toBe(calls + 1);
    expect(attention.reconcileWindowsAttention).toHaveBeenLastCalledWith(expect.objectContaining({ conversationUnreadById: { C2Calice: 1 } }));
  });
});
