import { useLocationPreview } from '../../chat/bubbles/location/useLocationPreview';
import { useFileDownload } from '../../chat/media/useFileDownload';
import { useMediaPreview } from '../../chat/media/useMediaPreview';
import { forgetReplyLookups } from '../../chat/reply/replyLookup';
import { closeWindows } from '../../shell/windows/popupWindows';
import type { HomeController } from './homeController';
import type { FriendProfileApi } from '../contactPanes/useFriendProfile';
import type { UserSearchMemory } from '../contactPanes/userProfilePane';

// These windows show the signed-in account and save as whoever is signed in when they save.
const ACCOUNT_WINDOWS = ['modal-settings', 'modal-profile-edit', 'modal-avatar-picker'] as const;

export interface AccountLeftoversInputs {
  onSessionReset: HomeController['onSessionReset'];
  searchMemory: Pick<UserSearchMemory, 'clear'>;
  profile: Pick<FriendProfileApi, 'closeUserProfile'>;
}

/** At a session's end, what the account that left would leave behind in the page: its searches, its open profile, the page-wide previews and its windows. */
export function useAccountLeftovers({ onSessionReset, searchMemory, profile }: AccountLeftoversInputs): void {
  const pageMedia = useMediaPreview();
  const pageDownload = useFileDownload();
  const pageLocation = useLocationPreview();
  onSessionReset(() => {
    searchMemory.clear();
    profile.closeUserProfile();
    // The page-wide previews, voice clip, download popover and quoted messages outlive this view: the next account must not inherit them.
    pageMedia.closeMediaPreview();
    pageMedia.stopAudioPlayback();
    pageDownload.closeFileDownload();
    pageLocation.closeLocationPreview();
    forgetReplyLookups();
    void closeWindows(ACCOUNT_WINDOWS);
  });
}
