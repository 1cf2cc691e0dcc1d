// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { effectScope, nextTick, ref } from 'vue';
import type { GroupProfile } from '../../chat-service';
import { deferred, groupProfile } from '../testing/groupProfileFixture';
import { useGroupChatInfo } from './useGroupChatInfo';

let scope = effectScope();
afterEach(() => {
  scope.stop();
  scope = effectScope();
});

function groupInfo(initial: { id: string; kind: string } | null, afterPaint: () => Promise<void> = () => Promise.resolve()) {
  const conversation = ref(initial);
  const answers = new Map<string, ReturnType<typeof deferred<GroupProfile | null>>>();
  const service = {
    getGroupProfile: vi.fn((groupID: string) => {
      const answer = deferred<GroupProfile | null>();
      answers.set(groupID, answer);
      return answer.promise;
    }),
    addOnGroupListUpdatedListener: vi.fn(),
    removeOnGroupListUpdatedListener: vi.fn(),
    addOnGroupTipChangedListener: vi.fn(),
    removeOnGroupTipChangedListener: vi.fn(),
  };
  const info = scope.run(() => useGroupChatInfo({ conversation: () => conversation.value, messages: () => [] }, service, afterPaint))!;
  return { info, conversation, answers, service };
}

describe('useGroupChatInfo', () => {
  it.each([
    [{ id: 'GROUPteam', kind: 'group' }, 'team'],
    [{ id: 'group team ', kind: 'group' }, 'team'],
    [{ id: 'plain', kind: 'group' }, 'plain'],
    [{ id: 'C2Cbob', kind: 'c2c' }, ''],
    [null, ''],
  ])('the active group of %o is %j', (conversation, active) => {
    expect(groupInfo(conversation).info.activeGroupId.value).toBe(active);
  });

  it("drops the last group's profile at the switch and a late answer for it after", async () => {
    const { info, conversation, answers } = groupInfo({ id: 'GROUPa', kind: 'group' });
    await vi.waitFor(() => expect(answers.has('a')).toBe(true));
    answers.get('a')!.resolve(groupProfile('a'));
    await vi.waitFor(() => expect(info.groupProfile.value?.groupID).toBe('a'));
    void info.loadGroupProfile(true);
    conversation.value = { id: 'GROUPb', kind: 'group' };
    await nextTick();
    expect(info.groupProfile.value).toBeNull();
    answers.get('a')!.resolve(groupProfile('a', { notice: 'late' }));
    await vi.waitFor(() => expect(answers.has('b')).toBe(true));
    answers.get('b')!.resolve(groupProfile('b'));
    await vi.waitFor(() => expect(info.groupProfile.value?.groupID).toBe('b'));
  });

  it('reads an opened group once its first frame has painted, and never a group left before then', async () => {
    const paints: (() => void)[] = [];
    const { info, conversation, service } = groupInfo({ id: 'GROUPa', kind: 'group' }, () => new Promise<void>((done) => paints.push(done)));
    await nextTick();
    expect(service.getGroupProfile).not.toHaveBeenCalled();
    conversation.value = { id: 'GROUPb', kind: 'group' };
    await nextTick();
    for (const paint of paints.splice(0)) paint();
    await vi.waitFor(() => expect(service.getGroupProfile.mock.calls).toEqual([['b']]));
    expect(info.groupProfile.value).toBeNull();
  });
});
