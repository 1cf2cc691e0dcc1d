import { describe, expect, it } from 'vitest';
import { chatMessage } from '../../test-support/homeKit';
import { resolveChatMessageRevokeNotice } from './revoke-notice';

const groupMessage = (id: string, fields = {}) => chatMessage(id, { conversationID: 'GROUPteam', groupID: 'team', kind: 'group', ...fields });
const reader = { loginUserId: '', groupOwnerOf: (groupID: string) => (groupID === 'team' ? 'alice' : '') };
const marker = '{"isRevoke":true,"revokeByAdmin":true}';

describe('recall notices of rows', () => {
  it.each([
    ['own one-to-one', chatMessage('x', { isSelf: true }), 'c2c', '您撤回了一条消息'],
    ["peer's one-to-one with the marker", chatMessage('x', { cloudCustomData: marker }), 'c2c', '对方撤回了一条消息'],
    ['group, recalled by the owner', groupMessage('x', { from: 'carol', rawMessage: { isRevoked: true, revoker: 'alice' } }), 'group', '管理员撤回了一条消息'],
    ['group, marker in the raw cloud data only', groupMessage('x', { from: 'carol', rawMessage: { cloudCustomData: '{"revokeByAdmin":"TRUE"}' } }), 'group', '此消息已被撤回'],
    ['group, marker and a recall by the sender', groupMessage('x', { from: 'carol', nick: 'C', cloudCustomData: marker, rawMessage: { isRevoked: true, revoker: 'carol' } }), 'group', 'C撤回了一条消息'],
    ['group, unreadable cloud data', groupMessage('x', { from: 'carol', nick: '', cloudCustomData: '{oops' }), 'group', 'carol撤回了一条消息'],
    ['group, friend remark first', groupMessage('x', { from: 'carol', nick: 'C', nameCard: 'Card', rawMessage: { friendRemark: 'Remark' } }), 'group', 'Remark撤回了一条消息'],
    ['group, nobody known', groupMessage('x', { from: '', nick: '', nameCard: '' }), 'group', '有人撤回了一条消息'],
    ['group, own', groupMessage('x', { isSelf: true }), 'group', '您撤回了一条消息'],
  ] as const)('%s', (_name, message, kind, notice) => {
    expect(resolveChatMessageRevokeNotice(message, kind, reader)).toBe(notice);
  });
});
