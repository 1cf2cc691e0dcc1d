import { describe, expect, it, onTestFinished, vi } from 'vitest';
import { flushPromises } from '@vue/test-utils';
import { effectScope, reactive } from 'vue';
import type { GroupMember, UserProfile } from '../../chat-service';
import { defaultCallSession, newParticipant, type CallSession } from '../../calls/service/callSession';
import { conversationItem } from '../../test-support/homeKit';
import { replaceConversationItems, type FriendListItem } from '../state/conversationRows';
import { useCallParticipants, type CallParticipantInputs } from './useCallParticipants';

const member = (fields: Partial<GroupMember>): GroupMember => ({ userID: 'bob', nick: '', nameCard: '', avatar: '', role: 'Member', muteTime: 0, ...fields });
const profile = (fields: Partial<UserProfile>): UserProfile => ({ userID: 'bob', nick: '', avatar: '', signature: '', gender: '', location: '', ...fields });
const friend = (fields: Partial<FriendListItem>): FriendListItem => ({ id: 'bob', userId: 'bob', remark: '', nick: '', name: '', statusText: '', signature: '', online: false, avatar: '', ...fields });

function participantsKit(conversationType: 'group' | 'c2c', inputs: Partial<CallParticipantInputs> = {}) {
  const session = reactive({ ...defaultCallSession(), visible: true, phase: 'connected' as CallSession['phase'], conversationType, groupId: conversationType === 'group' ? 'team' : '', participants: [newParticipant('me'), newParticipant('bob')] });
  const state = reactive({ profileName: 'Me', profileAvatar: 'me.png', conversationRows: replaceConversationItems([], []), friendRows: [] as FriendListItem[] });
  const scope = effectScope();
  const part = scope.run(() =>
    useCallParticipants({ state, session: () => session, selfId: () => 'me', getGroupMemberProfile: vi.fn(async () => null), getUserProfiles: vi.fn(async () => []), ...inputs }),
  )!;
  onTestFinished(() => scope.stop());
  const look = (userId: string) => part.overlayParticipants.value.find((participant) => participant.userId === userId);
  return { part, session, state, look };
}

describe('the names of a call’s participants', () => {
  it.each([
    { name: 'the group name card first', memberFields: { nameCard: 'Card', nick: 'Nick', avatar: 'm.png' }, profileFields: { nick: 'Profile' }, expected: { displayName: 'Card', avatar: 'm.png' } },
    { name: 'the member nick without a card', memberFields: { nick: 'Nick' }, profileFields: { nick: 'Profile' }, expected: { displayName: 'Nick', avatar: '' } },
    { name: 'the user profile for a member with neither', memberFields: {}, profileFields: { nick: 'Profile', avatar: 'p.png' }, expected: { displayName: 'Profile', avatar: 'p.png' } },
  ])('$name', async ({ memberFields, profileFields, expected }) => {
    const { look } = participantsKit('group', { getGroupMemberProfile: vi.fn(async () => member(memberFields)), getUserProfiles: vi.fn(async () => [profile(profileFields)]) });
    await vi.waitFor(() => expect(look('bob')).toMatchObject({ ...expected, isSelf: false }));
  });

  it.each([
    { name: 'the one-to-one row’s title', rowTitle: 'Bob row', friendFields: { remark: 'Remark', name: 'Name' }, expected: 'Bob row' },
    { name: 'the friend remark', rowTitle: '', friendFields: { remark: 'Remark', name: 'Name' }, expected: 'Remark' },
    { name: 'the friend name', rowTitle: '', friendFields: { name: 'Name' }, expected: 'Name' },
    { name: 'the user id', rowTitle: '', friendFields: null, expected: 'bob' },
  ])('with nothing fetched, falls back to $name', async ({ rowTitle, friendFields, expected }) => {
    const getUserProfiles = vi.fn(async () => [] as UserProfile[]);
    const { state, look } = participantsKit('group', { getUserProfiles });
    if (rowTitle) state.conversationRows = replaceConversationItems([], [conversationItem('C2Cbob', { title: rowTitle })]);
    if (friendFields) state.friendRows = [friend(friendFields)];
    await vi.waitFor(() => expect(getUserProfiles).toHaveBeenCalled());
    expect(look('bob')?.displayName).toBe(expected);
  });

  it('lists the user first under their own name, joined only once connected', () => {
    const { part, session } = participantsKit('c2c');
    session.phase = 'calling';
    expect(part.overlayParticipants.value[0]).toMatchObject({ userId: 'me', displayName: 'Me', avatar: 'me.png', isSelf: true, joined: false });
  });

  it('a fetch answered late for an earlier participant list does not replace the later one', async () => {
    const answers: ((profiles: UserProfile[]) => void)[] = [];
    const getUserProfiles = vi.fn(() => new Promise<UserProfile[]>((resolve) => answers.push(resolve)));
    const { session, look } = participantsKit('c2c', { getUserProfiles });
    session.participants = [newParticipant('me'), newParticipant('bob'), newParticipant('carol')];
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[1]!([profile({ nick: 'Bob now' })]);
    await vi.waitFor(() => expect(look('bob')?.displayName).toBe('Bob now'));
    answers[0]!([profile({ nick: 'Bob before' })]);
    await flushPromises();
    expect(look('bob')?.displayName).toBe('Bob now');
  });
});
