import { reactive } from 'vue';
import type { ImProfileUpdatePayload } from '../../shell/bridge-requests/imProfilePayload';
import type { OssUploadResult, ProfileUpdateInput, UserProfileUpdatedPayload } from '../../shell/profile/profileApi';
import type { StorageKvStore } from '../../shell/storage/storageKv';
import { StorageKeys } from '../../shell/storage/storageKeys';
import type { ToastQueue } from '../../shell/widgets/toast';
import { avatarInitial as initialOf } from '../../shell/widgets/safeImageUrl';
import {
  businessProfileUpdate,
  chatProfilePayload,
  firstKeyText,
  genderFromUserInfo,
  normalizeBirthday,
  readCachedUserInfo,
  type ProfileFormFields,
} from './profileForm';
import { errorMessageOr } from '../../shell/errorText';

export interface OwnChatProfile {
  userId: string;
  nick: string;
  avatar: string;
  gender: number;
  signature: string;
  birthday: string;
  location: string;
}

/** Where the chat profile is read and written: the main window on the desktop, this page in the browser. */
export interface ProfileChat {
  /** Desktop: nothing is read from the chat service. */
  readOwnProfile(): Promise<OwnChatProfile | null>;
  readAvatar(): Promise<string>;
  update(payload: ImProfileUpdatePayload): Promise<void>;
}

export interface ProfileEditDeps {
  storage: Pick<StorageKvStore, 'get' | 'set'>;
  chat: ProfileChat;
  updateProfile: (input: ProfileUpdateInput) => Promise<unknown>;
  uploadFile: (file: Blob) => Promise<OssUploadResult>;
  broadcast: (payload: UserProfileUpdatedPayload) => Promise<void>;
  refreshUserInfoAndBroadcast: () => Promise<unknown>;
  toast: Pick<ToastQueue, 'success' | 'error'>;
}

const COVER_KEYS = ['profileCardCover', 'profile_card_cover'] as const;

