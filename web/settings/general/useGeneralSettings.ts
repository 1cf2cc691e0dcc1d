import { reactive, ref } from 'vue';
import type { StorageKvStore } from '../../shell/storage/storageKv';
import { StorageKeys } from '../../shell/storage/storageKeys';
import type { ToastQueue } from '../../shell/widgets/toast';
import type { FriendAllowTypeAccess } from '../privacy/friendAllowAccess';
import type { PrivacyApiService } from '../privacy/privacyApi';
import { readPrivacySettings, savePrivacySettings, type FriendAllowType, type MomentsVisibleDays, type PrivacySettings } from '../privacy/privacySettings';
import { SettingsEvents, type SettingsEventName } from '../services/settingsEvents';
import { errorMessageOr } from '../../shell/errorText';

export interface GeneralSettingsDeps {
  storage: Pick<StorageKvStore, 'get' | 'set'>;
  /** Loads the chat configuration; answers nothing useful, its edition is read afterwards. */
  initImConfig: () => Promise<unknown>;
  isTrial: () => boolean;
  privacyApi: Pick<PrivacyApiService, 'getMomentsVisibleDays' | 'updateFriendAllowType' | 'updateMomentsVisibleDays'>;
  friendAllow: FriendAllowTypeAccess;
  announce: (name: SettingsEventName, payload: unknown) => Promise<unknown>;
  toast: Pick<ToastQueue, 'error'>;
}

export const FRIEND_ALLOW_OPTIONS: readonly { value: FriendAllowType; label: string }[] = [
  { value: 1, label: '需要验证信息' },
  { value: 0, label: '允许任何人' },
  { value: 2, label: '禁止加我为好友' },
];

export const MOMENTS_DAYS_OPTIONS: readonly { value: MomentsVisibleDays; label: string }[] = [
  { value: 7, label: '仅七天可见' },
  { value: 30, label: '仅一个月可见' },
  { value: 0, label: '永久可见' },
];

export type PrivacySwitch = 'showReadStatus' | 'showOnlineStatus' | 'showSelfAvatarInChat' | 'showCareShortcut';

/** The chat privacy switches, the friend-adding rule and the moments visibility. */
export function useGeneralSettings(deps: GeneralSettingsDeps) {
  const privacy = reactive<PrivacySettings>(readPrivacySettings(deps.storage));
  const trial = ref(false);
  const friendAllowBusy = ref(false);
  const momentsBusy = ref(false);
  // Reads begun before the user's latest choice answer what the server held before it: dropped.
  let friendAllowChoices = 0;
  let momentsChoices = 0;

  function saveAndAnnounce(): Promise<unknown> {
    Object.assign(privacy, savePrivacySettings({ ...privacy }, trial.value, deps.storage));
    return deps.announce(SettingsEvents.privacy, { ...privacy });
  }

  function load(): void {
    Object.assign(privacy, readPrivacySettings(deps.storage));
  }

  async function applyTrialEdition(): Promise<void> {
    try {
      await deps.initImConfig();
      if (!deps.isTrial()) return;
      trial.value = true;
      await saveAndAnnounce();
    } catch {
      // Without the chat configuration the switches stay as stored.
    }
  }

  async function loadMomentsVisibleDays(): Promise<void> {
    const choicesBefore = momentsChoices;
    try {
      const days = await deps.privacyApi.getMomentsVisibleDays();
      if (choicesBefore !== momentsChoices) return;
      privacy.momentsVisibleDays = days;
      deps.storage.set(StorageKeys.privacyMomentsVisibleDays, String(days));
    } catch {
      // The stored value stays shown.
    }
  }

  /** Shows the chat profile's rule when it differs from the shown one. */
  async function takeOverFriendAllowType(): Promise<void> {
    const choicesBefore = friendAllowChoices;
    const answer = await deps.friendAllow.read().catch(() => null);
    if (choicesBefore !== friendAllowChoices || answer === null || answer === privacy.friendAllowType) return;
    privacy.friendAllowType = answer;
    deps.storage.set(StorageKeys.privacyFriendAllowType, String(answer));
    await deps.announce(SettingsEvents.privacy, { ...privacy });
  }

  function setSwitch(name: PrivacySwitch, on: boolean): void {
    if (trial.value && (name === 'showReadStatus' || name === 'showOnlineStatus')) return;
    privacy[name] = on;
    void saveAndAnnounce();
  }

  async function chooseFriendAllowType(next: FriendAllowType): Promise<void> {
    if (next === privacy.friendAllowType || friendAllowBusy.value) return;
    const previous = privacy.friendAllowType;
    privacy.friendAllowType = next;
    friendAllowChoices += 1;
    friendAllowBusy.value = true;
    try {
      await saveAndAnnounce();
      try {
        await deps.friendAllow.change(next);
      } catch (error) {
        privacy.friendAllowType = previous;
        await saveAndAnnounce();
        deps.toast.error(errorMessageOr(error, 'IM同步失败'));
        return;
      }
      await deps.privacyApi.updateFriendAllowType(next).catch(() => undefined);
      await deps.announce(SettingsEvents.privacy, { ...privacy });
    } finally {
      friendAllowBusy.value = false;
    }
  }

  async function chooseMomentsVisibleDays(next: MomentsVisibleDays): Promise<void> {
    if (next === privacy.momentsVisibleDays || momentsBusy.value) return;
    const previous = privacy.momentsVisibleDays;
    privacy.momentsVisibleDays = next;
    momentsChoices += 1;
    momentsBusy.value = true;
    try {
      await deps.privacyApi.updateMomentsVisibleDays(next);
      deps.storage.set(StorageKeys.privacyMomentsVisibleDays, String(next));
      await deps.announce(SettingsEvents.privacy, { ...privacy });
    } catch (error) {
      privacy.momentsVisibleDays = previous;
      deps.toast.error(errorMessageOr(error, '更新朋友圈可见时长失败'));
    } finally {
      momentsBusy.value = false;
    }
  }

  return {
    privacy,
    trial,
    friendAllowBusy,
    momentsBusy,
    load,
    applyTrialEdition,
    loadMomentsVisibleDays,
    takeOverFriendAllowType,
    setSwitch,
    chooseFriendAllowType,
    chooseMomentsVisibleDays,
  };
}

export type GeneralSettings = ReturnType<typeof useGeneralSettings>;
