import { describe, expect, it } from 'vitest';
import { chatMessage } from '../../test-support/homeKit';
import { applyModifications, mergeModifiedMessage, type RevokeNoticeOf } from './messageModifications';
import { resolveChatMessageRevokeNotice } from '../../chat-service/messages/revoke-notice';

const groupMessage = (id: string, fields = {}) => chatMessage(id, { conversationID: 'GROUPteam', kind: 'group', ...fields });
const noticeOf: RevokeNoticeOf = (message, kind) => resolveChatMessageRevokeNotice(message, kind, { loginUserId: 'alice' });

describe('changed messages over the cache', () => {
  it('matches by id, else by conversation, sequence and random number', () => {
    const cached = [chatMessage('a', { rawMessage: { sequence: 5, random: 9 } }), chatMessage('b', { rawMessage: { sequence: 6, random: 1 } })];
    const next = applyModifications(cached, [chatMessage('a', { text: 'edited a' }), chatMessage('other-id', { text: 'edited b', rawMessage: { sequence: 6, random: 1 } })], noticeOf);
    expect(next?.map((message) => message.text)).toEqual(['edited a', 'edited b']);
  });

  it('an update of a message that is not loaded is not appended as the newest', () => {
    const cached = [chatMessage('new')];
    expect(applyModifications(cached, [chatMessage('older', { isPeerRead: true })], noticeOf)).toBeNull();
    expect(applyModifications([], [chatMessage('older', { text: 'edited' })], noticeOf)).toBeNull();
  });

  it('a recalled group message keeps its sender and reads the notice naming them', () => {
    const cached = groupMessage('g', { from: 'carol', flow: 'in', isSelf: false, nick: 'Carol' });
    const merged = mergeModifiedMessage(cached, groupMessage('g', { from: '', flow: 'out', isSelf: true, nick: '', isRevoked: true }), noticeOf);
    expect(merged).toMatchObject({ from: 'carol', flow: 'in', isSelf: false, nick: 'Carol', isRevoked: true, text: 'Carol撤回了一条消息', previewText: 'Carol撤回了一条消息' });
  });

  it('a read mark never goes back and ends the receipt request; empty names keep the cached ones', () => {
    const read = chatMessage('m', { isPeerRead: true, needReadReceipt: false, nick: 'Bob', rawMessage: { a: 1 } });
    const merged = mergeModifiedMessage(read, chatMessage('m', { isPeerRead: false, needReadReceipt: true, nick: '', rawMessage: { b: 2 } }), noticeOf);
    expect(merged).toMatchObject({ isPeerRead: true, needReadReceipt: false, nick: 'Bob', rawMessage: { a: 1, b: 2 } });
  });
});
