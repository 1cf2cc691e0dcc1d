import { afterEach, describe, expect, it } from 'vitest';
import { nextTick } from 'vue';
import type { ChatMessage, FriendApplication, GroupApplication } from '../../chat-service';
import { encodeTypingStatus } from '../../chat-service/messages/custom-payloads';
import { chatMessage, conversationItem, homeKit } from '../../test-support/homeKit';
import { replaceConversationItems } from '../state/conversationRows';

let kit: ReturnType<typeof homeKit>;
afterEach(() => kit?.dispose());

function withRows(open = 'C2Cbob') {
  kit = homeKit();
  kit.state.conversationRows = replaceConversationItems(
    [],
    [
      conversationItem('C2Cbob', { title: 'Bob', previewBody: '晚上见', unread: 3, avatar: 'https://a/bob.png' }),
      conversationItem('C2Cquiet', { muted: true, unread: 1 }),
      conversationItem('GROUPg', { title: '', previewBody: '[图片]', unread: 0 }),
    ],
  );
  kit.state.activeTab = 'chats';
  kit.state.currentConversationId = open;
  return kit;
}

const calling = (fields: Partial<NonNullable<ChatMessage['callingInfo']>>) => ({ kind: 'audio' as const, content: '邀请你语音通话', durationSeconds: 0, isGroupCall: false, callerId: 'carol', isOutgoing: false, actionType: 1, cmd: 'audioCall', inviteId: 'i', ...fields });

describe('attention of received messages', () => {
  it.each<[string, Partial<ChatMessage>]>([
    ['an own message', { conversationID: 'C2Ccarol', isSelf: true }],
    ['a typing signal', { conversationID: 'C2Ccarol', type: 'TIMCustomElem', customData: encodeTypingStatus({ isTyping: true }) }],
    ['a muted conversation', { conversationID: 'C2Cquiet' }],
    ['the conversation open in front of the user', { conversationID: 'C2Cbob' }],
    ['a message without conversation', { conversationID: ' ' }],
  ])('raises nothing for %s', (_case, fields) => {
    const current = withRows();
    expect(current.attention.buildReceivedAttention([chatMessage('m', fields)])).toEqual({ items: [], playTone: false });
  });

  it('builds one entry per conversation from its first message, with the row\'s title and count and the message\'s own preview', () => {
    const current = withRows('');
    const { items, playTone } = current.attention.buildReceivedAttention([chatMessage('1', { previewText: '新的一条' }), chatMessage('2'), chatMessage('3', { conversationID: 'GROUPg', groupID: 'g', previewText: '' })]);
    expect(playTone).toBe(true);
    expect(items.map(({ timestamp: _time, ...entry }) => entry)).toEqual([
      { conversationId: 'C2Cbob', title: 'Bob', body: '新的一条', messageId: '1', avatar: 'https://a/bob.png', unread: 3, kind: 'message', targetType: 'conversation', targetValue: 'C2Cbob' },
      { conversationId: 'GROUPg', title: 'g', body: '[图片]', avatar: '', unread: 1, kind: 'message', targetType: 'conversation', targetValue: 'GROUPg' },
    ]);
  });

  it('alerts for the open conversation while the window is in the background, and marks a ringing invitation "calling"', () => {
    const current = withRows();
    current.neighbours.attention.canUseSystemAttention = true;
    expect(current.attention.buildReceivedAttention([chatMessage('m')]).items).toHaveLength(1);
    const [invitation] = current.attention.buildReceivedAttention([chatMessage('c', { conversationID: 'C2Ccarol', userID: 'carol', callingInfo: calling({}) })]).items;
    expect([invitation!.kind, invitation!.title, invitation!.body, invitation!.unread]).toEqual(['calling', 'carol', '邀请你语音通话', 1]);
    const [hangup] = current.attention.buildReceivedAttention([chatMessage('h', { conversationID: 'C2Ccarol', callingInfo: calling({ cmd: 'hangup' }) })]).items;
    expect(hangup!.kind).toBe('message');
  });

  it.each<[string, Partial<ChatMessage>, string, string]>([
    ['a friend by the remark', { conversationID: 'C2Cdan', userID: 'dan', from: 'dan', nick: 'Dan' }, '老丹', 'https://a/dan.png'],
    ['a stranger by the nickname the message carries', { conversationID: 'C2Ceve', userID: 'eve', from: 'eve', nick: 'Eve', avatar: 'https://a/eve.png' }, 'Eve', 'https://a/eve.png'],
    ['a group by its name in the group list', { conversationID: 'GROUPnew', groupID: 'new', from: 'dan' }, '新群', 'https://a/new.png'],
    ['a stranger without a nickname by the id, at last', { conversationID: 'C2Czed', userID: 'zed', from: 'zed', nick: '' }, 'zed', ''],
  ])('titles the entry of a conversation without a row yet by what the page knows: %s', (_case, fields, title, avatar) => {
    const current = withRows('');
    current.state.friendRows = [{ id: 'dan', userId: 'dan', remark: '老丹', nick: 'Dan', name: '老丹', statusText: '', signature: '', online: false, avatar: 'https://a/dan.png' }];
    current.state.groupRows = [{ id: 'GROUPnew', groupId: 'new', name: '新群', members: 3, avatar: 'https://a/new.png' }];
    const [entry] = current.attention.buildReceivedAttention([chatMessage('m', fields)]).items;
    expect([entry!.title, entry!.avatar]).toEqual([title, avatar]);
  });

  it('raises nothing at all just after a mute change', () => {
    const current = withRows('');
    current.neighbours.conversationMute.shouldSuppressTransientAttention.mockReturnValue(true);
    expect(current.attention.buildReceivedAttention([chatMessage('m'), chatMessage('g', { conversationID: 'GROUPg' })])).toEqual({ items: [], playTone: false });
  });

  it('notifies the attention centre in the background and plays the tone in front', () => {
    const current = withRows();
    current.state.activeTab = 'contacts';
    current.events.handleMessagesReceived([chatMessage('m')]);
    expect(current.neighbours.sound.play).toHaveBeenCalledTimes(1);
    expect(current.neighbours.attention.notify).not.toHaveBeenCalled();
    current.neighbours.attention.canUseSystemAttention = true;
    current.events.handleMessagesReceived([chatMessage('n')]);
    expect(current.neighbours.attention.notify).toHaveBeenCalledWith([expect.objectContaining({ conversationId: 'C2Cbob', unread: 3 })]);
  });
});

