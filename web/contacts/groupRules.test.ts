import { describe, expect, it, vi } from 'vitest';
import type { GroupMember } from '../chat-service';
import { friendRemarksOf, groupMemberDisplayName, isGroupMuteActive, loadGroupRoster, resolveGroupRole, sortGroupMembers } from './groupRules';

function member(userID: string, fields: Partial<GroupMember> = {}): GroupMember {
  return { userID, nick: '', nameCard: '', avatar: '', role: 'Member', muteTime: 0, ...fields };
}

describe('group rules', () => {
  it.each([
    ['Owner', 'owner'],
    [' 400 ', 'owner'],
    ['GROUP_MEMBER_ROLE_ADMIN', 'admin'],
    ['200', 'admin'],
    ['Custom', 'member'],
    ['', 'member'],
  ])('role %j is %s', (role, resolved) => {
    expect(resolveGroupRole(role)).toBe(resolved);
  });

  const now = 1_700_000_000_000;
  it.each([
    [0, false],
    [Number.NaN, false],
    [now + 1000, true],
    [now - 1000, false],
    [now / 1000 + 60, true],
    [now / 1000 - 60, false],
    [600, true],
  ])('mute time %j is active: %s', (time, active) => {
    expect(isGroupMuteActive(time, now)).toBe(active);
  });

  it('names and sorts members: owner, administrators, then by remark, name card and nickname', () => {
    const remarks = friendRemarksOf([{ userId: 'z', remark: '阿周' }, { userId: 'y', remark: '' }]);
    const list = sortGroupMembers(
      [member('y', { nick: 'Yan' }), member('z', { nick: 'Zed' }), member('x', { role: 'Admin', nameCard: '管' }), member('o', { role: 'Owner' }), member('item10'), member('item9')],
      remarks,
    );
    expect(list.map((entry) => groupMemberDisplayName(entry, remarks))).toEqual(['o', '管', '阿周', 'item9', 'item10', 'Yan']);
  });

  it('reads at most 30 pages and completes missing profiles in one lookup', async () => {
    let page = 0;
    const im = {
      getGroupMemberList: vi.fn(async () => ({ list: [member(`u${page}`), member(`n${page++}`, { nick: 'has', avatar: 'https://a/x.png' })], nextSeq: String(page), finished: false })),
      getUserProfiles: vi.fn(async (ids: unknown[]) => ids.map((id) => ({ userID: String(id), nick: `nick-${id}`, avatar: '', signature: '', gender: '', location: '' }))),
    };
    const roster = await loadGroupRoster(im, 'g');
    expect(im.getGroupMemberList).toHaveBeenCalledTimes(30);
    expect(im.getGroupMemberList).toHaveBeenLastCalledWith('g', 100, '29');
    expect(roster).toHaveLength(60);
    expect(im.getUserProfiles).toHaveBeenCalledTimes(1);
    expect(roster[0]!.nick).toBe('nick-u0');
  });
});
