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

function groupInfo(initial: { id: string; kind: string } | null) {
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
  const info = scope.run(() => useGroupChatInfo({ conversation: () => conversation.value, messages: () => [] }, service))!;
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
    answers.get('a')!.resolve(groupProfile('a'));
    await vi.waitFor(() => expect(info.groupProfile.value?.groupID).toBe('a'));
    void info.loadGroupProfile(true);
    conversation.value = { id: 'GROUPb', kind: 'group' };
    await nextTick();
    expect(info.groupProfile.value).toBeNull();
    answers.get('a')!.resolve(groupProfile('a', { notice: 'late' }));
    answers.get('b')!.resolve(groupProfile('b'));
    await vi.waitFor(() => expect(info.groupProfile.value?.groupID).toBe('b'));
  });
});
