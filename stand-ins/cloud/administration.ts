import { randomBytes } from 'node:crypto';
import { conversationIdOf } from './conversation-ids.js';
import type { CloudPeer } from './events.js';
import type { Account, CloudSnapshot, ConversationState, Group, UserProfile } from './records.js';
import { sha256 } from './sign-ins.js';

const KEPT_USER_SIGS = 8;

/** What the business server and the tests need of the cloud to set it up and read it. */
export interface AdministrationCore {
  readonly state: CloudSnapshot;
  readonly peers: Map<string, CloudPeer>;
  readonly changeListeners: Set<() => void>;
  account(userID: string): Account | undefined;
  requireAccount(userID: string): Account;
  group(groupID: string): Group | undefined;
  conversationState(viewer: string, conversationID: string): ConversationState;
  changed(): void;
}

/** Accounts, signatures and groups as the business server and tests set them up, and the snapshot. */
export const administrationCalls = {
  snapshot(this: AdministrationCore): CloudSnapshot {
    return structuredClone(this.state);
  },

  onChange(this: AdministrationCore, listener: () => void): () => void {
    this.changeListeners.add(listener);
    return () => this.changeListeners.delete(listener);
  },

  ensureAccount(this: AdministrationCore, profile: Partial<UserProfile> & { userID: string }): UserProfile {
    const existing = this.account(profile.userID);
    if (existing) return existing.profile;
    const account: Account = {
      profile: { nick: '', avatar: '', selfSignature: '', gender: 'Gender_Type_Unknown', ...profile },
      userSigHashes: [],
    };
    this.state.accounts.push(account);
    this.changed();
    return account.profile;
  },

  /** A fresh user signature for the account; only its hash is kept. */
  issueUserSig(this: AdministrationCore, userID: string): string {
    const account = this.requireAccount(userID);
    const userSig = randomBytes(24).toString('base64url');
    account.userSigHashes = [...account.userSigHashes, sha256(userSig)].slice(-KEPT_USER_SIGS);
    this.changed();
    return userSig;
  },

  ensureGroup(this: AdministrationCore, group: Group): void {
    if (this.group(group.groupID)) return;
    this.state.groups.push(structuredClone(group));
    for (const member of group.members) this.conversationState(member.userID, conversationIdOf('GROUP', group.groupID));
    this.changed();
  },

  isOnline(this: AdministrationCore, userID: string): boolean {
    return this.peers.has(userID);
  },

  profile(this: AdministrationCore, userID: string): UserProfile | undefined {
    return this.account(userID)?.profile;
  },
};
