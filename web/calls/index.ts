import { chatSdkAdapter } from '../chat-service/sdk/sdk-adapter';
import { imService } from '../chat-service';
import { ensureWasmModuleMemory } from '../shell/boot/wasmModuleMemory';
import { ImRuntimeConfig } from '../shell/config/imRuntimeConfig';
import { invokeNative } from '../shell/native/invokeNative';
import { StorageKv } from '../shell/storage/storageKv';
import { toast } from '../shell/widgets/toast';
import { readCallDevicePreferences } from './media/callDevices';
import type { CallEngineModule } from './service/callContext';
import { callTones } from './service/callPorts';
import { createCallService } from './service/callService';
import { mediaDiagnosticLog } from './media/mediaDiagnostics';
import { UserSearchApi } from './backend/userSearchApi';
import { VoipPushApi } from './backend/voipPushApi';

async function isMemberOfListedGroup(groupId: string, userId: string): Promise<boolean> {
  const groups = await imService.getGroupList();
  if (!groups.some((group) => group.groupID === groupId)) return false;
  return (await imService.getGroupMemberProfile(groupId, userId)) !== null;
}

/** The page's call service; on the desktop only the main window places and answers calls. */
export const callService = createCallService({
  loadEngineModule: async () => (await chatSdkAdapter.loadCallEngine()) as CallEngineModule,
  chatInstance: () => imService.getTimInstance(),
  appId: () => ImRuntimeConfig.config.imSdkAppId,
  initRuntimeConfig: () => ImRuntimeConfig.init(),
  ensureWasmModuleMemory: () => ensureWasmModuleMemory(),
  storage: StorageKv,
  toast,
  tones: callTones,
  userSearch: UserSearchApi,
  voipPush: VoipPushApi,
  mediaDiagnosticLog,
  debugLog: (message) => void invokeNative('frontend_debug_log', { message }).catch(() => undefined),
  warn: (line, ...details) => console.warn(line, ...details),
  devicePreferences: readCallDevicePreferences,
  elementExists: (id) => typeof document !== 'undefined' && id !== '' && document.getElementById(id) !== null,
  isMemberOfListedGroup,
  watchGroupCallRooms: (listener) => {
    imService.addOnGroupCallRoomUpdatedListener(listener);
    return () => imService.removeOnGroupCallRoomUpdatedListener(listener);
  },
  now: () => Date.now(),
  random: () => Math.random(),
});

export { MAX_GROUP_CALL_REMOTE_PARTICIPANTS, MAX_GROUP_CALL_TOTAL_PARTICIPANTS } from './service/callSession';
export type { CallService } from './service/callService';
