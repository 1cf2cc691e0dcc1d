import { reactive } from 'vue';
import { imService, type ChatMessage } from '../chat-service';
import { FriendApi } from '../contacts/friendApi';
import { StorageKv } from '../shell/storage/storageKv';
import { ConversationNotifyApi, createConversationMuteService, type ConversationMuteService } from './conversationMute';
import { createFriendOpQueue, type FriendOpQueue } from './friendOpQueue';
import { ApiClient } from '../shell/api/apiClient';
import { ApiPaths } from '../shell/api/apiPaths';
import { checkEnvelope } from '../shell/api/envelope';
import { invokeNative, type NativeInvoke } from '../shell/native/invokeNative';
import { detectPlatform, type PlatformKind } from '../shell/platform/platform';

/**
 * What the main window asks of the services that other parts of the program own: the attention
 * centre, the call service, the tones, the moments summary, the friend backend and the friend
 * operation queue. The view takes them as one record so that tests hand in fakes, and so that
 * each owner's service replaces the stand-in here when it lands.
 */

export interface TrayHoverPayload {
  phase: string;
  rect?: unknown;
}

export interface AttentionItem {
  conversationId: string;
  title: string;
  body: string;
  avatar: string;
  unread: number;
  timestamp: number;
  kind: 'message' | 'calling' | 'friend-application' | 'group-application';
  targetType: 'conversation' | 'contact-panel';
  targetValue: string;
}

export interface WindowsAttentionState {
  conversationUnreadById: Record<string, number>;
  friendApplicationUnreadCount: number;
  groupApplicationUnreadCount: number;
}

export interface HomeAttention {
  readonly canUseSystemAttention: boolean;
  initMainWindowTracking(): Promise<void>;
  refreshForegroundFromDom(): void;
  notify(items: AttentionItem[]): void;
  syncTopBarUnread(count: number): void;
  syncDockBadge(count: number): void;
  reconcileWindowsAttention(state: WindowsAttentionState): void;
  dismissMessageAttention(conversationId?: string): void;
  handleTrayHover(payload: TrayHoverPayload): void;
  setPopupHovered(hovered: boolean): void;
  setIncomingCallWindowEnabled(enabled: boolean): void;
  dispose(): void;
}

export interface HomeCalls {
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

function wholeCount(count: number): number {
  return Number.isFinite(count) && count > 0 ? Math.floor(count) : 0;
}

/**
 * The part of the attention centre that the main window cannot do without: whether the window is
 * in the foreground, and the unread count on the tray (and the macOS dock). Pop-ups, tones and
 * blinking belong to the attention centre itself.
 */
export function createBasicAttention(platform: PlatformKind, invoke: NativeInvoke): HomeAttention {
  let foreground = true;
  const desktop = platform !== 'web';
  return {
    get canUseSystemAttention() {
      return !foreground;
    },
    async initMainWindowTracking() {
      foreground = typeof document === 'undefined' || (document.visibilityState === 'visible' && document.hasFocus());
    },
    refreshForegroundFromDom() {
      foreground = document.visibilityState === 'visible' && document.hasFocus();
    },
    notify: () => undefined,
    syncTopBarUnread(count) {
      if (desktop) void invoke('set_main_tray_unread_count', { count: wholeCount(count) }).catch(() => undefined);
    },
    syncDockBadge(count) {
      if (platform === 'macos') void invoke('set_macos_dock_badge', { count: wholeCount(count) }).catch(() => undefined);
    },
    reconcileWindowsAttention: () => undefined,
    dismissMessageAttention: () => undefined,
    handleTrayHover: () => undefined,
    setPopupHovered: () => undefined,
    setIncomingCallWindowEnabled: () => undefined,
    dispose: () => undefined,
  };
}

const idleCalls: HomeCalls = {
  syncLogin: async () => undefined,
  syncPreferredDevices: async () => undefined,
  handleIncomingGroupCancelSignal: () => false,
  destroy: async () => undefined,
};

const silentSound: HomeSound = {
  onLoginCompleted: async () => undefined,
  play: () => undefined,
  applyExternalSettingsUpdate: () => undefined,
  syncCurrentSettingsToServer: async () => undefined,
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
  return {
    attention: createBasicAttention(detectPlatform(), invokeNative),
    calls: idleCalls,
    sound: silentSound,
    moments: createMomentsUnreadStore(fetchMomentsUnreadSummary),
    friendApi: FriendApi,
    friendOpQueue: createFriendOpQueue({ storage: StorageKv, api: FriendApi }),
    conversationMute: createConversationMuteService({ im: imService, notify: ConversationNotifyApi }),
  };
}
