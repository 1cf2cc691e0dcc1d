// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { groupPermissions, menuSections, type HeaderConversation } from './sessionHeaderRules';

const c2c: HeaderConversation = { id: 'C2Cbob', kind: 'c2c', title: 'Bob', avatar: '', online: true, pinned: false, muted: false };
const group: HeaderConversation = { ...c2c, id: 'group@TGS#1', kind: 'group' };

const profile = (role: string, groupType: string, inviteOption = '') => ({ role, groupType, inviteOption });

describe('session header rules', () => {
  it.each([
    ['owner of a public group', profile('Owner', 'Public'), { quit: false, dismiss: true, transferOwner: true, removeMembers: true, invite: true }],
    ['owner of a private group', profile('300', 'Private'), { quit: true, dismiss: false, removeMembers: true }],
    ['owner of a work group', profile('OWNER', 'Work'), { quit: true, dismiss: false }],
    ['member of a work group', profile('Member', 'Work'), { quit: true, transferOwner: false, removeMembers: false, invite: true }],
    ['member where invites are off', profile('Member', 'Public', 'DisableInvite'), { invite: false }],
    ['admin where invites are off', profile('200', 'Public', 'DisableInvite'), { invite: true, removeMembers: true, editNameCard: true }],
    ['owner of an audio-video room', profile('Owner', 'AVChatRoom'), { invite: false, removeMembers: false }],
  ])('%s', (_label, loaded, expected) => {
    expect(groupPermissions(loaded)).toMatchObject(expected);
  });

  it('grants nothing before the profile is loaded', () => {
    expect(Object.values(groupPermissions(null)).some(Boolean)).toBe(false);
  });

  it('offers the official account only pin, mute, clear and delete', () => {
    const items = menuSections({ conversation: c2c, official: true, isFriend: true, isBlocked: false, permissions: groupPermissions(null) }).flatMap((s) => s.items.map((i) => i.action));
    expect(items).toEqual(['pin', 'mute', 'clear', 'delete']);
  });

  it('offers a blocked non-friend share-card and unblock, and no block or delete-friend', () => {
    const items = menuSections({ conversation: { ...c2c, pinned: true }, official: false, isFriend: false, isBlocked: true, permissions: groupPermissions(null) }).flatMap((s) =>
      s.items.map((i) => i.action),
    );
    expect(items).toEqual(['share-card', 'unblock', 'unpin', 'mute', 'clear', 'delete']);
  });

  it('lists a group owner\'s sections with the danger actions last', () => {
    const sections = menuSections({ conversation: { ...group, muted: true }, official: false, isFriend: false, isBlocked: false, permissions: groupPermissions(profile('Owner', 'Public')) });
    expect(sections.map((s) => [s.title, s.items.map((i) => i.action)])).toEqual([
      ['会话', ['pin', 'unmute']],
      ['群主操作', ['transfer-owner']],
      ['危险操作', ['clear', 'dismiss-group', 'delete']],
    ]);
  });
});
