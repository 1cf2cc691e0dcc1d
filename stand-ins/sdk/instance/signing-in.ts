import type { EventKey } from '../constants.js';
import { isRecord, type Author } from '../messages.js';
import { ok } from './relaying.js';
import { endRelink, type RelinkCore } from './relink.js';

/** What signing in and out needs of the instance: its link and sign-in, and the sync it starts. */
export interface SigningInCore extends RelinkCore {
  author: Author | null;
  credentials: { userID: string; userSig: string } | null;
  ready: boolean;
  heldReady: (() => void) | null;
  heldConversationSync: (() => void) | null;
  localConversations: unknown[];
  readonly signedInUser: string;
  guard(method: string): Promise<void>;
  emit(key: EventKey, data: unknown, extra?: Record<string, unknown>): void;
  scheduleReady(): void;
}

/** The session's sign-in and sign-out, and what the SDK says of them. */
export const signingInCalls = {
  async login(this: SigningInCore, options: unknown): Promise<unknown> {
    await this.guard('login');
    const params = isRecord(options) ? options : {};
    const userID = typeof params['userID'] === 'string' ? params['userID'] : '';
    const userSig = typeof params['userSig'] === 'string' ? params['userSig'] : '';
    if (userID === '' || userSig === '') throw { code: 2000, message: 'userID and userSig are required' };
    const answer = await this.call('login', { SDKAppID: this.appId, userID, userSig });
    const profile = (await this.call('getMyProfile', {})) as Author;
    this.author = { userID, nick: profile.nick ?? '', avatar: profile.avatar ?? '' };
    this.credentials = { userID, userSig };
    this.totalUnread = Number(await this.call('getTotalUnreadMessageCount', {})) || 0;
    this.scheduleReady();
    return ok(answer);
  },

  /** A sign-out, also one while the link is down (the cloud ended that session with the link). */
  async logout(this: SigningInCore): Promise<unknown> {
    await this.guard('logout');
    const wasSignedIn = this.author !== null;
    if (this.link && this.author && !this.relink) await this.call('logout', {});
    this.signedOut();
    if (wasSignedIn) this.emit('SDK_NOT_READY', undefined);
    return ok({});
  },

  isReady(this: SigningInCore): boolean {
    return this.ready;
  },

  getLoginUser(this: SigningInCore): string {
    return this.signedInUser;
  },

  signedOut(this: SigningInCore): void {
    endRelink(this);
    this.author = null;
    this.credentials = null;
    this.ready = false;
    this.heldReady = null;
    this.heldConversationSync = null;
    this.localConversations = [];
    this.conversationSyncCompleted = false;
    this.lastSequences.clear();
  },
};
