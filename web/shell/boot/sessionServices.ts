import { pageAttentionCenter } from '../../calls/attention/attentionCenter';
import { imService } from '../../chat-service';
import { FriendApi } from '../../contacts/services/friendApi';
import { AuthApi, resolveImUserIdFromUserInfo, resolveUserIdFromUserInfo, type CaptchaImage, type RegisterConfig } from '../auth/authApi';

export interface LoginPrefetch {
  registerConfig: RegisterConfig;
  captcha: CaptchaImage;
}

/** What the boot and the root view need of the authentication service. */
export interface SessionAuth {
  getUserInfoWithAutoRefresh(): Promise<Record<string, unknown>>;
  /** The business sign-out; it removes the sign-in keys whatever the request does. */
  logout(): Promise<void>;
  resolveUserIdFromUserInfo(info: Record<string, unknown>): string | null;
  resolveImUserIdFromUserInfo(info: Record<string, unknown>): string | null;
  /** The sign-in view's register options and captcha, fetched while the splash is up; null when either fails. */
  prefetchLoginConfig(): Promise<LoginPrefetch | null>;
}

/** What the boot and the root view need of the chat service. */
export interface SessionChat {
  init(): Promise<boolean>;
  login(userId: string, userSig: string): Promise<boolean>;
  logout(): Promise<void>;
}

export interface SessionServices {
  auth: SessionAuth;
  chat: SessionChat;
  destroyCalls(): Promise<void>;
  clearAttentionBadges(): Promise<void>;
  /** What this page learnt about the signed-in user's contacts (how requesters found them). */
  forgetContactSearches(): void;
}

export const sessionServices: SessionServices = {
  auth: {
    getUserInfoWithAutoRefresh: () => AuthApi.getUserInfoWithAutoRefresh(),
    logout: () => AuthApi.logout(),
    resolveUserIdFromUserInfo,
    resolveImUserIdFromUserInfo,
    async prefetchLoginConfig() {
      try {
        const [registerConfig, captcha] = await Promise.all([AuthApi.getRegisterConfig(), AuthApi.getCodeImg()]);
        return { registerConfig, captcha };
      } catch {
        return null;
      }
    },
  },
  chat: {
    init: () => imService.init(),
    login: (userId, userSig) => imService.login(userId, userSig),
    logout: () => imService.logout(),
  },
  // The start-up sign-out runs before the home view exists, and only the home view makes a call
  // engine (and destroys it when it leaves or the session resets): there is none to tear down here.
  destroyCalls: async () => undefined,
  async clearAttentionBadges() {
    const attention = pageAttentionCenter();
    attention.syncDockBadge(0);
    attention.syncTopBarUnread(0);
    attention.clearWindowsAttention();
  },
  forgetContactSearches: () => FriendApi.clearSearchCaches(),
};

/** The lock screen's hold on this page's attention centre. */
export const lockAttention = { setLocked: (locked: boolean) => pageAttentionCenter().setLocked(locked) };
