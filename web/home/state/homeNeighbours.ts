import type { DeepReadonly } from 'vue';
import type { AttentionItem, AttentionUnreadSnapshot as WindowsAttentionState, IncomingCallAttention } from '../../calls/attention/attentionItems';
import { provideCallTones } from '../../calls/service/callPorts';
import { pageAttentionCenter, type NotificationPermissionStatus, type TrayHoverPayload } from '../../calls/attention/attentionCenter';
import { callTonesOf, SoundService } from '../../calls/sounds/soundService';
import { callService } from '../../calls';
import type { CallService } from '../../calls/service/callService';
import { defaultCallSession, type CallSession } from '../../calls/service/callSession';
import { imService, type ChatMessage } from '../../chat-service';
import { FriendApi } from '../../contacts/services/friendApi';
import { MomentsUnreadStore, type MomentsUnreadStoreService } from '../../moments/feed/momentsUnreadStore';
import { StorageKv } from '../../shell/storage/storageKv';
import { ConversationNotifyApi, createConversationMuteService, type ConversationMuteService } from '../conversationActions/conversationMute';
import { createFriendOpQueue, type FriendOpQueue } from '../contactPanes/friendOpQueue';

/**
 * What the main window asks of the services that other parts of the program own: the attention
 * centre, the call service, the tones, the mute window, the moments summary, the friend backend
 * and the friend operation queue. The view takes them as one record so that tests hand in
 * fakes, and so that each owner's service replaces the stand-in here when it lands.
 */

export type { AttentionItem, AttentionUnreadSnapshot as WindowsAttentionState, IncomingCallAttention } from '../../calls/attention/attentionItems';
export type { TrayHoverPayload } from '../../calls/attention/attentionCenter';

export interface HomeAttention {
  readonly canUseSystemAttention: boolean;
  initMainWindowTracking(): Promise<void>;
  refreshForegroundFromDom(): void;
  /** Each time the main window comes back in front; answers the function that stops telling. */
  onCameToFront(listener: () => void): () => void;
  /** Just before the main window hides to the tray. */
  markMainWindowHidden(): void;
  notify(items: AttentionItem[]): void;
  syncTopBarUnread(count: number): void;
  syncDockBadge(count: number): void;
  reconcileWindowsAttention(state: WindowsAttentionState): void;
  replaceMessageWords(conversationId: string, messageId: string, words: string): void;
  dismissMessageAttention(conversationId?: string): void;
  handleTrayHover(payload: TrayHoverPayload): void;
  setPopupHovered(hovered: boolean): void;
  setIncomingCallWindowEnabled(enabled: boolean): void;
  /** The ringing call, or null once it is answered, refused or over. */
  syncIncomingCallAttention(attention: IncomingCallAttention | null): void;
  clearWindowsAttention(): void;
  getNotificationPermissionStatus(): Promise<NotificationPermissionStatus>;
  requestNotificationPermissionFromUserGesture(): Promise<NotificationPermissionStatus>;
  requestNotificationPermissionWhenReady(): Promise<boolean>;
  dispose(): void;
}

/** The call session as the main window reads it. */
export type HomeCallSession = DeepReadonly<CallSession>;

export const IDLE_CALL_SESSION: HomeCallSession = Object.freeze(defaultCallSession());

/** The call service's operations the main window carries out. */
export type HomeCallOperations = Pick<
  CallService,
  | 'startC2CCall'
  | 'startGroupCall'
  | 'inviteUsersToCurrentGroupCall'
  | 'acceptIncomingCall'
  | 'joinExistingGroupCall'
  | 'rejectIncomingCall'
  | 'hangupCurrentCall'
  | 'toggleMicrophone'
  | 'toggleCamera'
  | 'syncVideoRenderTargets'
  | 'hasAvailableLocalDevice'
  | 'listAvailableDeviceCatalog'
>;

