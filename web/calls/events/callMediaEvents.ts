import type { CallContext } from '../service/callContext';
import type { EventScope } from './callEventScope';
import { upsertParticipant } from './participantLists';
import { asRecord, firstText, voiceVolumesOf } from '../service/callPayloads';
import type { CallParticipant } from '../service/callSession';

export interface CallMediaEventsInputs extends Pick<EventScope, 'isGroup' | 'syncPrimaryParticipantState' | 'groupVideoSync' | 'startRemoteView' | 'stopRemoteView'> {
  ctx: CallContext;
}

/** A member's camera and microphone turning on and off, and who is speaking. */
export function createCallMediaEvents({ ctx, isGroup, syncPrimaryParticipantState, groupVideoSync, startRemoteView, stopRemoteView }: CallMediaEventsInputs) {
  function onVideoAvailable(raw: unknown): void {
    const payload = asRecord(raw);
    const userId = firstText(payload, ['userID', 'userId']);
    if (userId === '' || !ctx.session.visible) return;
    const available = payload['isVideoAvailable'] === true;
    const list = upsertParticipant(ctx.session.participants, userId, { accepted: true, videoEnabled: available, ...(available ? { joined: true } : {}) });
    if (isGroup()) {
      syncPrimaryParticipantState(list);
      groupVideoSync();
      return;
    }
    ctx.patch({ participants: list, remoteUserId: userId, remoteVideoEnabled: available });
    if (available) void startRemoteView(userId).catch(() => undefined);
    else void stopRemoteView(userId);
  }

  function onAudioAvailable(raw: unknown): void {
    const payload = asRecord(raw);
    const userId = firstText(payload, ['userID', 'userId']);
    if (userId === '' || !ctx.session.visible) return;
    const available = payload['isAudioAvailable'] === true;
    const list = upsertParticipant(ctx.session.participants, userId, { accepted: true, audioEnabled: available });
    if (isGroup()) syncPrimaryParticipantState(list);
    else ctx.patch({ participants: list, remoteUserId: userId, remoteAudioEnabled: available });
  }

  function onVoiceVolume(raw: unknown): void {
    const reported = voiceVolumesOf(raw);
    if (!reported) return;
    const isSpeaking = (volume: number) => Number.isFinite(volume) && volume > 0;
    // A list tells of everyone; a single user's figure changes that user's flag only.
    const speakingOf = (participant: CallParticipant): boolean => {
      const volume = reported.volumes.get(participant.userId);
      if (volume === undefined) return reported.complete ? false : participant.speaking;
      return isSpeaking(volume);
    };
    if (ctx.session.participants.every((participant) => participant.speaking === speakingOf(participant))) return;
    ctx.patch({ participants: ctx.session.participants.map((participant) => ({ ...participant, speaking: speakingOf(participant) })) });
  }

  return { onVideoAvailable, onAudioAvailable, onVoiceVolume };
}
