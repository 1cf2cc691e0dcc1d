import { describe, expect, it } from 'vitest';
import { conversationItem } from '../../test-support/homeKit';
import { toConversationListItem, toFriendListItem } from '../state/conversationRows';
import { createHomeDerived, createHomeState } from '../state/homeState';
import { useOpenPeer } from './useOpenPeer';

describe('the other side of the open conversation', () => {
  it.each<[string, string, { friends?: string[]; blocked?: string[] }, [string, boolean, boolean]]>([
    ['a friend', 'C2Calice', { friends: ['alice', 'bob'] }, ['alice', true, false]],
    ['a blocked stranger', 'C2Calice', { friends: ['bob'], blocked: ['alice'] }, ['alice', false, true]],
    ['a group, which has no peer even if a friend shares its id', 'GROUPalice', { friends: ['alice'], blocked: ['alice'] }, ['', false, false]],
    ['nothing open', '', { friends: ['alice'] }, ['', false, false]],
  ])('%s', (_what, openId, { friends = [], blocked = [] }, [peer, isFriend, isBlocked]) => {
    const state = createHomeState({ momentsEnabled: true });
    state.conversationRows = ['C2Calice', 'GROUPalice'].map((id) => toConversationListItem(conversationItem(id)));
    state.friendRows = friends.map((userID) => toFriendListItem({ userID, remark: '', nick: userID, avatar: '', signature: '' }));
    state.blacklistUserIds = blocked;
    state.currentConversationId = openId;
    const open = useOpenPeer({ state, derived: createHomeDerived(state) });
    expect([open.openPeerId.value, open.openPeerIsFriend.value, open.openPeerIsBlocked.value]).toEqual([peer, isFriend, isBlocked]);
  });
});
