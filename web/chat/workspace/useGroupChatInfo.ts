import { computed, onBeforeUnmount, onMounted, ref, shallowRef, watch } from 'vue';
import { groupIdOfConversation, type ChatMessage, type GroupEntry, type GroupProfile } from '../../chat-service';
import { afterNextPaintTogether } from '../../shell/widgets/afterNextPaint';
import { isSystemMessage } from '../messages/messageKind';

export interface GroupInfoService {
  getGroupProfile(groupID: string): Promise<GroupProfile | null>;
  addOnGroupListUpdatedListener(listener: (groups: GroupEntry[]) => void): void;
  removeOnGroupListUpdatedListener(listener: (groups: GroupEntry[]) => void): void;
  addOnGroupTipChangedListener(listener: (groupID: string, operationType: number) => void): void;
  removeOnGroupTipChangedListener(listener: (groupID: string, operationType: number) => void): void;
}

export interface GroupChatSource {
  conversation: () => { id: string; kind: string } | null;
  messages: () => readonly ChatMessage[];
}

/**
 * The open group's profile, which decides who may speak; only the latest request may set it. A
 * group just opened is read once its first frame has painted (`afterPaint`), which shows no
 * profile yet: the answer would only hold that frame back.
 */
export function useGroupChatInfo(source: GroupChatSource, service: GroupInfoService, afterPaint: () => Promise<void> = afterNextPaintTogether) {
  const groupProfile = shallowRef<GroupProfile | null>(null);
  const loadedFor = ref('');
  const activeGroupId = computed(() => groupIdOfConversation(source.conversation()));
  let requestCounter = 0;

  async function loadGroupProfile(force = false, opened = false): Promise<void> {
    const active = activeGroupId.value;
    if (active === '') {
      groupProfile.value = null;
      loadedFor.value = '';
      return;
    }
    if (!force && groupProfile.value && loadedFor.value === active) return;
    requestCounter += 1;
    const request = requestCounter;
    if (opened) await afterPaint();
    if (request !== requestCounter) return;
    const profile = await service.getGroupProfile(active).catch(() => null);
    if (request !== requestCounter) return;
    groupProfile.value = profile;
    loadedFor.value = active;
  }

  // Another conversation never shows the previous group's notice, mute or rights while its own profile loads.
  watch(
    () => source.conversation()?.id ?? '',
    () => {
      requestCounter += 1;
      groupProfile.value = null;
      loadedFor.value = '';
      if (source.conversation()?.kind === 'group') void loadGroupProfile(true, true);
    },
    { immediate: true },
  );

  watch(
    () => {
      const list = source.messages();
      return list[list.length - 1]?.messageID ?? '';
    },
    () => {
      const list = source.messages();
      const last = list[list.length - 1];
      if (last && source.conversation()?.kind === 'group' && isSystemMessage(last)) void loadGroupProfile(true);
    },
  );

  function onGroupList(groups: GroupEntry[]): void {
    const active = activeGroupId.value;
    if (active !== '' && (groups.length === 0 || groups.some((group) => group.groupID === active))) void loadGroupProfile(true);
  }

  function onGroupTip(groupID: string): void {
    const active = activeGroupId.value;
    if (active !== '' && groupID === active) void loadGroupProfile(true);
  }

  onMounted(() => {
    service.addOnGroupListUpdatedListener(onGroupList);
    service.addOnGroupTipChangedListener(onGroupTip);
  });
  onBeforeUnmount(() => {
    service.removeOnGroupListUpdatedListener(onGroupList);
    service.removeOnGroupTipChangedListener(onGroupTip);
  });

  return { groupProfile, activeGroupId, loadGroupProfile };
}
