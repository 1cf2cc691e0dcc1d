import { onBeforeUnmount, onMounted } from 'vue';
import type { HomeController } from './homeController';
import type { FriendProfileApi } from '../contactPanes/useFriendProfile';
import type { useHomeCalls } from '../callControls/useHomeCalls';
import type { MessageAreas } from '../sending/useMessageAreas';

export interface HomeMountingInputs {
  home: Pick<HomeController, 'lifecycle' | 'attention'>;
  handleConversationChange: MessageAreas['handleConversationChange'];
  profile: Pick<FriendProfileApi, 'closeUserProfile'>;
  calls: Pick<ReturnType<typeof useHomeCalls>, 'dispose'>;
}

/** The home view's watchers from the start, its mount steps, and at unmount the end of the spine and of the calls. */
export function useHomeMounting({ home, handleConversationChange, profile, calls }: HomeMountingInputs): void {
  home.lifecycle.installWatchers(() => {
    handleConversationChange();
    profile.closeUserProfile();
  });
  home.attention.watchIncomingCall();

  onMounted(() => void home.lifecycle.mount());
  onBeforeUnmount(() => {
    home.lifecycle.unmount();
    calls.dispose();
  });
}
