import { hasAnyFlag, newParticipant, type CallParticipant, type ParticipantFlags } from '../service/callSession';

export function upsertParticipant(list: readonly CallParticipant[], userId: string, flags: ParticipantFlags): CallParticipant[] {
  if (userId === '') return [...list];
  const index = list.findIndex((participant) => participant.userId === userId);
  if (index < 0) return [...list, newParticipant(userId, flags)];
  const next = [...list];
  const current = next[index] as CallParticipant;
  next[index] = { ...current, ...Object.fromEntries(Object.entries(flags).filter(([, value]) => value !== undefined)) };
  return next;
}

export function pickPrimaryParticipant(list: readonly CallParticipant[], preferredId: string): CallParticipant | null {
  const preferred = list.find((participant) => participant.userId === preferredId && preferredId !== '');
  const withVideo = list.filter((participant) => participant.joined && participant.videoEnabled);
  if (withVideo.length > 0) return preferred && preferred.joined && preferred.videoEnabled ? preferred : (withVideo[0] as CallParticipant);
  if (preferred && hasAnyFlag(preferred)) return preferred;
  return (
    list.find((participant) => participant.joined && participant.audioEnabled) ??
    list.find((participant) => participant.joined) ??
    list.find((participant) => participant.accepted) ??
    list[0] ??
    null
  );
}

export function countPendingGroupInvitees(list: readonly CallParticipant[]): number {
  return list.filter((participant) => !hasAnyFlag(participant)).length;
}
