import { describe, expect, it } from 'vitest';
import { chatMessage } from '../test-support/homeKit';
import { applyModifications, mergeModifiedMessage } from './messageModifications';
import { buildRevokeNotice } from './revokeNotice';

const groupMessage = (id: string, fields = {}) => chatMessage(id, { conversationID: 'GROUPteam', kind: 'group', ...fields });

describe('changed messages over the cache', () => {
  it('matches by id, else by conversation, sequence and random number', () => {
    const cached = [chatMessage('a', { rawMessage: { sequence: 5, random: 9 } }), chatMessage('b', { rawMessage: { sequence: 6, random: 1 } })];
    const next = applyModifications(cached, [chatMessage('a', { text: 'edited a' }), chatMessage('other-id', { text: 'edited b', rawMessage: { sequence: 6, random: 1 } })]);
    expect(next?.map((message) => message.text)).toEqual(['edited a', 'edited b']);
  });

  it('an update of a message that is not loaded is not appended as the newest', () => {
    const cached = [chatMessage('new')];
    expect(applyModifications(cached, [chatMessage('older', { isPeerRead: true })])).toBeNull();
    expect(applyModifications([], [chatMessage('older', { text: 'edited' })])).toBeNull();
  });

  it('a recalled group message keeps its sender and reads the notice naming them', () => {
    const cached = groupMessage('g', { from: 'carol', flow: 'in', isSelf: false, nick: 'Carol' });
    const merged = mergeModifiedMessage(cached, groupMessage('g', { from: '', flow: 'out', isSelf: true, nick: '', isRevoked: true }));
    expect(merged).toMatchObject({ from: 'carol', flow: 'in', isSelf: false, nick: 'Carol', isRevoked: true, text: 'Carol撤回了一条消息', previewText: 'Carol撤回了一条消息' });
  });

  it('a read mark never goes back and ends the receipt request; empty names keep the cached ones', () => {
    const read = chatMessage('m', { isPeerRead: true, needReadReceipt: false, nick: 'Bob', rawMessage: { a: 1 } });
    const merged = mergeModifiedMessage(read, chatMessage('m', { isPeerRead: false, needReadReceipt: true, nick: '', rawMessage: { b: 2 } }));
    expect(merged).toMatchObject({ isPeerRead: true, needReadReceipt: false, nick: 'Bob', rawMessage: { a: 1, b: 2 } });
  });
});

describe('recall notices', () => {
  it.each([
    ['own one-to-one', chatMessage('x', { isSelf: true }), 'c2c', {}, '您撤回了一条消息'],
    ["peer's one-to-one, flagged by an administrator", chatMessage('x', { cloudCustomData: '{"revokeByAdmin":true}' }), 'c2c', { adminRevoked: true }, '对方撤回了一条消息'],
    ['group, administrator recall', groupMessage('x', { from: 'carol' }), 'group', { adminRevoked: true }, '管理员撤回了一条消息'],
    ['group, flag in the raw cloud data', groupMessage('x', { rawMessage: { cloudCustomData: '{"revokeByAdmin":"TRUE"}' } }), 'group', {}, '管理员撤回了一条消息'],
    ['group, unreadable cloud data', groupMessage('x', { from: 'carol', nick: '', cloudCustomData: '{oops' }), 'group', {}, 'carol撤回了一条消息'],
    ['group, friend remark first', groupMessage('x', { from: 'carol', nick: 'C', nameCard: 'Card', rawMessage: { friendRemark: 'Remark' } }), 'group', {}, 'Remark撤回了一条消息'],
    ['group, nobody known', groupMessage('x', { from: '', nick: '', nameCard: '' }), 'group', {}, '有人撤回了一条消息'],
    ['group, own', groupMessage('x', { isSelf: true }), 'group', {}, '您撤回了一条消息'],
  ] as const)('%s', (_name, message, kind, options, notice) => {
    expect(buildRevokeNotice(message, kind, options)).toBe(notice);
  });
});
