import { reactive } from 'vue';
import type { AttentionItem, AttentionUnreadSnapshot as WindowsAttentionState } from '../calls/attentionItems';
import { provideCallTones, type IncomingCallAttention } from '../calls/callPorts';
import { pageAttentionCenter, type NotificationPermissionStatus, type TrayHoverPayload } from '../calls/attentionCenter';
import { callTonesOf, SoundService } from '../calls/soundService';
import { imService, type ChatMessage } from '../chat-service';
import { FriendApi } from '../contacts/friendApi';
import { StorageKv } from '../shell/storage/storageKv';
import { ConversationNotifyApi, createConversationMuteService, type ConversationMuteService } from './conversationMute';
import { createFriendOpQueue, type FriendOpQueue } from './friendOpQueue';
import { ApiClient } from '../shell/api/apiClient';
import { ApiPaths } from '../shell/api/apiPaths';
import { checkEnvelope } from '../shell/api/envelope';

/**
 * What the main window asks of the services that other parts of the program own: the attention
 * centre, the call service, the tones, the mute window, the moments summary, the friend backend
 * and the friend operation queue. The view takes them as one record so that tests hand in
 * fakes, and so that each owner's service replaces the stand-in here when it lands.
 */

export type { AttentionItem, AttentionUnreadSnapshot as WindowsAttentionState } from '../calls/attentionItems';
export type { IncomingCallAttention } from '../calls/callPorts';
export type { TrayHoverPayload } from '../calls/attentionCenter';

export interface HomeAttention {
  readonly canUseSystemAttention: boolean;
  initMainWindowTracking(): Promise<void>;
  refreshForegroundFromDom(): void;
  /** Just before the main window hides to the tray. */
  markMainWindowHidden(): void;
  notify(items: AttentionItem[]): void;
  syncTopBarUnread(count: number): void;
  syncDockBadge(count: number): void;
  reconcileWindowsAttention(state: WindowsAttentionState): void;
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

/** The call session fields the main window's attention reads. */
export interface HomeCallSession {
  readonly visible: boolean;
  readonly phase: string;
  readonly attentionId: string;
  readonly callType: string;
  readonly conversationType: string;
  readonly peerUserId: string;
  readonly groupId: string;
}

export const IDLE_CALL_SESSION: HomeCallSession = Object.freeze({ visible: false, phase: 'idle', attentionId: '', callType: 'audio', conversationType: 'c2c', peerUserId: '', groupId: '' });

export interface HomeCalls {
  /** Read-only view of the call session; reactive where the call service keeps it so. */
  readonly session: HomeCallSession;
  syncLogin(profile: { nickName: string; avatar: string }): Promise<void>;
  syncPreferredDevices(): Promise<void>;
  handleIncomingGroupCancelSignal(message: ChatMessage): boolean;
  destroy(): Promise<void>;
}

export interface HomeSound {
  onLoginCompleted(): Promise<void>;
  play(): void;
  applyExternalSettingsUpdate(update: Record<string, unknown>): void;
  syncCurrentSettingsToServer(): Promise<void>;
}

export interface MomentsUnreadSummary {
  unreadMomentsUserCount: number;
  unreadNoticeCount: number;
  topUnreadUsers: unknown[];
}

export interface HomeMomentsUnread {
  readonly summary: MomentsUnreadSummary;
  refresh(): Promise<void>;
  clear(): void;
}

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

const idleCalls: HomeCalls = {
  session: IDLE_CALL_SESSION,
  syncLogin: async () => undefined,
  syncPreferredDevices: async () => undefined,
  handleIncomingGroupCancelSignal: () => false,
  destroy: async () => undefined,
};

const toCount = (value: unknown) => {
  const number = typeof value === 'string' ? Number(value) : value;
  return typeof number === 'number' && Number.isFinite(number) && number > 0 ? Math.floor(number) : 0;
};

/** The moments unread summary of the business backend; callers during a request share it. */
export function createMomentsUnreadStore(fetchSummary: () => Promise<unknown>): HomeMomentsUnread {
  const summary = reactive<MomentsUnreadSummary>({ unreadMomentsUserCount: 0, unreadNoticeCount: 0, topUnreadUsers: [] });
  let inFlight: Promise<void> | null = null;
  return {
    summary,
    refresh() {
      inFlight ??= (async () => {
        try {
          const data = (await fetchSummary()) as Record<string, unknown> | null;
          summary.unreadMomentsUserCount = toCount(data?.['unreadMomentsUserCount']);
          summary.unreadNoticeCount = toCount(data?.['unreadNoticeCount']);
          summary.topUnreadUsers = Array.isArray(data?.['topUnreadUsers']) ? (data['topUnreadUsers'] as unknown[]) : [];
        } finally {
          inFlight = null;
        }
      })();
      return inFlight;
    },
    clear() {
      summary.unreadMomentsUserCount = 0;
      summary.unreadNoticeCount = 0;
      summary.topUnreadUsers = [];
    },
  };
}

export async function fetchMomentsUnreadSummary(): Promise<unknown> {
  const answer = await ApiClient.get(ApiPaths.appMomentsUnreadSummary);
  return checkEnvelope(answer.data, '获取朋友圈未读失败').data ?? null;
}

export function createPageNeighbours(): HomeNeighbours {
  provideCallTones(callTonesOf(SoundService));
  return {
    attention: pageAttentionCenter(),
    calls: idleCalls,
    sound: SoundService,
    moments: createMomentsUnreadStore(fetchMomentsUnreadSummary),
    friendApi: FriendApi,
    friendOpQueue: createFriendOpQueue({ storage: StorageKv, api: FriendApi }),
    conversationMute: createConversationMuteService({ im: imService, notify: ConversationNotifyApi }),
  };
}
