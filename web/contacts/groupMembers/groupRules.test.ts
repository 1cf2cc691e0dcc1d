// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { GroupMember } from '../../chat-service';
import { friendRemarksOf, groupMemberDisplayName, groupMemberSorter, sortGroupMembers } from './groupRules';

function member(userID: string, fields: Partial<GroupMember> = {}): GroupMember {
  return { userID, nick: '', nameCard: '', avatar: '', role: 'Member', muteTime: 0, ...fields };
}

describe('group rules', () => {
  it('names and sorts members: owner, administrators, then by remark, name card and nickname', () => {
    const remarks = friendRemarksOf([{ userId: 'z', remark: '阿周' }, { userId: 'y', remark: '' }]);
    const list = sortGroupMembers(
      [member('y', { nick: 'Yan' }), member('z', { nick: 'Zed' }), member('x', { role: 'Admin', nameCard: '管' }), member('o', { role: 'Owner' }), member('item10'), member('item9')],
      remarks,
    );
    expect(list.map((entry) => groupMemberDisplayName(entry, remarks))).toEqual(['o', '管', '阿周', 'item9', 'item10', 'Yan']);
  });


  const roster = [
    member('o', { role: 'Owner', nick: '群主' }),
    member('a2', { role: 'Admin', nick: '管理 2' }),
    member('m10', { nick: '成员 10' }),
    member('m9', { nick: '成员 9' }),
    member('twin-b', { nick: '同名' }),
    member('twin-a', { nick: '同名' }),
    member('a1', { role: 'Admin', nameCard: '管理 1' }),
    member('m1', { nick: '成员 1' }),
    member('z', { nick: 'Zed' }),
    member('m100', { nick: '成员 100' }),
  ];
  const remarks = friendRemarksOf([{ userId: 'z', remark: '阿周' }]);
  const otherRemarks = friendRemarksOf([{ userId: 'm9', remark: '九' }]);

  it.each([
    ['pages that only add members', [roster.slice(0, 3), roster.slice(0, 6), roster]],
    ['a page that adds nobody, then the rest', [roster.slice(0, 4), roster.slice(0, 4), roster]],
    ['a page that replaces a member it already had', [roster.slice(0, 5), [...roster.slice(0, 2), member('m10', { nick: '成员 0' }), ...roster.slice(3)]]],
    ['a list that starts again', [roster.slice(0, 6), roster.slice(6)]],
    ['a member sent twice, told apart only by order', [roster.slice(0, 4), [...roster.slice(0, 4), member('m10', { nick: '成员 10', avatar: 'again.png' }), ...roster.slice(4)]]],
  ])('sorts each version of a list as a whole sort would: %s', (_case, versions) => {
    const sort = groupMemberSorter();
    for (const version of versions) expect(sort(version, remarks)).toEqual(sortGroupMembers(version, remarks));
  });

  it('sorts anew when the remarks change, though the members only grew', () => {
    const sort = groupMemberSorter();
    sort(roster.slice(0, 5), remarks);
    expect(sort(roster, otherRemarks)).toEqual(sortGroupMembers(roster, otherRemarks));
  });
});