/** The profile edit window: the form, its load from the cached user info, the cover and the save. */
export function useProfileEdit(deps: ProfileEditDeps) {
  const form = reactive<ProfileFormFields>({ nickname: '', gender: 0, birthday: '', province: '', city: '', address: '', signature: '' });
  const identity = reactive({ displayName: '', username: '', userId: '', avatarUrl: '', coverUrl: '', coverOssId: '' });
  const flags = reactive({ loading: true, saving: false, coverUploading: false });
  /** The profile as the form showed it after loading: what a save that fails halfway puts back. */
  let loaded: ProfileFormFields = { ...form };

  function fillFromUserInfo(info: Record<string, unknown>): void {
    const text = (keys: readonly string[]) => firstKeyText(info, keys);
    const take = (value: string, apply: (value: string) => void) => value !== '' && apply(value);
    take(text(['username', 'account']), (value) => (identity.username = value));
    take(text(['id', 'userId']), (value) => (identity.userId = value));
    take(text(['province']), (value) => (form.province = value));
    take(text(['city']), (value) => (form.city = value));
    take(text(['address']), (value) => (form.address = value));
    take(text(COVER_KEYS), (value) => (identity.coverUrl = value));
    take(text(['avatar', 'avatarUrl']), (value) => (identity.avatarUrl = value));
    if (form.nickname === '') form.nickname = text(['nickname']);
    if (form.signature === '') form.signature = text(['bio']);
    if (form.birthday === '') form.birthday = normalizeBirthday(info['birthday']);
    const sex = info['sex'] === undefined || info['sex'] === null ? undefined : info['sex'];
    const gender = genderFromUserInfo(sex, info['gender']);
    if (form.gender === 0 && gender !== 0) form.gender = gender;
  }

  async function load(): Promise<void> {
    try {
      const info = readCachedUserInfo(deps.storage.get(StorageKeys.userInfoCache));
      if (info) fillFromUserInfo(info);
      const chat = await deps.chat.readOwnProfile();
      if (chat) {
        identity.displayName = chat.nick || identity.username || identity.userId || 'Velm User';
        if (chat.avatar) identity.avatarUrl = chat.avatar;
        if (chat.nick) form.nickname = chat.nick;
        if (chat.signature) form.signature = chat.signature;
        if (chat.gender === 1 || chat.gender === 2) form.gender = chat.gender;
        const birthday = normalizeBirthday(chat.birthday);
        if (birthday !== '') form.birthday = birthday;
        if (identity.userId === '') identity.userId = chat.userId;
      }
    } catch {
      // The form shows what was read.
    } finally {
      if (identity.displayName === '') identity.displayName = form.nickname || identity.username || identity.userId || 'Velm User';
      loaded = { ...form };
      flags.loading = false;
    }
  }

  const accountLine = () => {
    const account = identity.username || identity.userId;
    return account === '' ? '未绑定' : `Velm · ID: ${account}`;
  };
  const avatarInitial = () => initialOf(identity.displayName, 'V');

  /** Returns true when everything was written; the caller closes the window then. */
  async function save(): Promise<boolean> {
    if (flags.saving || flags.loading) return false;
    flags.saving = true;
    try {
      const saved = { ...form };
      await deps.chat.update(chatProfilePayload(saved));
      await deps.updateProfile(businessProfileUpdate(saved, identity.coverOssId)).catch(async (error: unknown) => {
        // The business record kept the profile as it was loaded: the chat profile takes it back, so
        // that nothing shows what was not saved. The typed values stay in the form.
        await deps.chat.update(chatProfilePayload(loaded)).catch((undo: unknown) => console.warn('[profile-edit] chat profile undo failed', errorMessageOr(undo, '')));
        throw error;
      });
      await deps.refreshUserInfoAndBroadcast();
      deps.toast.success('资料已更新');
      return true;
    } catch (error) {
      deps.toast.error(errorMessageOr(error, '保存失败'));
      return false;
    } finally {
      flags.saving = false;
    }
  }

  async function uploadCover(file: Blob): Promise<void> {
    if (flags.coverUploading) return;
    flags.coverUploading = true;
    try {
      const uploaded = await deps.uploadFile(file);
      identity.coverUrl = uploaded.url;
      identity.coverOssId = uploaded.ossId;
      await deps.updateProfile({ profileCardCoverOssId: uploaded.ossId });
      const cached = readCachedUserInfo(deps.storage.get(StorageKeys.userInfoCache));
      if (cached) {
        const patched = {
          ...cached,
          profileCardCover: uploaded.url,
          profile_card_cover: uploaded.url,
          profileCardCoverOssId: uploaded.ossId,
          profile_card_cover_oss_id: uploaded.ossId,
          profileCardCoverOssID: uploaded.ossId,
        };
        deps.storage.set(StorageKeys.userInfoCache, JSON.stringify(patched));
        await deps.broadcast({ userInfo: patched });
      }
      await deps.refreshUserInfoAndBroadcast();
      deps.toast.success('资料卡封面已更新');
    } catch (error) {
      deps.toast.error(errorMessageOr(error, '封面上传失败'));
    } finally {
      flags.coverUploading = false;
    }
  }

  /** "vk:user-profile-updated": an avatar saved in the picker window shows here too. */
  async function applyProfileNotice(payload: unknown): Promise<void> {
    const info = (payload as UserProfileUpdatedPayload | null)?.userInfo;
    if (info && typeof info === 'object') {
      const avatar = firstKeyText(info, ['avatar', 'avatarUrl']);
      const cover = firstKeyText(info, ['profileCardCover']);
      if (avatar !== '') identity.avatarUrl = avatar;
      if (cover !== '') identity.coverUrl = cover;
    }
    const chatAvatar = await deps.chat.readAvatar().catch(() => '');
    if (chatAvatar !== '') identity.avatarUrl = chatAvatar;
  }

  return { form, identity, flags, load, save, uploadCover, applyProfileNotice, accountLine, avatarInitial };
}

export type ProfileEdit = ReturnType<typeof useProfileEdit>;
