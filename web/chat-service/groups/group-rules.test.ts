// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import type { GroupMember, GroupMemberPage } from './group-records';
import { groupIdOfConversation, isGroupMuteActive, isPrivilegedRole, loadGroupRoster, resolveGroupRole } from './group-rules';

function member(userID: string, fields: Partial<GroupMember> = {}): GroupMember {
  return { userID, nick: '', nameCard: '', avatar: '', role: 'Member', muteTime: 0, ...fields };
}

function profilesOf(ids: unknown[]) {
  return ids.map((id) => ({ userID: String(id), nick: `nick-${id}`, avatar: '', signature: '', gender: '', location: '' }));
}

describe('group rules', () => {
  it.each([
    [{ id: ' GROUP@TGS#1 ', kind: 'group' }, '@TGS#1'],
    [{ id: 'group abc', kind: 'group' }, 'abc'],
    [{ id: '@TGS#2', kind: 'group' }, '@TGS#2'],
    [{ id: 'C2Cbob', kind: 'c2c' }, ''],
    [null, ''],
  ])('the group id of conversation %j is %j', (conversation, groupId) => {
    expect(groupIdOfConversation(conversation)).toBe(groupId);
  });

  it.each([
    ['Owner', 'owner'],
    [' 400 ', 'owner'],
    ['300', 'owner'],
    ['GROUP_MEMBER_ROLE_ADMIN', 'admin'],
    [' admin ', 'admin'],
    ['200', 'admin'],
    [200, 'admin'],
    ['Custom', 'member'],
    ['Member', 'member'],
    ['', 'member'],
    [undefined, 'member'],
  ])('role %j is %s', (role, resolved) => {
    expect(resolveGroupRole(role)).toBe(resolved);
    expect(isPrivilegedRole(role)).toBe(resolved !== 'member');
  });

  const now = 1_700_000_000_000;
  it.each([
    [0, false],
    [Number.NaN, false],
    ['soon', false],
    [now + 1000, true],
    [now - 1000, false],
    [now / 1000 + 60, true],
    [now / 1000 - 60, false],
    [600, true],
  ])('mute time %j is active: %s', (time, active) => {
    expect(isGroupMuteActive(time, now)).toBe(active);
  });

  it('reads at most 30 pages and completes missing profiles in one lookup', async () => {
    let page = 0;
    const im = {
      getGroupMemberList: vi.fn(async () => ({ list: [member(`u${page}`), member(`n${page++}`, { nick: 'has', avatar: 'https://a/x.png' })], nextSeq: String(page), finished: false })),
      getUserProfiles: vi.fn(async (ids: unknown[]) => profilesOf(ids)),
    };
    const roster = await loadGroupRoster(im, 'g');
    expect(im.getGroupMemberList).toHaveBeenCalledTimes(30);
    expect(im.getGroupMemberList).toHaveBeenLastCalledWith('g', 100, '29');
    expect(roster).toHaveLength(60);
    expect(im.getUserProfiles).toHaveBeenCalledTimes(1);
    expect(roster[0]!.nick).toBe('nick-u0');
  });

  it.each([
    ['says it is finished', { nextSeq: '100', finished: true }],
    ['has no next position', { nextSeq: '0', finished: false }],
    ['has an empty next position', { nextSeq: '', finished: false }],
  ])('stops at a page that %s', async (_label, position) => {
    const im = {
      getGroupMemberList: vi.fn(async (): Promise<GroupMemberPage> => ({ list: [member('a', { nick: ' ', avatar: 'https://a/a.png' })], ...position })),
      getUserProfiles: vi.fn(async (ids: unknown[]) => profilesOf(ids)),
    };
    const roster = await loadGroupRoster(im, 'g');
    expect(im.getGroupMemberList).toHaveBeenCalledTimes(1);
    expect(roster.map((entry) => [entry.userID, entry.nick, entry.avatar])).toEqual([['a', 'nick-a', 'https://a/a.png']]);
  });
});
