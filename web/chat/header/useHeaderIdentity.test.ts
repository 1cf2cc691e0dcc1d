import { describe, expect, it } from 'vitest';
import type { HeaderConversation } from './sessionHeaderRules';
import { useHeaderIdentity } from './useHeaderIdentity';

const peer: HeaderConversation = { id: 'C2Cbob', kind: 'c2c', title: 'Bob', avatar: '', online: true, pinned: false, muted: false };
const group: HeaderConversation = { ...peer, id: 'GROUPg', kind: 'group', title: '项目组' };

function identity(conversation: HeaderConversation | null, flags: { typing?: boolean; online?: boolean; official?: boolean } = {}) {
  return useHeaderIdentity({
    conversation: () => conversation,
    isPeerTyping: () => flags.typing ?? false,
    showOnlineStatus: () => flags.online ?? false,
    isOfficialAccount: () => flags.official ?? false,
  });
}

describe('who the header shows', () => {
  it.each([
    { name: 'no conversation: the workbench', conversation: null, flags: { typing: true, online: true, official: true }, title: 'Velm 工作台', online: false, official: false },
    { name: 'a peer with the online status on', conversation: peer, flags: { online: true }, title: 'Bob', online: true, official: false },
    { name: 'a typing peer: the typing line takes the title and the badge', conversation: peer, flags: { typing: true, online: true }, title: '对方正在输入中...', online: false, official: false },
    { name: 'an official account: its badge, never the online one', conversation: peer, flags: { online: true, official: true }, title: 'Bob', online: false, official: true },
    { name: 'a group: neither typing nor badges', conversation: group, flags: { typing: true, online: true, official: true }, title: '项目组', online: false, official: false },
  ])('$name', ({ conversation, flags, title, online, official }) => {
    const shown = identity(conversation, flags);
    expect([shown.title.value, shown.showOnlineBadge.value, shown.showOfficialBadge.value]).toEqual([title, online, official]);
  });

  it('shows a safe avatar until it fails to load, then the initial', () => {
    const shown = identity({ ...peer, avatar: 'https://cdn.example/bob.png' });
    expect(shown.avatarImage.value).toBe('https://cdn.example/bob.png');
    shown.failedAvatar.value = 'https://cdn.example/bob.png';
    expect([shown.avatarImage.value, shown.avatarInitial.value]).toEqual(['', 'B']);
    expect(identity({ ...peer, avatar: 'javascript:alert(1)' }).avatarImage.value).toBe('');
  });
});
