// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { GroupMember, GroupMemberPage } from '../../chat-service';
import { deferred } from '../services/contactTestServices';
import { SEARCH_DELAY_MS, useGroupSidebarMembers } from './useGroupSidebarMembers';

afterEach(() => vi.useRealTimers());

function member(userID: string, fields: Partial<GroupMember> = {}): GroupMember {
  return { userID, nick: userID, nameCard: '', avatar: '', role: 'Member', muteTime: 0, ...fields };
}

function page(ids: string[], finished = true, nextSeq = '0'): GroupMemberPage {
  return { list: ids.map((id) => member(id)), nextSeq, finished };
}

function setup(beforeRows?: () => Promise<void>) {
  const pending: { groupID: string; cursor: unknown; answer: ReturnType<typeof deferred<GroupMemberPage>> }[] = [];
  const im = {
    getGroupMemberList: vi.fn((groupID: string, _count?: number, cursor?: unknown) => {
      const answer = deferred<GroupMemberPage>();
      pending.push({ groupID, cursor, answer });
      return answer.promise;
    }),
    searchCloudGroupMembers: vi.fn(async () => ({ list: [], nextCursor: '', finished: true, totalCount: 0, cloudEnabled: false, unavailableReason: '云端搜索未开通或群成员搜索开关未开启' })),
  };
  const sidebar = useGroupSidebarMembers(im as never, () => new Map(), () => new Map([['b', { nick: '新昵称' }]]), beforeRows);
  return { im, pending, sidebar };
}

describe('sidebar member pages', () => {
  it('a forced load replaces the one running, and the older answer is dropped', async () => {
    const { pending, sidebar } = setup();
    void sidebar.loadMembers('g1', true);
    void sidebar.loadMembers('g1', true);
    expect(pending).toHaveLength(2);
    pending[1]!.answer.resolve(page(['new']));
    await Promise.resolve();
    pending[0]!.answer.resolve(page(['stale']));
    await new Promise((resolve) => setTimeout(resolve));
    expect(sidebar.members.value.map((entry) => entry.userID)).toEqual(['new']);
    expect(sidebar.loading.value).toBe(false);
  });

  it("puts a page's rows in only after the wait between answer and rows, and drops them when another group's load began meanwhile", async () => {
    const waits: ReturnType<typeof deferred<void>>[] = [];
    const { pending, sidebar } = setup(() => {
      const wait = deferred<void>();
      waits.push(wait);
      return wait.promise;
    });
    void sidebar.loadMembers('g1', true);
    pending[0]!.answer.resolve(page(['a', 'b'], false, '2'));
    await vi.waitFor(() => expect(waits).toHaveLength(1));
    expect(sidebar.members.value).toEqual([]);
    waits[0]!.resolve();
    await vi.waitFor(() => expect(sidebar.members.value.map((entry) => entry.userID)).toEqual(['a', 'b']));

    sidebar.loadMore();
    pending[1]!.answer.resolve(page(['c']));
    await vi.waitFor(() => expect(waits).toHaveLength(2));
    void sidebar.loadMembers('g2', true);
    waits[1]!.resolve();
    await new Promise((resolve) => setTimeout(resolve));
    expect(sidebar.groupId.value).toBe('g2');
    expect(sidebar.members.value).toEqual([]);
    expect(sidebar.loading.value).toBe(true);
  });

  it('a load for another group replaces the one running', async () => {
    const { pending, sidebar } = setup();
    void sidebar.loadMembers('g1', false);
    void sidebar.loadMembers('g2', false);
    pending[0]!.answer.resolve(page(['from-g1']));
    pending[1]!.answer.resolve(page(['from-g2']));
    await new Promise((resolve) => setTimeout(resolve));
    expect(sidebar.groupId.value).toBe('g2');
    expect(sidebar.members.value.map((entry) => entry.userID)).toEqual(['from-g2']);
  });

  it('a load that waits before its fetch drops the old group at once, and fetches nothing once another load has begun', async () => {
    const { im, pending, sidebar } = setup();
    void sidebar.loadMembers('g1', true);
    pending[0]!.answer.resolve(page(['from-g1']));
    await new Promise((resolve) => setTimeout(resolve));
    const ready = deferred<void>();
    void sidebar.loadMembers('g2', true, () => ready.promise);
    expect(sidebar.members.value).toEqual([]);
    expect(sidebar.emptyText.value).toBe('正在加载成员...');
    expect(im.getGroupMemberList).toHaveBeenCalledTimes(1);
    const waitingForG3 = deferred<void>();
    void sidebar.loadMembers('g3', true, () => waitingForG3.promise);
    ready.resolve();
    await new Promise((resolve) => setTimeout(resolve));
    expect(im.getGroupMemberList).toHaveBeenCalledTimes(1);
    waitingForG3.resolve();
    await new Promise((resolve) => setTimeout(resolve));
    expect(im.getGroupMemberList.mock.calls.map((call) => call[0])).toEqual(['g1', 'g3']);
    pending[1]!.answer.resolve(page(['from-g3']));
    await new Promise((resolve) => setTimeout(resolve));
    expect(sidebar.members.value.map((entry) => entry.userID)).toEqual(['from-g3']);
  });

  it('pages on from the cursor, merges by id with the patches applied, and stops once finished', async () => {
    const { im, pending, sidebar } = setup();
    void sidebar.loadMembers('g1', true);
    pending[0]!.answer.resolve(page(['a', 'b'], false, '2'));
    await new Promise((resolve) => setTimeout(resolve));
    sidebar.loadMore();
    sidebar.loadMore();
    expect(im.getGroupMemberList).toHaveBeenCalledTimes(2);
    expect(pending[1]!.cursor).toBe('2');
    pending[1]!.answer.resolve(page(['b', 'c']));
    await new Promise((resolve) => setTimeout(resolve));
    expect(sidebar.members.value.map((entry) => [entry.userID, entry.nick])).toEqual([['a', 'a'], ['b', '新昵称'], ['c', 'c']]);
    expect(sidebar.statusText.value).toBe('已加载全部成员');
    sidebar.loadMore();
    expect(im.getGroupMemberList).toHaveBeenCalledTimes(2);
  });

  it('switches to local filtering by name or id when the cloud search is unavailable', async () => {
    vi.useFakeTimers();
    const { pending, sidebar } = setup();
    void sidebar.loadMembers('g1', true);
    pending[0]!.answer.resolve(page(['alice', 'bob7']));
    await vi.runAllTimersAsync();
    sidebar.setTerm('B7', true);
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    expect(sidebar.cloudUnavailable.value).toBe(true);
    expect(sidebar.shown.value.map((entry) => entry.userID)).toEqual(['bob7']);
    expect(sidebar.statusText.value).toBe('云端搜索未开通或群成员搜索开关未开启');
  });
});
