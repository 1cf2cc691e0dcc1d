// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { directSendGate, groupSendGate } from './sendGate';

const NOW = 1_765_800_000_000;

describe('send gate', () => {
  it.each([
    ['a member of an all-muted group', { muteAllMembers: true, selfMuteTime: 0, role: 'Member' }, true, '当前群已开启全员禁言'],
    ['the owner of an all-muted group', { muteAllMembers: true, selfMuteTime: 0, role: 'Owner' }, false, ''],
    ['a muted admin of an all-muted group', { muteAllMembers: true, selfMuteTime: 600, role: 'Admin' }, true, '你已被禁言，暂时无法发言'],
    ['a member whose mute ended', { muteAllMembers: false, selfMuteTime: Math.floor(NOW / 1000) - 5, role: 'Member' }, false, ''],
  ])('%s', (_label, profile, disabled, reason) => {
    expect(groupSendGate(profile, NOW)).toMatchObject({ disabled, reason });
  });

  it('allows sending while no group profile is loaded', () => {
    expect(groupSendGate(null, NOW)).toEqual({ isAllMuted: false, isMeMuted: false, isAdminOrOwner: false, disabled: false, reason: '' });
  });

  it.each([
    [true, false, '你已将对方加入黑名单'],
    [false, false, '还不是好友，暂时无法发送消息'],
    [false, undefined, ''],
    [false, true, ''],
  ])('one-to-one: blocked %s, friend %s gives %j', (blocked, friend, reason) => {
    expect(directSendGate(blocked, friend).reason).toBe(reason);
  });
});
