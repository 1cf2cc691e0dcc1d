import { CloudError, ERROR_CODES } from './errors.js';
import type { CloudHost } from './host.js';
import type { FriendApplication, Friendship, UserProfile } from './records.js';

export const ALLOW_ANY = 'AllowType_Type_AllowAny';
export const NEED_CONFIRM = 'AllowType_Type_NeedConfirm';
export const DENY_ANY = 'AllowType_Type_DenyAny';
export const SENT_TO_ME = 'Pendency_Type_ComeIn';
export const SENT_BY_ME = 'Pendency_Type_SendOut';
export const CHECK_BOTH_WAY = 'CheckResult_Type_BothWay';
export const CHECK_A_WITH_B = 'CheckResult_Type_AWithB';
export const CHECK_B_WITH_A = 'CheckResult_Type_BWithA';
export const CHECK_NO_RELATION = 'CheckResult_Type_NoRelation';

/** Result codes of the friend service, as the vendor cloud answers them. */
export const FRIEND_CODES = {
  pendingConsent: 30539,
  deniesAll: 30516,
  blockedByPeer: 30525,
  alreadyFriends: 30010,
} as const;

export interface FriendView {
  userID: string;
  remark: string;
  addTime: number;
  profile: UserProfile;
}

export interface FriendApplicationView {
  userID: string;
  nick: string;
  avatar: string;
  wording: string;
  source: string;
  time: number;
  type: string;
}

/** Friends, friend applications and the blacklist. */
export class ContactBook {
  constructor(private readonly host: CloudHost) {}

  friendList(viewer: string): FriendView[] {
    return this.host.state.friendships.filter((row) => row.ownerID === viewer).map((row) => this.friendView(row));
  }

  friendProfiles(viewer: string, userIDs: string[]): { userID: string; friendRemark: string; userProfile: UserProfile }[] {
    return this.host.state.friendships
      .filter((row) => row.ownerID === viewer && userIDs.includes(row.userID))
      .map((row) => ({ userID: row.userID, friendRemark: row.remark, userProfile: this.profileOf(row.userID) }));
  }

  isFriend(owner: string, userID: string): boolean {
    return this.host.state.friendships.some((row) => row.ownerID === owner && row.userID === userID);
  }

  checkFriend(viewer: string, userIDs: string[]): { userID: string; code: number; relation: string }[] {
    return userIDs.map((userID) => {
      const mine = this.isFriend(viewer, userID);
      const theirs = this.isFriend(userID, viewer);
      const relation = mine && theirs ? CHECK_BOTH_WAY : mine ? CHECK_A_WITH_B : theirs ? CHECK_B_WITH_A : CHECK_NO_RELATION;
      return { userID, code: 0, relation };
    });
  }

  /** Adds at once, files an application or refuses, by the peer's friend-adding rule. */
  addFriend(from: string, to: string, options: { source: string; wording: string; remark: string }): { userID: string; code: number; message: string } {
    const peer = this.host.account(to);
    if (!peer || to === from) throw new CloudError(ERROR_CODES.invalidParameter, 'invalid friend id');
    if (this.isBlocked(to, from)) throw new CloudError(FRIEND_CODES.blockedByPeer, 'you are in the blacklist of the peer');
    if (this.isFriend(from, to) && this.isFriend(to, from)) return { userID: to, code: FRIEND_CODES.alreadyFriends, message: 'already friends' };
    const rule = peer.profile.allowType ?? NEED_CONFIRM;
    if (rule === DENY_ANY) throw new CloudError(FRIEND_CODES.deniesAll, 'the peer refuses every friend request');
    if (rule === ALLOW_ANY) {
      this.befriend(from, to, options.remark, '');
      return { userID: to, code: 0, message: '' };
    }
    const state = this.host.state;
    state.friendApplications = state.friendApplications.filter((app) => !(app.from === from && app.to === to));
    state.friendApplications.push({ from, to, wording: options.wording, source: options.source, remark: options.remark, time: this.host.nowSeconds() });
    this.host.changed();
    this.announceApplications([from, to]);
    return { userID: to, code: FRIEND_CODES.pendingConsent, message: 'waiting for the peer to agree' };
  }

  applications(viewer: string): { friendApplicationList: FriendApplicationView[]; unreadCount: number } {
    const list = this.host.state.friendApplications
      .filter((app) => app.to === viewer || app.from === viewer)
      .map((app) => this.applicationView(viewer, app));
    return { friendApplicationList: list, unreadCount: list.filter((app) => app.type === SENT_TO_ME).length };
  }

