import { computed, ref, watch } from 'vue';
import type { GroupMember, UserProfile } from '../../chat-service';
import type { GroupCallMemberView } from '../../calls/service/callSession';
import type { HomeCallSession } from '../state/homeNeighbours';
import { uniqueIds, type HomeState } from '../state/homeState';

type ParticipantLook = { displayName: string; avatar: string };

export interface CallParticipantInputs {
  state: Pick<HomeState, 'profileName' | 'profileAvatar' | 'conversationRows' | 'friendRows'>;
  session(): HomeCallSession;
  selfId(): string;
  getGroupMemberProfile(groupId: string, userId: string): Promise<GroupMember | null>;
  getUserProfiles(userIds: string[]): Promise<UserProfile[]>;
}

/** Names and avatars of the call's participants, fetched for the others and completed from the lists at hand. */
export function useCallParticipants({ state, session, selfId, getGroupMemberProfile, getUserProfiles }: CallParticipantInputs) {
  const participantProfiles = ref(new Map<string, ParticipantLook>());
  let profileSequence = 0;

  async function loadCallParticipantProfiles(): Promise<void> {
    const sequence = ++profileSequence;
    const current = session();
    const me = selfId();
    const others = uniqueIds(current.participants.map((participant) => participant.userId)).filter((id) => id !== me);
    if (others.length === 0) {
      participantProfiles.value = new Map();
      return;
    }
    const found = new Map<string, ParticipantLook>();
    let rest = others;
    if (current.conversationType === 'group' && current.groupId !== '') {
      const members = await Promise.all(others.map((id) => getGroupMemberProfile(current.groupId, id).catch(() => null)));
      members.forEach((member, index) => {
        const name = member?.nameCard || member?.nick || '';
        if (member && (name || member.avatar)) found.set(others[index] as string, { displayName: name, avatar: member.avatar });
      });
      rest = others.filter((id) => !found.has(id));
    }
    if (rest.length > 0) {
      const profiles = await getUserProfiles(rest).catch(() => [] as UserProfile[]);
      for (const profile of profiles) if (!found.has(profile.userID)) found.set(profile.userID, { displayName: profile.nick, avatar: profile.avatar });
    }
    if (sequence === profileSequence) participantProfiles.value = found;
  }

  watch(
    () => [session().visible, session().conversationType, session().groupId, session().participants.map((participant) => participant.userId).join(',')],
    () => void loadCallParticipantProfiles().catch(() => undefined),
    { immediate: true },
  );

  function nameOf(userId: string): ParticipantLook {
    const fetched = participantProfiles.value.get(userId);
    const row = state.conversationRows.find((item) => item.kind === 'c2c' && item.userId === userId);
    const friend = state.friendRows.find((item) => item.userId === userId);
    return {
      displayName: fetched?.displayName || row?.title || friend?.remark || friend?.name || userId,
      avatar: fetched?.avatar || row?.avatar || friend?.avatar || '',
    };
  }

  const overlayParticipants = computed<GroupCallMemberView[]>(() => {
    const current = session();
    const me = selfId();
    const list: GroupCallMemberView[] = [];
    if (me !== '') {
      const own = current.participants.find((participant) => participant.userId === me);
      const connected = current.phase === 'connected';
      list.push({
        userId: me,
        accepted: connected,
        joined: connected,
        audioEnabled: current.localMicEnabled,
        videoEnabled: current.localCameraEnabled,
        speaking: own?.speaking ?? false,
        displayName: state.profileName || '我',
        avatar: state.profileAvatar,
        isSelf: true,
      });
    }
    for (const participant of current.participants) {
      if (participant.userId === '' || participant.userId === me) continue;
      list.push({ ...participant, ...nameOf(participant.userId), isSelf: false });
    }
    return list;
  });

  return { overlayParticipants };
}
