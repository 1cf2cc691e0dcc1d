import { imService } from '../../chat-service';
import { ensureImLoggedIn } from '../../shell/bridge-requests/ensureImLoggedIn';
import { requestMainWindowImProfileUpdate } from '../../shell/bridge-requests/imProfileBridge';
import { isDesktopShell } from '../../shell/platform/platform';
import type { ProfileChat } from './useProfileEdit';

/**
 * Popup windows never sign in to chat: on the desktop the main window changes the chat profile
 * for them. In the browser build the views run in the signed-in page and use its chat service.
 */
export function createProfileChat(desktop: boolean = isDesktopShell()): ProfileChat {
  if (desktop) {
    return {
      readOwnProfile: async () => null,
      readAvatar: async () => '',
      update: (payload) => requestMainWindowImProfileUpdate(payload),
    };
  }
  return {
    async readOwnProfile() {
      await ensureImLoggedIn();
      return imService.getMyProfile();
    },
    async readAvatar() {
      return (await imService.getMyProfileBasic())?.avatar ?? '';
    },
    async update(payload) {
      if (!(await ensureImLoggedIn())) throw new Error('IM未初始化');
      await imService.updateMyProfile(payload);
    },
  };
}