describe('attention of applications', () => {
  const friend: FriendApplication = { userID: 'dave', avatar: '', nick: '', wording: '', source: '', time: 1700.9, type: '', direction: 'received' };
  const group: GroupApplication = { groupID: 'g1', groupName: '', fromUser: 'erin', toUser: '', fromUserNickName: '', fromUserFaceUrl: 'https://a/e.png', requestMsg: '', type: '', handleStatus: 0, addTime: 5, rawApplication: {} };

  it('builds keyed entries that open the contacts panels', () => {
    const current = withRows();
    expect(current.attention.buildFriendApplicationAttention([friend])[0]).toMatchObject({ conversationId: 'friend-application::dave::1700', title: 'dave', body: '请求添加你为好友', kind: 'friend-application', targetType: 'contact-panel', targetValue: 'new-friends', unread: 1 });
    expect(current.attention.buildGroupApplicationAttention([group])[0]).toMatchObject({ conversationId: 'group-application::g1::erin::5', title: 'erin', body: '申请加入「g1」', avatar: 'https://a/e.png', targetValue: 'group-applications' });
  });

  it('alerts even inside the mute window', () => {
    const current = withRows();
    current.neighbours.conversationMute.shouldSuppressTransientAttention.mockReturnValue(true);
    current.neighbours.attention.canUseSystemAttention = true;
    current.attention.deliverAttention(current.attention.buildFriendApplicationAttention([friend]));
    expect(current.neighbours.attention.notify).toHaveBeenCalledTimes(1);
  });
});

describe('attention of a ringing call', () => {
  it('hands over the ringing call with its peer\'s row name, and null once it stops ringing', async () => {
    const current = withRows('');
    const sync = current.neighbours.attention.syncIncomingCallAttention;
    const stop = current.attention.watchIncomingCall();
    expect(sync).toHaveBeenLastCalledWith(null);
    Object.assign(current.neighbours.calls.session, { visible: true, phase: 'incoming', attentionId: 'call::7', callType: 'video', conversationType: 'c2c', peerUserId: 'bob' });
    await nextTick();
    expect(sync).toHaveBeenLastCalledWith({ attentionId: 'call::7', title: 'Bob', subtitle: '视频通话邀请', avatar: 'https://a/bob.png', callType: 'video', conversationType: 'c2c', peerUserId: 'bob' });
    Object.assign(current.neighbours.calls.session, { phase: 'connected' });
    await nextTick();
    expect(sync).toHaveBeenLastCalledWith(null);
    stop();
  });

  it.each([
    [{ conversationType: 'group', groupId: 'unlisted', callType: 'audio', attentionId: 'call::g' }, { title: '群通话', subtitle: '群语音通话邀请', groupId: 'unlisted', conversationType: 'group' }],
    [{ conversationType: 'c2c', peerUserId: 'stranger', attentionId: 'call::s' }, { title: 'stranger', subtitle: '语音通话邀请', avatar: '' }],
  ])('names the call %j', (fields, expected) => {
    const current = withRows('');
    Object.assign(current.neighbours.calls.session, { visible: true, phase: 'incoming', ...fields });
    expect(current.attention.buildIncomingCallAttention()).toMatchObject(expected);
  });

  it('gives nothing for a session without attention id', () => {
    const current = withRows('');
    Object.assign(current.neighbours.calls.session, { visible: true, phase: 'incoming', attentionId: '', peerUserId: 'bob' });
    expect(current.attention.buildIncomingCallAttention()).toBeNull();
  });
});
