import { describe, expect, it } from 'vitest';
import { seededCloud } from '../sdk/test-fixtures.js';
import { CloudError } from './errors.js';

function codeOf(run: () => unknown): number | null {
  try {
    run();
    return null;
  } catch (error) {
    return error instanceof CloudError ? error.code : -1;
  }
}

describe('cloud departments', () => {
  it('follows the friend-adding rule of the peer', () => {
    const cloud = seededCloud();
    expect(cloud.contacts.addFriend('alice', 'bob', { source: '', wording: 'hi', remark: '' }).code).toBe(30539);
    expect(cloud.contacts.applications('bob').friendApplicationList).toMatchObject([{ userID: 'alice', type: 'Pendency_Type_ComeIn' }]);
    cloud.contacts.accept('bob', 'alice', 'Al');
    expect(cloud.contacts.checkFriend('alice', ['bob'])[0]?.relation).toBe('CheckResult_Type_BothWay');
    cloud.updateProfile('carol', { allowType: 'AllowType_Type_DenyAny' });
    expect(codeOf(() => cloud.contacts.addFriend('alice', 'carol', { source: '', wording: '', remark: '' }))).toBe(30516);
  });

  it('joins by the group join option and keeps roles apart', () => {
    const cloud = seededCloud();
    cloud.ensureAccount({ userID: 'dave', nick: 'DAVE' });
    expect(cloud.groups.join('dave', 'team', 'hi')).toEqual({ status: 'WaitAdminApproval' });
    expect(codeOf(() => cloud.groups.join('carol', 'team', ''))).toBe(10013);
    expect(codeOf(() => cloud.groups.setMuteTime('bob', 'team', 'alice', 60))).toBe(10007);
    expect(codeOf(() => cloud.groups.quit('alice', 'team'))).toBe(10009);
    cloud.groups.updateProfile('alice', 'team', { joinOption: 'DisableApply' });
    expect(codeOf(() => cloud.groups.join('dave', 'team', ''))).toBe(10007);
  });

  it('answers searches, or refuses them by its search mode', () => {
    const cloud = seededCloud();
    expect(cloud.search.users('ali', { count: 20, cursor: '' }).searchResultList).toMatchObject([{ userID: 'alice' }]);
    cloud.search.mode = 'disabled';
    expect(codeOf(() => cloud.search.groups('alice', 'team', { count: 20, cursor: '' }))).toBe(60020);
    cloud.search.mode = 'over-limit';
    expect(codeOf(() => cloud.search.users('a', { count: 20, cursor: '' }))).toBe(60018);
  });
});
