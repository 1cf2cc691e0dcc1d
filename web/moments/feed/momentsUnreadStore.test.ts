// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createMomentsUnreadStore } from './momentsUnreadStore';
import type { MomentsUnreadSummary } from './momentRecords';
import { normalizeMomentsSummary } from './momentRecords';

function held() {
  const pending: { resolve: (summary: MomentsUnreadSummary) => void; reject: (error: Error) => void }[] = [];
  const store = createMomentsUnreadStore(() => new Promise((resolve, reject) => pending.push({ resolve, reject })));
  return { store, pending };
}

const summary = (moments: number, notices: number, users: MomentsUnreadSummary['topUnreadUsers'] = []): MomentsUnreadSummary => ({
  unreadMomentsUserCount: moments,
  unreadNoticeCount: notices,
  topUnreadUsers: users,
});

describe('MomentsUnreadStore', () => {
  it('shares one request between callers and replaces the summary whole', async () => {
    const { store, pending } = held();
    const first = store.refresh();
    const second = store.refresh();
    expect(pending).toHaveLength(1);
    const before = store.summary.value;
    pending[0]!.resolve(summary(2, 0));
    expect(await first).toBe(await second);
    expect(store.summary.value).not.toBe(before);
    expect(store.hasUnread.value).toBe(true);
    void store.refresh();
    expect(pending).toHaveLength(2);
  });

  it('keeps the previous summary after a failure and asks anew on the next call', async () => {
    const { store, pending } = held();
    const first = store.refresh();
    pending[0]!.resolve(summary(0, 3));
    await first;
    const failing = store.refresh();
    pending[1]!.reject(new Error('offline'));
    await expect(failing).rejects.toThrow('offline');
    expect(store.summary.value.unreadNoticeCount).toBe(3);
    void store.refresh();
    expect(pending).toHaveLength(3);
  });

  it('is overwritten by a refresh that answers after a clear', async () => {
    const { store, pending } = held();
    const refresh = store.refresh();
    store.clear();
    pending[0]!.resolve(summary(1, 0));
    await refresh;
    expect(store.summary.value.unreadMomentsUserCount).toBe(1);
  });

  it("forgets the session: a refresh asked for the account that left neither shows nor is shared with the next one's", async () => {
    const { store, pending } = held();
    const old = store.refresh();
    pending[0]!.resolve(summary(2, 1, [{ userId: 'u', name: 'U', avatarUrl: '' }]));
    await old;
    const leftBehind = store.refresh();
    store.forgetSession();
    expect(store.hasUnread.value).toBe(false);
    const next = store.refresh();
    expect(pending).toHaveLength(3);
    pending[1]!.resolve(summary(5, 5, [{ userId: 'u', name: 'U', avatarUrl: '' }]));
    await leftBehind;
    expect(store.summary.value.topUnreadUsers).toEqual([]);
    pending[2]!.resolve(summary(0, 1));
    expect(await next).toEqual(summary(0, 1));
    expect(store.summary.value).toEqual(summary(0, 1));
  });

  it.each([
    ['users listed but both counts 0', summary(0, 0, [{ userId: 'u', name: 'U', avatarUrl: '' }]), false],
    ['a negative notice count from the server', normalizeMomentsSummary({ unreadNoticeCount: -4 }), false],
    ['unread notices only', summary(0, 1), true],
  ])('shows a dot for %s: %s', async (_name, answer, dot) => {
    const store = createMomentsUnreadStore(async () => answer);
    await store.refresh();
    expect(store.hasUnread.value).toBe(dot);
  });
});
