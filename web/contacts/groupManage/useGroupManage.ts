import { computed, onBeforeUnmount, onMounted, ref, shallowRef, type Ref } from 'vue';
import { loadGroupRoster, type GroupEntry, type GroupMember, type GroupProfile, type GroupProfileUpdate } from '../../chat-service';
import type { ContactServices } from '../services/contactServices';
import { administrators, adminCandidates, groupManageCards, LONG_MUTE_SECONDS, muteCandidates, mutedMembers } from './groupManageRules';
import { errorMessageOr } from '../../shell/errorText';

export type ManageOverlay = 'join' | 'invite' | 'mute-picker' | 'mute-list' | 'admin-picker' | 'admin-list';
type SettingFlag = 'muteAll' | 'callScope' | 'openProfile' | 'option';

/** The changes running for one group: a flag per kind of setting, and the member changes. */
interface ChangesInFlight {
  settings: Record<SettingFlag, boolean>;
  muting: boolean;
  appointing: boolean;
  /** The member whose change runs, or ''. */
  unmuting: string;
  removingAdmin: string;
}

function isIdle(changes: ChangesInFlight): boolean {
  return !Object.values(changes.settings).some(Boolean) && !changes.muting && !changes.appointing && changes.unmuting === '' && changes.removingAdmin === '';
}

const NO_CHANGES: ChangesInFlight = Object.freeze({
  settings: Object.freeze({ muteAll: false, callScope: false, openProfile: false, option: false }),
  muting: false,
  appointing: false,
  unmuting: '',
  removingAdmin: '',
});

/**
 * State and changes of the group management dialog: the profile and roster of one group, one
 * in-flight flag per group and kind of change, and the overlay shown on top of the dialog. A
 * change keeps running for its group when the dialog moves on to another.
 */
export function useGroupManage(services: Pick<ContactServices, 'im' | 'toast'>, groupId: Ref<string>, isOpen: () => boolean, onUpdated: () => void) {
  const { im, toast } = services;
  const profile = shallowRef<GroupProfile | null>(null);
  const roster = shallowRef<GroupMember[]>([]);
  const profileLoading = ref(false);
  const rosterLoading = ref(false);
  const inFlight = shallowRef<ReadonlyMap<string, ChangesInFlight>>(new Map());
  const changesOf = (id: string) => inFlight.value.get(id) ?? NO_CHANGES;
  function markChanges(id: string, patch: Partial<ChangesInFlight>): void {
    const changes = { ...changesOf(id), ...patch };
    const next = new Map(inFlight.value);
    if (isIdle(changes)) next.delete(id);
    else next.set(id, changes);
    inFlight.value = next;
  }
  const shown = computed(() => changesOf(groupId.value));
  const settingBusy = computed(() => shown.value.settings);
  const muting = computed(() => shown.value.muting);
  const unmuting = computed(() => shown.value.unmuting);
  const appointing = computed(() => shown.value.appointing);
  const removingAdmin = computed(() => shown.value.removingAdmin);
  const overlay = ref<ManageOverlay | null>(null);
  let profileNumber = 0;
  let rosterNumber = 0;
  let shownGroup = '';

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

  /** Profile first, then the roster for owners and administrators; what was shown of the group stays on failure. */
  async function reload(): Promise<void> {
    const id = groupId.value;
    if (id === '') return;
    if (id !== shownGroup) {
      // Another group's cards would offer its rights here.
      shownGroup = id;
      profile.value = null;
      roster.value = [];
    }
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
    if (!allowed || changesOf(id).settings[flag] || id === '') return;
    const mark = (running: boolean) => markChanges(id, { settings: { ...changesOf(id).settings, [flag]: running } });
    mark(true);
    try {
      await im.updateGroupProfile({ groupID: id, ...fields });
      im.notifyGroupProfileUpdated(id);
      await reload();
      onUpdated();
      toast.success(successText);
    } catch (error) {
      toast.error(errorMessageOr(error, '群管理设置更新失败'));
    } finally {
      mark(false);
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
    const id = groupId.value;
    if (changesOf(id).settings.option) return;
    const current = (kind === 'join' ? profile.value?.joinOption : profile.value?.inviteOption) ?? '';
    if (current.trim() !== value.trim()) {
      const fields = kind === 'join' ? { joinOption: value } : { inviteOption: value };
      await writeSetting('option', cards.value.privileged, fields, kind === 'join' ? '加群方式已更新' : '邀请选项已更新');
    }
    if (overlay.value === kind && groupId.value === id) overlay.value = null;
  }

  async function afterMemberChange(id: string, successText: string): Promise<void> {
    im.notifyGroupProfileUpdated(id);
    await loadRoster();
    onUpdated();
    toast.success(successText);
  }

  type MemberStep = (groupID: string, userId: string) => Promise<void>;

  /** One change per member, one after another; the first failure stops, and those changed before it stay changed. */
  async function changeEach(running: 'muting' | 'appointing', allowed: boolean, userIds: readonly string[], step: MemberStep, successText: string, fallback: string): Promise<boolean> {
    const id = groupId.value;
    if (changesOf(id)[running] || !allowed || userIds.length === 0 || id === '') return false;
    markChanges(id, { [running]: true });
    try {
      for (const userId of userIds) await step(id, userId);
      await afterMemberChange(id, successText);
      return true;
    } catch (error) {
      toast.error(errorMessageOr(error, fallback));
      return false;
    } finally {
      markChanges(id, { [running]: false });
    }
  }

  /** One member's change from a list; while it runs (its id held in `running`) the others wait. */
  async function changeOne(running: 'unmuting' | 'removingAdmin', allowed: boolean, userId: string, step: MemberStep, successText: string, fallback: string): Promise<void> {
    const id = groupId.value;
    if (changesOf(id)[running] !== '' || !allowed || id === '') return;
    markChanges(id, { [running]: userId });
    try {
      await step(id, userId);
      await afterMemberChange(id, successText);
    } catch (error) {
      toast.error(errorMessageOr(error, fallback));
    } finally {
      markChanges(id, { [running]: '' });
    }
  }

  const muteStep = (seconds: number): MemberStep => (id, userId) => im.muteGroupMember(id, userId, seconds);
  const roleStep = (role: 'Admin' | 'Member'): MemberStep => (id, userId) => im.setGroupMemberRole(id, userId, role);

  const muteSelected = (userIds: readonly string[]) => changeEach('muting', true, userIds, muteStep(LONG_MUTE_SECONDS), '成员禁言已更新', '成员禁言失败');
  const unmute = (userId: string) => changeOne('unmuting', true, userId, muteStep(0), '已解除成员禁言', '解除成员禁言失败');
  const appointSelected = (userIds: readonly string[]) => changeEach('appointing', cards.value.owner, userIds, roleStep('Admin'), '管理员已更新', '添加管理员失败');
  const removeAdmin = (userId: string) => changeOne('removingAdmin', cards.value.owner, userId, roleStep('Member'), '已取消管理员', '取消管理员失败');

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
