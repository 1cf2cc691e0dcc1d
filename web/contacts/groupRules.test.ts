// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { GroupMember } from '../chat-service';
import { friendRemarksOf, groupMemberDisplayName, sortGroupMembers } from './groupRules';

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

});