  accept(viewer: string, applicant: string, remark: string): void {
    const application = this.takeApplication(applicant, viewer);
    this.befriend(applicant, viewer, application.remark, remark);
  }

  refuse(viewer: string, applicant: string): void {
    this.takeApplication(applicant, viewer);
    this.host.changed();
  }

  setRemark(viewer: string, userID: string, remark: string): void {
    const row = this.host.state.friendships.find((entry) => entry.ownerID === viewer && entry.userID === userID);
    if (!row) throw new CloudError(ERROR_CODES.invalidParameter, 'not a friend');
    row.remark = remark;
    this.host.changed();
    this.announceFriends([viewer]);
  }

  /** Deletes both ways, or only from the viewer's list. */
  deleteFriends(viewer: string, userIDs: string[], bothWays: boolean): void {
    const state = this.host.state;
    state.friendships = state.friendships.filter(
      (row) => !((row.ownerID === viewer && userIDs.includes(row.userID)) || (bothWays && row.userID === viewer && userIDs.includes(row.ownerID))),
    );
    this.host.changed();
    this.announceFriends(bothWays ? [viewer, ...userIDs] : [viewer]);
  }

  blacklist(viewer: string): string[] {
    return this.host.state.blocks.filter((entry) => entry.ownerID === viewer).map((entry) => entry.userID);
  }

  isBlocked(owner: string, userID: string): boolean {
    return this.host.state.blocks.some((entry) => entry.ownerID === owner && entry.userID === userID);
  }

  block(viewer: string, userIDs: string[]): void {
    for (const userID of userIDs) {
      if (!this.host.account(userID)) throw new CloudError(ERROR_CODES.invalidParameter, `no account ${userID}`);
      if (!this.isBlocked(viewer, userID)) this.host.state.blocks.push({ ownerID: viewer, userID });
    }
    this.host.changed();
    this.host.deliver(viewer, { name: 'blacklistUpdated', data: this.blacklist(viewer) });
  }

  unblock(viewer: string, userIDs: string[]): void {
    this.host.state.blocks = this.host.state.blocks.filter((entry) => !(entry.ownerID === viewer && userIDs.includes(entry.userID)));
    this.host.changed();
    this.host.deliver(viewer, { name: 'blacklistUpdated', data: this.blacklist(viewer) });
  }

  private befriend(applicant: string, peer: string, applicantRemark: string, peerRemark: string): void {
    const now = this.host.nowSeconds();
    const rows: Friendship[] = [
      { ownerID: applicant, userID: peer, remark: applicantRemark, addTime: now },
      { ownerID: peer, userID: applicant, remark: peerRemark, addTime: now },
    ];
    for (const row of rows) if (!this.isFriend(row.ownerID, row.userID)) this.host.state.friendships.push(row);
    this.host.changed();
    this.announceFriends([applicant, peer]);
  }

  private takeApplication(from: string, to: string): FriendApplication {
    const state = this.host.state;
    const application = state.friendApplications.find((app) => app.from === from && app.to === to);
    if (!application) throw new CloudError(ERROR_CODES.invalidParameter, 'no such friend application');
    state.friendApplications = state.friendApplications.filter((app) => app !== application);
    this.announceApplications([from, to]);
    return application;
  }

  private announceFriends(userIDs: string[]): void {
    for (const userID of new Set(userIDs)) this.host.deliver(userID, { name: 'friendListUpdated', data: this.friendList(userID) });
  }

  private announceApplications(userIDs: string[]): void {
    for (const userID of new Set(userIDs)) this.host.deliver(userID, { name: 'friendApplicationListUpdated', data: this.applications(userID) });
  }

  private friendView(row: Friendship): FriendView {
    return { userID: row.userID, remark: row.remark, addTime: row.addTime, profile: this.profileOf(row.userID) };
  }

  private applicationView(viewer: string, app: FriendApplication): FriendApplicationView {
    const other = app.to === viewer ? app.from : app.to;
    const profile = this.profileOf(other);
    return {
      userID: other,
      nick: profile.nick,
      avatar: profile.avatar,
      wording: app.wording,
      source: app.source,
      time: app.time,
      type: app.to === viewer ? SENT_TO_ME : SENT_BY_ME,
    };
  }

  private profileOf(userID: string): UserProfile {
    return { ...this.host.requireAccount(userID).profile };
  }
}
