import type { GroupProfile } from '../../chat-service';

export interface SendGate {
  isAllMuted: boolean;
  isMeMuted: boolean;
  isAdminOrOwner: boolean;
  disabled: boolean;
  reason: string;
}

export function isGroupAdminRole(role: string | undefined): boolean {
  const text = (role ?? '').trim().toUpperCase();
  if (text === '') return false;
  return text.includes('OWNER') || text.includes('ADMIN') || text === '200' || text === '300' || text === '400';
}

/** A mute end in milliseconds (above 10^12) or seconds (above 10^9) counts while in the future; any other positive value counts. */
export function isMuteActive(selfMuteTime: unknown, nowMs: number): boolean {
  const value = Number(selfMuteTime);
  if (!Number.isFinite(value) || value <= 0) return false;
  const endMs = muteEndMs(value);
  return endMs === null || endMs > nowMs;
}

/** When a mute given as a time ends, in milliseconds; null for a mute without a known end (or none). */
export function muteEndMs(selfMuteTime: unknown): number | null {
  const value = Number(selfMuteTime);
  if (!Number.isFinite(value) || value <= 0) return null;
  if (value > 1e12) return value;
  if (value > 1e9) return value * 1000;
  return null;
}

export function groupSendGate(profile: Pick<GroupProfile, 'muteAllMembers' | 'selfMuteTime' | 'role'> | null, nowMs: number): SendGate {
  if (!profile) return { isAllMuted: false, isMeMuted: false, isAdminOrOwner: false, disabled: false, reason: '' };
  const isAllMuted = profile.muteAllMembers === true;
  const isMeMuted = isMuteActive(profile.selfMuteTime, nowMs);
  const isAdminOrOwner = isGroupAdminRole(profile.role);
  const allMutedApplies = isAllMuted && !isAdminOrOwner;
  return {
    isAllMuted,
    isMeMuted,
    isAdminOrOwner,
    disabled: allMutedApplies || isMeMuted,
    reason: allMutedApplies ? '当前群已开启全员禁言' : isMeMuted ? '你已被禁言，暂时无法发言' : '',
  };
}

export function directSendGate(isBlocked: boolean | undefined, isFriend: boolean | undefined): { disabled: boolean; reason: string } {
  if (isBlocked) return { disabled: true, reason: '你已将对方加入黑名单' };
  if (isFriend === false) return { disabled: true, reason: '还不是好友，暂时无法发送消息' };
  return { disabled: false, reason: '' };
}
