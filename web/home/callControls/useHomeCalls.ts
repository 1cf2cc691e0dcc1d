import { computed } from 'vue';
import { imService } from '../../chat-service';
import { ensurePermission, requestMediaPermission } from '../../settings/notifications/permissions';
import { emit as emitShellEvent } from '../../shell/bridge';
import { invokeNative } from '../../shell/native/invokeNative';
import { detectPlatform } from '../../shell/platform/platform';
import type { HomeController } from '../lifecycle/homeController';
import type { HomePlatform } from '../state/homeState';
import { useCallControls } from './useCallControls';
import { useCallDevices } from './useCallDevices';

export interface HomeCallsInputs {
  home: Pick<HomeController, 'ctx' | 'cache' | 'attention' | 'onSessionReset'>;
  platform: Pick<HomePlatform, 'isDesktop'>;
}

/**
 * The main window's calls over the page's permissions, media devices, native log and shell
 * events: the call controls, the device catalogs with their watch, and the group the call
 * picker offers.
 */
export function useHomeCalls({ home, platform }: HomeCallsInputs) {
  const { ctx, cache } = home;
  const callControls = useCallControls(ctx, {
    requestMediaPermission,
    getGroupMemberProfile: (groupId, userId) => imService.getGroupMemberProfile(groupId, userId),
    getUserProfiles: (userIds) => imService.getUserProfiles(userIds),
    openConversation: (conversationId) => cache.openConversation(conversationId),
    refreshGroupRole: (conversationId) => cache.refreshGroupRole(conversationId),
    callConversationId: home.attention.callConversationId,
    debugLog: (message) => void invokeNative('frontend_debug_log', { message }).catch(() => undefined),
    platform: detectPlatform(),
    viewport: () => ({ width: window.innerWidth, height: window.innerHeight }),
  });
  const callDevices = useCallDevices(ctx, {
    ensurePermission: (kind) => ensurePermission(kind),
    mediaDevices: () => (typeof navigator === 'undefined' ? undefined : navigator.mediaDevices),
    emitShellEvent: platform.isDesktop ? emitShellEvent : null,
    page: window,
    now: () => Date.now(),
  });
  home.onSessionReset(() => {
    callControls.reset();
    callDevices.resetSession();
  });
  const stopDeviceWatch = callDevices.install();
  const derived = ctx.derived;
  const pickerGroupName = computed(() => (derived.currentConversation.value?.kind === 'group' ? derived.currentConversation.value.title : ''));

  function dispose(): void {
    callControls.dispose();
    stopDeviceWatch();
  }

  return { callControls, callDevices, pickerGroupName, dispose };
}
