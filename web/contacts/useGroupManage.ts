import { computed, onBeforeUnmount, onMounted, ref, shallowRef, type Ref } from 'vue';
import { loadGroupRoster, type GroupEntry, type GroupMember, type GroupProfile, type GroupProfileUpdate } from '../chat-service';
import type { ContactServices } from './contactServices';
import { administrators, adminCandidates, groupManageCards, LONG_MUTE_SECONDS, muteCandidates, mutedMembers } from './groupManageRules';
import { errorMessageOr } from '../shell/errorText';

export type ManageOverlay = 'join' | 'invite' | 'mute-picker' | 'mute-list' | 'admin-picker' | 'admin-list';
type SettingFlag = 'muteAll' | 'callScope' | 'openProfile' | 'option';

/**
 * State and changes of the group management dialog: the profile and roster of one group, one
 * in-flight flag per kind of change, and the overlay shown on top of the dialog.
 */
export function useGroupManage(services: Pick<ContactServices, 'im' | 'toast'>, groupId: Ref<string>, isOpen: () => boolean, onUpdated: () => void) {
  const { im, toast } = services;
  const profile = shallowRef<GroupProfile | null>(null);
  const roster = shallowRef<GroupMember[]>([]);
  const profileLoading = ref(false);
  const rosterLoading = ref(false);
  const settingBusy = ref<Record<SettingFlag, boolean>>({ muteAll: false, callScope: false, openProfile: false, option: false });
  const muting = ref(false);
  const unmuting = ref('');
  const appointing = ref(false);
  const removingAdmin = ref('');
  const overlay = ref<ManageOverlay | null>(null);
  let profileNumber = 0;
  let rosterNumber = 0;

  const cards = computed(() => groupManageCards(profile.value));
  const now = () => Date.now();
  const muted = computed(() => mutedMembers(roster.value, now()));
  const admins = computed(() => administrators(roster.value));
  const muteChoices = computed(() => muteCandidates(roster.value, now()));
  const adminChoices = computed(() => adminCandidates(roster.value));
  const busy = computed(() => Object.values(settingBusy.value).some(Boolean) || muting.value || unmuting.value !== '' || appointing.value || removingAdmin.value !== '');
  const loading = computed(() => profileLoading.value || rosterLoading.value);

  async function loadRoster(): Promise<void> {
    const id = groupId.value;
    const mine = ++rosterNumber;
    if (!groupManageCards(profile.value).privileged) {
      roster.value = [];
      return;
    }
    rosterLoading.value = true;
    try {
      const members = await loadGroupRoster(im, id);
      if (mine === rosterNumber) roster.value = members;
    } catch (error) {
      if (mine === rosterNumber) toast.error(errorMessageOr(error, '加载群成员失败'));
    } finally {
      if (mine === rosterNumber) rosterLoading.value = false;
    }
  }

  /** Profile first, then the roster for owners and administrators; what was shown stays on failure. */
  async function reload(): Promise<void> {
    const id = groupId.value;
    if (id === '') return;
    const mine = ++profileNumber;
    profileLoading.value = true;
    try {
      const loaded = await im.getGroupProfile(id);
      if (mine !== profileNumber) return;
      profile.value = loaded;
    } catch (error) {
      if (mine === profileNumber) toast.error(errorMessageOr(error, '加载群管理信息失败'));
      return;
    } finally {
      if (mine === profileNumber) profileLoading.value = false;
    }
    await loadRoster();
  }

  async function writeSetting(flag: SettingFlag, allowed: boolean, fields: Omit<GroupProfileUpdate, 'groupID'>, successText: string): Promise<void> {
    const id = groupId.value;
    if (!allowed || settingBusy.value[flag] || id === '') return;
    settingBusy.value = { ...settingBusy.value, [flag]: true };
    try {
      await im.updateGroupProfile({ groupID: id, ...fields });
      im.notifyGroupProfileUpdated(id);
      await reload();
      onUpdated();
      toast.success(successText);
    } catch (error) {
      toast.error(errorMessageOr(error, '群管理设置更新失败'));
    } finally {
      settingBusy.value = { ...settingBusy.value, [flag]: false };
    }
  }

  function setMuteAll(on: boolean): Promise<void> {
    return writeSetting('muteAll', cards.value.privileged, { muteAllMembers: on }, on ? '已开启全员禁言' : '已关闭全员禁言');
  }

  function setCallScope(on: boolean): Promise<void> {
    const text = on ? '已允许普通成员显示语音/视频按钮' : '已限制为仅群主和管理员显示语音/视频按钮';
    return writeSetting('callScope', cards.value.owner, { customInfo: { vk_call_scope: on ? 'all' : 'admin' } }, text);
  }

  function setOpenProfile(on: boolean): Promise<void> {
    const text = on ? '已允许点击成员头像查看资料' : '已关闭点击成员头像查看资料';
    return writeSetting('openProfile', cards.value.owner, { customInfo: { vk_open_profile: on ? 'on' : 'off' } }, text);
  }

  /** The picker closes after the attempt; the current value only closes it. */
  async function chooseOption(kind: 'join' | 'invite', value: string): Promise<void> {
    if (settingBusy.value.option) return;
    const current = (kind === 'join' ? profile.value?.joinOption : profile.value?.inviteOption) ?? '';
    if (current.trim() !== value.trim()) {
      const fields = kind === 'join' ? { joinOption: value } : { inviteOption: value };
      await writeSetting('option', cards.value.privileged, fields, kind === 'join' ? '加群方式已更新' : '邀请选项已更新');
    }
    if (overlay.value === kind) overlay.value = null;
  }

  async function afterMemberChange(id: string, successText: string): Promise<void> {
    im.notifyGroupProfileUpdated(id);
    await loadRoster();
    onUpdated();
    toast.success(successText);
  }

  type MemberStep = (groupID: string, userId: string) => Promise<void>;

  /** One change per member, one after another; the first failure stops, and those changed before it stay changed. */
  async function changeEach(running: Ref<boolean>, allowed: boolean, userIds: readonly string[], step: MemberStep, successText: string, fallback: string): Promise<boolean> {
    const id = groupId.value;
    if (running.value || !allowed || userIds.length === 0 || id === '') return false;
    running.value = true;
    try {
      for (const userId of userIds) await step(id, userId);
      await afterMemberChange(id, successText);
      return true;
    } catch (error) {
      toast.error(errorMessageOr(error, fallback));
      return false;
    } finally {
      running.value = false;
    }
  }

  /** One member's change from a list; while it runs (its id held in `running`) the others wait. */
  async function changeOne(running: Ref<string>, allowed: boolean, userId: string, step: MemberStep, successText: string, fallback: string): Promise<void> {
    const id = groupId.value;
    if (running.value !== '' || !allowed || id === '') return;
    running.value = userId;
    try {
      await step(id, userId);
      await afterMemberChange(id, successText);
    } catch (error) {
      toast.error(errorMessageOr(error, fallback));
    } finally {
      running.value = '';
    }
  }

  const muteStep = (seconds: number): MemberStep => (id, userId) => im.muteGroupMember(id, userId, seconds);
  const roleStep = (role: 'Admin' | 'Member'): MemberStep => (id, userId) => im.setGroupMemberRole(id, userId, role);

  const muteSelected = (userIds: readonly string[]) => changeEach(muting, true, userIds, muteStep(LONG_MUTE_SECONDS), '成员禁言已更新', '成员禁言失败');
  const unmute = (userId: string) => changeOne(unmuting, true, userId, muteStep(0), '已解除成员禁言', '解除成员禁言失败');
  const appointSelected = (userIds: readonly string[]) => changeEach(appointing, cards.value.owner, userIds, roleStep('Admin'), '管理员已更新', '添加管理员失败');
  const removeAdmin = (userId: string) => changeOne(removingAdmin, cards.value.owner, userId, roleStep('Member'), '已取消管理员', '取消管理员失败');

  /** The warnings that stop the mute picker from opening, in the order they are checked. */
  function muteBlocker(): string {
    if (cards.value.workGroup) return '工作群不支持成员禁言';
    if (profile.value?.muteAllMembers) return '已开启全员禁言';
    if (muteChoices.value.length === 0) return '暂无可禁言成员';
    return '';
  }

  function onGroupList(list: GroupEntry[]): void {
    if (isOpen() && groupId.value !== '' && (list.length === 0 || list.some((entry) => entry.groupID === groupId.value))) void reload();
  }

  function onGroupTip(changedId: string): void {
    if (isOpen() && groupId.value !== '' && changedId === groupId.value) void reload();
  }

  onMounted(() => {
    im.addOnGroupListUpdatedListener(onGroupList);
    im.addOnGroupTipChangedListener(onGroupTip);
  });
  onBeforeUnmount(() => {
    im.removeOnGroupListUpdatedListener(onGroupList);
    im.removeOnGroupTipChangedListener(onGroupTip);
  });

  return {
    profile,
    roster,
    cards,
    muted,
    admins,
    muteChoices,
    adminChoices,
    profileLoading,
    rosterLoading,
    loading,
    settingBusy,
    muting,
    unmuting,
    appointing,
    removingAdmin,
    busy,
    overlay,
    reload,
    setMuteAll,
    setCallScope,
    setOpenProfile,
    chooseOption,
    muteSelected,
    unmute,
    appointSelected,
    removeAdmin,
    muteBlocker,
  };
}

export type GroupManage = ReturnType<typeof useGroupManage>;
