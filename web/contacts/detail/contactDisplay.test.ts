// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { GroupApplication } from '../../chat-service';
import { formatContactTime, groupApplicationKind, groupApplicationView, historyView, receivedSourceLine } from './contactDisplay';

describe('formatContactTime', () => {
  const instant = new Date(2025, 2, 4, 9, 5);
  const seconds = Math.floor(instant.getTime() / 1000);

  it.each([
    ['seconds', seconds],
    ['milliseconds', instant.getTime()],
    ['a numeric text', ` ${seconds} `],
    ['a date text', instant.toISOString()],
  ])('reads %s as the same local time', (_kind, value) => {
    expect(formatContactTime(value)).toBe('2025-03-04 09:05');
  });

  it.each([0, -5, '', 'not a date', null, undefined, Number.NaN])('gives nothing for %j', (value) => {
    expect(formatContactTime(value)).toBe('');
  });
});

describe('contact lines', () => {
  it.each([
    ['phone', '对方通过手机号搜索添加'],
    ['email', '对方通过邮箱搜索添加'],
    ['username', '对方通过账号搜索添加'],
    ['qr', ''],
    [undefined, ''],
  ])('source %j reads %j', (searchBy, line) => {
    expect(receivedSourceLine(searchBy)).toBe(line);
  });

  it.each([
    [{ status: '2', rejectMessage: '不认识', wording: '你好' }, '已拒绝', '不认识'],
    [{ status: '1', rejectMessage: '不认识', wording: '你好' }, '已通过', '你好'],
    [{ status: '3', wording: '' }, '已拒绝', '暂无附言'],
  ])('history %j shows %j and %j', (fields, statusText, text) => {
    const view = historyView({ id: '1', fromUserId: '10002', ...fields });
    expect([view.statusText, view.text, view.name]).toEqual([statusText, text, '10002']);
  });

  it.each([
    ['INVITE|NEED_ADMIN_APPROVE', '邀请入群'],
    ['2', '邀请入群'],
    ['3', '邀请入群（需审批）'],
    ['need_admin_approve', '邀请入群（需审批）'],
    ['1', '申请入群'],
  ])('group application type %j is %j', (type, label) => {
    expect(groupApplicationKind(type)).toBe(label);
  });

  it('names a group without a name from the group rows, else by its id', () => {
    const application = { groupID: 'g1', groupName: '', fromUser: '10003', fromUserNickName: '', requestMsg: '', type: '1' } as GroupApplication;
    expect(groupApplicationView(application, [{ groupId: 'g1', name: '读书会' }])).toEqual({
      heading: '申请加入：读书会',
      applicant: '10003',
      text: '暂无申请说明',
      kindLabel: '申请入群',
    });
    expect(groupApplicationView(application, []).heading).toBe('申请加入：g1');
  });
});
