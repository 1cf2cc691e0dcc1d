import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { defineComponent, nextTick, ref } from 'vue';
import type { GroupEntry, GroupProfile } from '../../chat-service';
import { groupProfile } from '../testing/groupProfileFixture';
import { useGroupCard, type GroupCard } from './useGroupCard';

interface Answer<T> {
  resolve: (value: T) => void;
  reject: (error: Error) => void;
}

const hosts: VueWrapper[] = [];
afterEach(() => {
  for (const host of hosts.splice(0)) host.unmount();
  vi.restoreAllMocks();
});

/** The card of a header that has group `initialGroup` open; every answer is given by the test. */
function groupCard(initialGroup: string, afterPaint: () => Promise<void> = () => Promise.resolve()) {
  const groupId = ref(initialGroup);
  const profiles = new Map<string, Answer<GroupProfile | null>[]>();
  const numbers = new Map<string, Answer<{ groupNo: string } | null>[]>();
  const ask = <T>(answers: Map<string, Answer<T>[]>, id: string) =>
    new Promise<T>((resolve, reject) => answers.set(id, [...(answers.get(id) ?? []), { resolve, reject }]));
  const listeners = { groupList: new Set<(groups: GroupEntry[]) => void>(), groupTip: new Set<(groupID: string, operationType: number) => void>() };
  const service = {
    getGroupProfile: vi.fn((id: string) => ask(profiles, id)),
    addOnGroupListUpdatedListener: (listener: (groups: GroupEntry[]) => void) => listeners.groupList.add(listener),
    removeOnGroupListUpdatedListener: (listener: (groups: GroupEntry[]) => void) => listeners.groupList.delete(listener),
    addOnGroupTipChangedListener: (listener: (groupID: string, operationType: number) => void) => listeners.groupTip.add(listener),
    removeOnGroupTipChangedListener: (listener: (groupID: string, operationType: number) => void) => listeners.groupTip.delete(listener),
  };
  const registry = { resolveByImGroupId: vi.fn((id: unknown) => ask(numbers, String(id))) };
  let card!: GroupCard;
  const host = mount(
    defineComponent({
      setup() {
        card = useGroupCard({ groupId, title: () => `会话${groupId.value}`, avatar: () => 'https://img.test/conversation.png' }, service, registry, afterPaint);
        return () => null;
      },
    }),
  );
  hosts.push(host);
  /** Answers the latest request for the group; `profile` an Error fails it. */
  const answer = async (id: string, profile: GroupProfile | Error, groupNo: string | Error) => {
    await flushPromises();
    const profileAnswer = profiles.get(id)!.at(-1)!;
    // A group left before the open painted was never asked for its number.
    const numberAnswer = numbers.get(id)?.at(-1) ?? { resolve: () => undefined, reject: () => undefined };
    if (profile instanceof Error) profileAnswer.reject(profile);
    else profileAnswer.resolve(profile);
    if (groupNo instanceof Error) numberAnswer.reject(groupNo);
    else numberAnswer.resolve({ groupNo });
    await flushPromises();
  };
  return { card, groupId, service, registry, host, listeners, answer };
}

const shown = (card: GroupCard) => ({
  name: card.name.value,
  avatar: card.avatar.value,
  line: card.groupNoLine.value,
  canManage: card.canManage.value,
  invite: card.permissions.value.invite,
});

