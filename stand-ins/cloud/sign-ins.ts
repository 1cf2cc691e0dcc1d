import { createHash } from 'node:crypto';
import type { CallRooms } from './call-rooms.js';
import { CloudError, ERROR_CODES } from './errors.js';
import type { CloudPeer } from './events.js';
import type { Presence } from './presence.js';
import type { Account, UserProfile } from './records.js';

export function sha256(text: string): string {
  return createHash('sha256').update(text).digest('hex');
}

/** What signing in and out and changing a profile need of the cloud. */
export interface SignInCore {
  readonly appId: number;
  readonly peers: Map<string, CloudPeer>;
  readonly callRooms: CallRooms;
  readonly presence: Presence;
  account(userID: string): Account | undefined;
  requireAccount(userID: string): Account;
  changed(): void;
}

/** Sessions: signing in, signing out and kicking; and the profile a user changes. */
export const signInCalls = {
  /** Refuses a sign-in, or a packet's own credentials, that the cloud did not issue. */
  requireIssuedSig(this: SignInCore, appId: number, userID: string, userSig: string): void {
    if (appId !== this.appId) throw new CloudError(ERROR_CODES.wrongAppId, 'SDKAppID does not match');
    const account = this.account(userID);
    if (!account || !account.userSigHashes.includes(sha256(userSig))) {
      throw new CloudError(ERROR_CODES.userSigRefused, 'userSig verification failed');
    }
  },

  signIn(this: SignInCore & { requireIssuedSig(appId: number, userID: string, userSig: string): void }, peer: CloudPeer, appId: number, userID: string, userSig: string): void {
    this.requireIssuedSig(appId, userID, userSig);
    const previous = this.peers.get(userID);
    this.peers.set(userID, peer);
    if (previous && previous !== peer) {
      previous.deliver({ name: 'kickedOut', data: { type: 'multipleAccount' } });
      previous.detach();
      // The page put out by the new sign-in takes its call with it.
      this.callRooms.leaveAll(userID);
    }
    if (!previous) this.presence.announce(userID);
  },

  signOut(this: SignInCore, peer: CloudPeer): void {
    if (peer.userID === null || this.peers.get(peer.userID) !== peer) return;
    this.peers.delete(peer.userID);
    this.callRooms.leaveAll(peer.userID);
    this.presence.announce(peer.userID);
  },

  /** Ends a user's session as an administrator would, with the given kind of kick. */
  kick(this: SignInCore, userID: string, type = 'REST_API_Kick'): void {
    const peer = this.peers.get(userID);
    if (!peer) return;
    this.peers.delete(userID);
    peer.deliver({ name: 'kickedOut', data: { type } });
    peer.detach();
    this.callRooms.leaveAll(userID);
    this.presence.announce(userID);
  },

  updateProfile(this: SignInCore, userID: string, changes: Partial<Omit<UserProfile, 'userID'>>): UserProfile {
    const account = this.requireAccount(userID);
    account.profile = { ...account.profile, ...changes, userID };
    this.changed();
    for (const peer of this.peers.values()) peer.deliver({ name: 'profileUpdated', data: [{ ...account.profile }] });
    return { ...account.profile };
  },
};
