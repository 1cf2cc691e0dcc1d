import type { InjectionKey } from 'vue';
import { listen } from '../../shell/bridge';
import { invokeNative } from '../../shell/native/invokeNative';
import { detectPlatform, isDesktopShell, type PlatformKind } from '../../shell/platform/platform';
import {
  broadcastUserProfileUpdated,
  OssUploadApi,
  ProfileApi,
  refreshUserInfoAndBroadcast,
  USER_PROFILE_UPDATE_SOURCES,
  USER_PROFILE_UPDATED_EVENT,
} from '../../shell/profile/profileApi';
import { StorageKv } from '../../shell/storage/storageKv';
import { toast } from '../../shell/widgets/toast';
import { closeCurrentWindow, openPopupWindow } from '../../shell/windows/popupWindows';
import { DefaultAvatarApi } from './defaultAvatarApi';
import { createProfileChat } from './profileChat';
import type { ProfileEditDeps } from './useProfileEdit';
import type { AvatarPickerDeps } from './useAvatarPicker';

/** What the profile edit and avatar picker windows reach outside themselves; tests replace it. */
export interface ProfileWindowServices extends ProfileEditDeps, Omit<AvatarPickerDeps, 'readOwnProfile' | 'updateChat' | 'storage'> {
  platform: PlatformKind;
  desktop: boolean;
  openAvatarPickerWindow: () => Promise<void>;
  closeWindow: () => Promise<void>;
  startDragging: () => void;
  /** The profile notice as a shell event from the other windows. */
  listenProfileUpdates: (handler: (payload: unknown) => void) => Promise<() => void>;
}

export const PROFILE_WINDOW_SERVICES: InjectionKey<ProfileWindowServices> = Symbol('profile-window-services');

function themeBackground(): string {
  const style = getComputedStyle(document.documentElement);
  return style.getPropertyValue('--theme-surface-bg').trim() || style.getPropertyValue('--theme-body-bg-color').trim() || '#FFFFFF';
}

export function createPageProfileWindowServices(): ProfileWindowServices {
  const platform = detectPlatform();
  return {
    platform,
    desktop: isDesktopShell(),
    storage: StorageKv,
    chat: createProfileChat(),
    updateProfile: (input) => ProfileApi.updateProfile(input),
    uploadFile: (file) => OssUploadApi.uploadFile(file),
    broadcast: broadcastUserProfileUpdated,
    refreshUserInfoAndBroadcast,
    fetchDefaults: () => DefaultAvatarApi.fetch(),
    toast,
    openAvatarPickerWindow: () =>
      openPopupWindow({
        label: 'modal-avatar-picker',
        url: '/?avatarPickerPopup=1',
        width: 760,
        height: 600,
        minWidth: 760,
        minHeight: 600,
        resizable: false,
        minimizable: false,
        maximizable: false,
        closable: true,
        decorations: platform !== 'windows',
        transparent: false,
        backgroundColor: themeBackground(),
        ...(platform === 'macos' ? { titleBarStyle: 'Overlay', hiddenTitle: true } : {}),
      }),
    closeWindow: () => closeCurrentWindow(),
    startDragging: () => void invokeNative('plugin:window|start_dragging').catch(() => undefined),
    async listenProfileUpdates(handler) {
      const unlisten = await listen(USER_PROFILE_UPDATED_EVENT, (message) => {
        if (USER_PROFILE_UPDATE_SOURCES.has(message.source)) handler(message.payload);
      });
      return () => void unlisten().catch(() => undefined);
    },
  };
}