describe('useGroupCard', () => {
  it('shows the next group alone when the last group answers after the switch', async () => {
    const { card, groupId, answer } = groupCard('a');
    expect(card.groupNoLine.value).toBe('群号同步中...');
    await flushPromises();
    groupId.value = 'b';
    await nextTick();
    await answer('a', groupProfile('a', { role: 'Owner', name: '旧群', avatar: 'https://img.test/a.png' }), ' 1001 ');
    expect(shown(card)).toEqual({ name: '会话b', avatar: 'https://img.test/conversation.png', line: '群号同步中...', canManage: false, invite: false });

    await answer('b', groupProfile('b', { role: 'Admin', inviteOption: 'FreeAccess' }), ' 2002 ');
    expect(shown(card)).toEqual({ name: '群b', avatar: 'https://img.test/conversation.png', line: '群号：2002', canManage: true, invite: true });
  });

  it('asks for the profile and the number only once the open has painted, and not at all for a group left before then', async () => {
    const paints: (() => void)[] = [];
    const { card, groupId, service, registry, answer } = groupCard('a', () => new Promise<void>((done) => paints.push(done)));
    await flushPromises();
    expect(service.getGroupProfile).not.toHaveBeenCalled();
    expect(registry.resolveByImGroupId).not.toHaveBeenCalled();
    groupId.value = 'b';
    await nextTick();
    for (const paint of paints.splice(0)) paint();
    await flushPromises();
    expect(service.getGroupProfile.mock.calls).toEqual([['b']]);
    expect(registry.resolveByImGroupId.mock.calls).toEqual([['b']]);
    await answer('b', groupProfile('b'), '2002');
    expect(card.groupNoLine.value).toBe('群号：2002');
  });

  it('keeps the rights through a reload of the same group until its answer', async () => {
    const { card, answer } = groupCard('a');
    await answer('a', groupProfile('a', { role: 'Owner' }), '1001');
    expect(card.canManage.value).toBe(true);
    void card.load();
    await flushPromises();
    expect([card.canManage.value, card.groupNoLine.value]).toEqual([true, '群号同步中...']);
    await answer('a', groupProfile('a', { role: 'Member' }), '1001');
    expect([card.canManage.value, card.groupNoLine.value]).toEqual([false, '群号：1001']);
  });

  it('asks once while a load for the same group runs, and again once it has ended', async () => {
    const { card, service, answer } = groupCard('a');
    void card.load();
    void card.load();
    await flushPromises();
    expect(service.getGroupProfile.mock.calls).toEqual([['a']]);
    await answer('a', groupProfile('a'), '1001');
    void card.load();
    await flushPromises();
    expect(service.getGroupProfile.mock.calls).toEqual([['a'], ['a']]);
  });

  it('keeps the conversation name and avatar and grants nothing when neither answer can be read', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { card, answer } = groupCard('a');
    await answer('a', new Error('offline'), new Error('offline'));
    // A number that could not be read says so rather than standing for a group without one.
    expect(shown(card)).toEqual({ name: '会话a', avatar: 'https://img.test/conversation.png', line: '群号加载失败', canManage: false, invite: false });
    expect(card.groupNoFailed.value).toBe(true);
    expect(warn.mock.calls.map((call) => call.slice(0, 2))).toEqual([
      ['[ChatSessionHeader] load group profile failed', 'a'],
      ['[ChatSessionHeader] load group number failed', 'a'],
    ]);

    void card.load();
    expect(card.groupNoLine.value).toBe('群号同步中...');
    await answer('a', groupProfile('a'), '');
    expect(card.groupNoLine.value).toBe('群号：-');
    expect(card.groupNoFailed.value).toBe(false);
  });

  it.each<[string, number, (listeners: ReturnType<typeof groupCard>['listeners']) => void]>([
    ['an empty group list', 2, (listeners) => listeners.groupList.forEach((listener) => listener([]))],
    ['a group list naming the group', 2, (listeners) => listeners.groupList.forEach((listener) => listener([{ groupID: 'x' }, { groupID: 'a' }] as GroupEntry[]))],
    ['a group list without the group', 1, (listeners) => listeners.groupList.forEach((listener) => listener([{ groupID: 'x' }] as GroupEntry[]))],
    ['a tip for the group', 2, (listeners) => listeners.groupTip.forEach((listener) => listener('a', 1))],
    ['a tip for another group', 1, (listeners) => listeners.groupTip.forEach((listener) => listener('x', 1))],
  ])('after %s the card has been asked %i times', async (_notice, asked, notify) => {
    const { service, listeners, answer } = groupCard('a');
    await answer('a', groupProfile('a'), '1001');
    notify(listeners);
    await flushPromises();
    expect(service.getGroupProfile).toHaveBeenCalledTimes(asked);
  });

  it('stops listening when the view goes', () => {
    const { host, listeners } = groupCard('a');
    expect([listeners.groupList.size, listeners.groupTip.size]).toEqual([1, 1]);
    host.unmount();
    hosts.splice(0);
    expect([listeners.groupList.size, listeners.groupTip.size]).toEqual([0, 0]);
  });
});
