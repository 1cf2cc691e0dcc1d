import { computed, onBeforeUnmount, onMounted, ref, shallowRef, watch, type Ref } from 'vue';
import type { GroupEntry, GroupProfile, ImService } from '../../chat-service';
import type { GroupRegistryRecord } from '../../contacts/services/groupRegistryApi';
import { afterNextPaintTogether } from '../../shell/widgets/afterNextPaint';
import { toast } from '../../shell/widgets/toast';
import { groupPermissions, groupRoleFlags } from './sessionHeaderRules';

export type GroupCardService = Pick<
  ImService,
  'getGroupProfile' | 'addOnGroupListUpdatedListener' | 'removeOnGroupListUpdatedListener' | 'addOnGroupTipChangedListener' | 'removeOnGroupTipChangedListener'
>;

export interface GroupNumberRegistry {
  resolveByImGroupId(imGroupId: unknown): Promise<Pick<GroupRegistryRecord, 'groupNo'> | null>;
}

export interface GroupCardSource {
  /** The open group's id; empty outside a group. */
  groupId: Readonly<Ref<string>>;
  /** The open conversation's title and avatar, shown until the group's own are known. */
  title: () => string;
  avatar: () => string;
}

export type GroupCard = ReturnType<typeof useGroupCard>;

/**
 * The header's card of the open group: its profile and number, what they allow, and their reloads.
 * Both are asked for once the open has painted (`afterPaint`): the frame that opens the group
 * shows neither, and their round trips, the answers' rendering and the log line of a failed one
 * would only hold that frame back.
 */
export function useGroupCard(source: GroupCardSource, service: GroupCardService, registry: GroupNumberRegistry, afterPaint: () => Promise<void> = afterNextPaintTogether) {
  const { groupId } = source;
  const profile = shallowRef<GroupProfile | null>(null);
  const groupNo = ref('');
  /** The number could not be read: told as such, with a retry, never as a group without one. */
  const groupNoFailed = ref(false);
  const loading = ref(false);
  const shownName = ref('');
  const shownNameCard = ref('');

  // The rights follow the group's profile alone, never its number; a reload keeps them until its
  // answer (a switch of group drops the profile at once), so an open menu's entries stay put.
  const profileLoaded = computed(() => profile.value !== null);
  const permissions = computed(() => groupPermissions(profileLoaded.value ? profile.value : null));
  const canManage = computed(() => profileLoaded.value && groupRoleFlags(profile.value?.role).canManage);
  const name = computed(() => (shownName.value || source.title() || groupId.value).trim() || '群聊');
  const avatar = computed(() => profile.value?.avatar || source.avatar() || '');
  const groupNoLine = computed(() => {
    if (loading.value) return '群号同步中...';
    if (groupNo.value) return `群号：${groupNo.value}`;
    return groupNoFailed.value ? '群号加载失败' : '群号：-';
  });

  let request = 0;
  let loadingFor = '';

  /** Once at a time per group; a load for the next group takes over from one still running. */
  async function load(): Promise<void> {
    const id = groupId.value;
    if (id === '' || (loading.value && loadingFor === id)) return;
    request += 1;
    const mine = request;
    loadingFor = id;
    const current = () => mine === request && groupId.value === id;
    loading.value = true;
    const painted = afterPaint();
    const profileRead = painted
      .then(() => (current() ? service.getGroupProfile(id) : null))
      .then((loaded) => {
        if (!current()) return;
        profile.value = loaded;
        shownName.value = loaded?.name ?? '';
        shownNameCard.value = loaded?.selfNameCard ?? '';
      })
      .catch((error: unknown) => console.warn('[ChatSessionHeader] load group profile failed', id, error));
    const numberRead = painted
      .then(() => (current() ? registry.resolveByImGroupId(id) : undefined))
      .then((record) => {
        if (!current()) return;
        groupNo.value = (record?.groupNo ?? '').trim();
        groupNoFailed.value = false;
      })
      .catch((error: unknown) => {
        if (current()) groupNoFailed.value = true;
        console.warn('[ChatSessionHeader] load group number failed', id, error);
      });
    await Promise.all([profileRead, numberRead]);
    if (mine === request) loading.value = false;
  }

  function reset(): void {
    profile.value = null;
    groupNo.value = '';
    groupNoFailed.value = false;
    shownName.value = '';
    shownNameCard.value = '';
  }

  async function copyGroupNo(): Promise<void> {
    try {
      await navigator.clipboard.writeText(groupNo.value);
      toast.success('已复制');
    } catch (error) {
      console.warn('[ChatSessionHeader] copy group no failed', error);
      toast.error('复制失败');
    }
  }

  watch(
    groupId,
    () => {
      reset();
      if (groupId.value !== '') void load();
      else {
        request += 1;
        loading.value = false;
      }
    },
    { immediate: true },
  );

  function onGroupList(list: GroupEntry[]): void {
    if (groupId.value !== '' && (list.length === 0 || list.some((entry) => entry.groupID === groupId.value))) void load();
  }

  function onGroupTip(changedId: string): void {
    if (groupId.value !== '' && changedId === groupId.value) void load();
  }

  onMounted(() => {
    service.addOnGroupListUpdatedListener(onGroupList);
    service.addOnGroupTipChangedListener(onGroupTip);
  });
  onBeforeUnmount(() => {
    service.removeOnGroupListUpdatedListener(onGroupList);
    service.removeOnGroupTipChangedListener(onGroupTip);
  });

  return { profile, groupNo, groupNoFailed, loading, shownName, shownNameCard, profileLoaded, permissions, canManage, name, avatar, groupNoLine, load, copyGroupNo };
}
