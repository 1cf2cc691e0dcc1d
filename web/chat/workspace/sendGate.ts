import { isGroupMuteActive, isPrivilegedRole, type GroupProfile } from '../../chat-service';

export interface SendGate {
  isAllMuted: boolean;
  isMeMuted: boolean;
  isAdminOrOwner: boolean;
  disabled: boolean;
  reason: string;
}

export function groupSendGate(profile: Pick<GroupProfile, 'muteAllMembers' | 'selfMuteTime' | 'role'> | null, nowMs: number): SendGate {
  if (!profile) return { isAllMuted: false, isMeMuted: false, isAdminOrOwner: false, disabled: false, reason: '' };
  const isAllMuted = profile.muteAllMembers === true;
  const isMeMuted = isGroupMuteActive(profile.selfMuteTime, nowMs);
  const isAdminOrOwner = isPrivilegedRole(profile.role);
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
