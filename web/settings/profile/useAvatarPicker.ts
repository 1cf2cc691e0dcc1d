import { reactive, ref } from 'vue';
import type { ImProfileUpdatePayload } from '../../shell/bridge-requests/imProfilePayload';
import type { OssUploadResult, ProfileUpdateInput } from '../../shell/profile/profileApi';
import type { StorageKvStore } from '../../shell/storage/storageKv';
import { StorageKeys } from '../../shell/storage/storageKeys';
import type { ToastQueue } from '../../shell/widgets/toast';
import type { DefaultAvatar } from './defaultAvatarApi';
import { firstKeyText, readCachedUserInfo } from './profileForm';
import { avatarInitial } from '../../shell/widgets/safeImageUrl';
import type { OwnChatProfile } from './useProfileEdit';
import { errorMessageOr } from '../../shell/errorText';

export interface AvatarPickerDeps {
  storage: Pick<StorageKvStore, 'get'>;
  fetchDefaults: () => Promise<DefaultAvatar[]>;
  /** Null on the desktop, where the popup reads no chat profile of its own. */
  readOwnProfile: () => Promise<OwnChatProfile | null>;
  updateChat: (payload: ImProfileUpdatePayload) => Promise<void>;
  updateProfile: (input: ProfileUpdateInput) => Promise<unknown>;
  uploadFile: (file: Blob) => Promise<OssUploadResult>;
  refreshUserInfoAndBroadcast: () => Promise<unknown>;
  toast: Pick<ToastQueue, 'success' | 'error'>;
}

/** Changes the signed-in user's avatar to a default one or to an uploaded, cropped picture. */
export function useAvatarPicker(deps: AvatarPickerDeps) {
  const current = reactive({ avatarUrl: '', initials: 'VK' });
  const defaults = reactive({ list: [] as DefaultAvatar[], loading: false, error: '' });
  const busy = ref(false);

  async function loadDefaults(): Promise<void> {
    if (defaults.loading) return;
    defaults.loading = true;
    defaults.error = '';
    try {
      defaults.list = await deps.fetchDefaults();
    } catch (error) {
      defaults.error = errorMessageOr(error, '加载默认头像失败');
    } finally {
      defaults.loading = false;
    }
  }

  async function loadCurrent(): Promise<void> {
    const info = readCachedUserInfo(deps.storage.get(StorageKeys.userInfoCache));
    if (info) {
      current.avatarUrl = firstKeyText(info, ['avatar', 'avatarUrl']);
      current.initials = avatarInitial(firstKeyText(info, ['nickname', 'name', 'username']), 'VK');
    }
    const chat = await deps.readOwnProfile().catch(() => null);
    if (!chat) return;
    if (chat.avatar) current.avatarUrl = chat.avatar;
    current.initials = avatarInitial(chat.nick || chat.userId, 'VK');
  }

  async function apply(url: string, ossId: string): Promise<void> {
    await deps.updateChat({ avatar: url });
    await deps.updateProfile({ avatarOssId: ossId });
    current.avatarUrl = url;
    await deps.refreshUserInfoAndBroadcast();
    deps.toast.success('头像已更新');
  }

  /** True when the avatar changed; the caller closes the picker then. */
  async function chooseDefault(avatar: Pick<DefaultAvatar, 'url' | 'ossId'>): Promise<boolean> {
    const url = avatar.url.trim();
    if (busy.value || url === '') return false;
    const ossId = (avatar.ossId ?? '').trim();
    if (ossId === '') {
      deps.toast.error('默认头像资源缺少 OSS ID，无法同步到业务资料');
      return false;
    }
    busy.value = true;
    try {
      await apply(url, ossId);
      return true;
    } catch (error) {
      deps.toast.error(errorMessageOr(error, '头像更新失败'));
      return false;
    } finally {
      busy.value = false;
    }
  }

  async function uploadCropped(file: Blob): Promise<boolean> {
    if (busy.value) return false;
    busy.value = true;
    try {
      const uploaded = await deps.uploadFile(file);
      await apply(uploaded.url, uploaded.ossId);
      return true;
    } catch (error) {
      deps.toast.error(errorMessageOr(error, '头像上传失败'));
      return false;
    } finally {
      busy.value = false;
    }
  }

  return { current, defaults, busy, loadDefaults, loadCurrent, chooseDefault, uploadCropped };
}

export type AvatarPicker = ReturnType<typeof useAvatarPicker>;