export interface HomeCalls extends HomeCallOperations {
  /** Read-only view of the call session; reactive where the call service keeps it so. */
  readonly session: HomeCallSession;
  syncLogin(profile: { nickName: string; avatar: string }): Promise<void>;
  syncPreferredDevices(): Promise<void>;
  handleIncomingGroupCancelSignal(message: ChatMessage): boolean;
  /** Tells `listener` each call record the page's own engine sends, of which the cloud gives this client no copy; answers the unsubscribe. */
  onOwnRecordSent(listener: (message: ChatMessage) => void): () => void;
  destroy(): Promise<void>;
}

export interface HomeSound {
  onLoginCompleted(): Promise<void>;
  play(): void;
  applyExternalSettingsUpdate(update: Record<string, unknown>): void;
  syncCurrentSettingsToServer(): Promise<void>;
}

/** What the main window uses of the moments unread store: its mark, the refresh and clear steps, and the session's end. */
export type HomeMomentsUnread = Pick<MomentsUnreadStoreService, 'summary' | 'hasUnread' | 'refresh' | 'clear' | 'forgetSession'>;

export interface HomeFriendApi {
  syncAccepted(friendId: string, source: string, remark?: string): Promise<void>;
}

/** The backend half of friend changes, best-effort (see friendOpQueue.ts). */
export type HomeFriendOpQueue = Pick<FriendOpQueue, 'flush' | 'runOrEnqueueDelete' | 'runOrEnqueueBlock' | 'runOrEnqueueUnblock' | 'runOrEnqueueRemark'>;

/** Conversation do-not-disturb; the received-message handling asks it before alerting (see conversationMute.ts). */
export type HomeConversationMute = Pick<ConversationMuteService, 'setMuted' | 'shouldSuppressTransientAttention'>;

export interface HomeNeighbours {
  attention: HomeAttention;
  calls: HomeCalls;
  sound: HomeSound;
  moments: HomeMomentsUnread;
  friendApi: HomeFriendApi;
  friendOpQueue: HomeFriendOpQueue;
  conversationMute: HomeConversationMute;
}

/** The page's call service as the main window's neighbour; its session read stays reactive. */
function pageCalls(): HomeCalls {
  return {
    get session() {
      return callService.session.value;
    },
    syncLogin: (profile) => callService.syncLogin(profile),
    syncPreferredDevices: () => callService.syncPreferredDevices(),
    handleIncomingGroupCancelSignal: (message) => callService.handleIncomingGroupCancelSignal(message),
    onOwnRecordSent: (listener) =>
      callService.onOwnRecordSent((sent) => {
        const message = imService.normalizeChatMessage(sent);
        if (message) listener(message);
      }),
    destroy: () => callService.destroy(),
    startC2CCall: (...args) => callService.startC2CCall(...args),
    startGroupCall: (...args) => callService.startGroupCall(...args),
    inviteUsersToCurrentGroupCall: (...args) => callService.inviteUsersToCurrentGroupCall(...args),
    acceptIncomingCall: () => callService.acceptIncomingCall(),
    joinExistingGroupCall: (request) => callService.joinExistingGroupCall(request),
    rejectIncomingCall: () => callService.rejectIncomingCall(),
    hangupCurrentCall: () => callService.hangupCurrentCall(),
    toggleMicrophone: () => callService.toggleMicrophone(),
    toggleCamera: () => callService.toggleCamera(),
    syncVideoRenderTargets: (targets) => callService.syncVideoRenderTargets(targets),
    hasAvailableLocalDevice: (kind) => callService.hasAvailableLocalDevice(kind),
    listAvailableDeviceCatalog: () => callService.listAvailableDeviceCatalog(),
  };
}

export function createPageNeighbours(): HomeNeighbours {
  provideCallTones(callTonesOf(SoundService));
  return {
    attention: pageAttentionCenter(),
    calls: pageCalls(),
    sound: SoundService,
    moments: MomentsUnreadStore,
    friendApi: FriendApi,
    friendOpQueue: createFriendOpQueue({ storage: StorageKv, api: FriendApi }),
    conversationMute: createConversationMuteService({ im: imService, notify: ConversationNotifyApi }),
  };
}
