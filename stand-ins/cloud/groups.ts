import { CloudError, ERROR_CODES } from './errors.js';
import type { CloudHost } from './host.js';
import type { Group, GroupApplication, GroupMember, InviteOption, JoinOption, MemberRole } from './records.js';

export const GROUP_TYPES = ['Public', 'Private', 'ChatRoom', 'AVChatRoom', 'Community'] as const;
export const GROUP_CODES = {
  alreadyMember: 10013,
  ownerCannotQuit: 10009,
  mutedMember: 10017,
} as const;

/** Group tip operation types as the vendor cloud writes them. */
const TIP = { join: 1, quit: 2, kicked: 3, setAdmin: 4, cancelAdmin: 5, profile: 6, memberProfile: 7 } as const;

const DEFAULT_JOIN_OPTION: Record<string, JoinOption> = {
  Public: 'NeedPermission',
  Private: 'DisableApply',
  ChatRoom: 'FreeAccess',
  AVChatRoom: 'FreeAccess',
  Community: 'FreeAccess',
};

export interface MemberView {
  userID: string;
  nick: string;
  avatar: string;
  role: MemberRole;
  nameCard: string;
  muteUntil: number;
  joinTime: number;
}

export interface GroupView {
  groupID: string;
  name: string;
  avatar: string;
  type: string;
  ownerID: string;
  memberCount: number;
  notification: string;
  introduction: string;
  joinOption: JoinOption;
  inviteOption: InviteOption;
  muteAllMembers: boolean;
  createTime: number;
  groupCustomField: { key: string; value: string }[];
  selfInfo: { role: string; nameCard: string; muteTime: number; joinTime: number };
}

export interface CreateGroupRequest {
  type: string;
  name: string;
  avatar: string;
  memberIDs: string[];
}

export interface GroupProfileChanges {
  name?: string;
  avatar?: string;
  notification?: string;
  introduction?: string;
  muteAllMembers?: boolean;
  joinOption?: JoinOption;
  inviteOption?: InviteOption;
  customFields?: { key: string; value: string }[];
}

function refuse(message: string): never {
  throw new CloudError(ERROR_CODES.noPermission, message);
}

/** Groups of every type: their lifecycle, members, roles, muting and join applications. */
export class GroupDesk {
  constructor(private readonly host: CloudHost) {}

  create(owner: string, request: CreateGroupRequest): GroupView {
    if (!(GROUP_TYPES as readonly string[]).includes(request.type)) throw new CloudError(ERROR_CODES.invalidParameter, 'invalid group type');
    if (request.name.trim() === '') throw new CloudError(ERROR_CODES.invalidParameter, 'name is required');
    const now = this.host.nowSeconds();
    const memberIDs = [...new Set(request.memberIDs)].filter((id) => id !== owner);
    for (const id of memberIDs) this.host.requireAccount(id);
    const group: Group = {
      groupID: `@TGS#${this.host.nextId('g')}`,
      name: request.name,
      avatar: request.avatar,
      type: request.type,
      ownerID: owner,
      members: [
        { userID: owner, role: 'Owner', nameCard: '', joinTime: now },
        ...memberIDs.map((userID) => ({ userID, role: 'Member' as const, nameCard: '', joinTime: now })),
      ],
      joinOption: DEFAULT_JOIN_OPTION[request.type] ?? 'NeedPermission',
      inviteOption: 'FreeAccess',
      createTime: now,
    };
    this.host.state.groups.push(group);
    this.host.changed();
    for (const member of group.members) this.host.openGroupConversation(member.userID, group.groupID);
    this.announceGroups(group.members.map((member) => member.userID));
    return this.view(owner, group);
  }

  list(viewer: string): GroupView[] {
    return this.host.state.groups.filter((group) => this.memberOf(group, viewer)).map((group) => this.view(viewer, group));
  }

  profile(viewer: string, groupID: string): GroupView {
    const group = this.host.requireGroup(groupID);
    if (!this.memberOf(group, viewer) && group.type === 'Private') refuse('not a member of the group');
    return this.view(viewer, group);
  }

  /** A group by id for anyone but its work groups, which cannot be found from outside. */
  searchByID(viewer: string, groupID: string): GroupView {
    const group = this.host.requireGroup(groupID);
    if (group.type === 'Private' && !this.memberOf(group, viewer)) throw new CloudError(ERROR_CODES.groupNotFound, 'group does not exist');
    return this.view(viewer, group);
  }

  join(viewer: string, groupID: string, applyMessage: string): { status: 'JoinedSuccess' | 'WaitAdminApproval' } {
    const group = this.host.requireGroup(groupID);
    if (this.memberOf(group, viewer)) throw new CloudError(GROUP_CODES.alreadyMember, 'already in group');
    const option = this.joinOptionOf(group);
    if (option === 'DisableApply') refuse('group has been forbidden to apply');
    if (option === 'FreeAccess') {
      this.addMember(group, viewer, viewer);
      return { status: 'JoinedSuccess' };
    }
    const applications = this.host.state.groupApplications;
    if (!applications.some((app) => app.groupID === groupID && app.from === viewer)) {
      applications.push({ applicationID: this.host.nextId('apply'), groupID, from: viewer, message: applyMessage, time: this.host.nowSeconds() });
      this.host.changed();
    }
    return { status: 'WaitAdminApproval' };
  }

  quit(viewer: string, groupID: string): void {
    const group = this.requireMembership(groupID, viewer);
    if (group.ownerID === viewer && group.type !== 'Private') throw new CloudError(GROUP_CODES.ownerCannotQuit, 'the group owner cannot quit');
    this.host.postGroupTip(groupID, { operationType: TIP.quit, operatorID: viewer, userIDList: [viewer] });
    this.removeMembers(group, [viewer]);
  }

  dismiss(viewer: string, groupID: string): void {
    const group = this.requireMembership(groupID, viewer);
    if (group.ownerID !== viewer) refuse('only the owner may dismiss the group');
    const members = group.members.map((member) => member.userID);
    const state = this.host.state;
    state.groups = state.groups.filter((candidate) => candidate !== group);
    state.conversations = state.conversations.filter((conversation) => conversation.conversationID !== `GROUP${groupID}`);
    state.groupApplications = state.groupApplications.filter((app) => app.groupID !== groupID);
    this.host.changed();
    this.announceGroups(members);
    this.host.publishConversations(members);
  }

  updateProfile(viewer: string, groupID: string, changes: GroupProfileChanges): void {
    const group = this.requireMembership(groupID, viewer);
    this.requireManager(group, viewer);
    if (changes.name !== undefined) group.name = changes.name;
    if (changes.avatar !== undefined) group.avatar = changes.avatar;
    if (changes.notification !== undefined) group.notification = changes.notification;
    if (changes.introduction !== undefined) group.introduction = changes.introduction;
    if (changes.muteAllMembers !== undefined) group.muteAllMembers = changes.muteAllMembers;
    if (changes.joinOption !== undefined) group.joinOption = changes.joinOption;
    if (changes.inviteOption !== undefined) group.inviteOption = changes.inviteOption;
    if (changes.customFields) group.customInfo = { ...group.customInfo, ...Object.fromEntries(changes.customFields.map((f) => [f.key, f.value])) };
    this.host.changed();
    const newGroupProfile = Object.fromEntries(Object.entries(changes).filter(([key]) => key !== 'customFields'));
    this.host.postGroupTip(groupID, { operationType: TIP.profile, operatorID: viewer, newGroupProfile });
    this.announceGroups(group.members.map((member) => member.userID));
  }

  addMembers(viewer: string, groupID: string, userIDs: string[]): { successUserIDList: string[]; existedUserIDList: string[] } {
    const group = this.requireMembership(groupID, viewer);
    const option = group.inviteOption ?? 'FreeAccess';
    if (option !== 'FreeAccess' && !this.isManager(group, viewer)) {
      if (option === 'DisableInvite') refuse('the group does not enable invite');
      refuse('inviting needs the approval of an administrator');
    }
    const existed = userIDs.filter((id) => this.memberOf(group, id));
    const added = [...new Set(userIDs.filter((id) => !this.memberOf(group, id)))];
    for (const id of added) this.host.requireAccount(id);
    for (const id of added) this.addMember(group, id, viewer);
    return { successUserIDList: added, existedUserIDList: existed };
  }

  deleteMembers(viewer: string, groupID: string, userIDs: string[]): { userIDList: string[] } {
    const group = this.requireMembership(groupID, viewer);
    this.requireManager(group, viewer);
    const viewerRole = this.roleOf(group, viewer);
    const targets = [...new Set(userIDs)].filter((id) => this.memberOf(group, id));
    for (const id of targets) {
      const role = this.roleOf(group, id);
      if (id === viewer || role === 'Owner' || (role === 'Admin' && viewerRole !== 'Owner')) refuse('no permission to remove this member');
    }
    if (targets.length === 0) return { userIDList: [] };
    this.host.postGroupTip(groupID, { operationType: TIP.kicked, operatorID: viewer, userIDList: targets });
    this.removeMembers(group, targets);
    return { userIDList: targets };
  }

  changeOwner(viewer: string, groupID: string, newOwnerID: string): void {
    const group = this.requireMembership(groupID, viewer);
    if (group.ownerID !== viewer) refuse('only the owner may hand the group over');
    const next = group.members.find((member) => member.userID === newOwnerID);
    if (!next || newOwnerID === viewer) throw new CloudError(ERROR_CODES.invalidParameter, 'the new owner must be another member');
    const previous = group.members.find((member) => member.userID === viewer)!;
    previous.role = 'Member';
    next.role = 'Owner';
    group.ownerID = newOwnerID;
    this.host.changed();
    this.host.postGroupTip(groupID, { operationType: TIP.profile, operatorID: viewer, newGroupProfile: { ownerID: newOwnerID } });
    this.announceGroups(group.members.map((member) => member.userID));
  }

  setMuteTime(viewer: string, groupID: string, userID: string, seconds: number): void {
    const group = this.requireMembership(groupID, viewer);
    this.requireManager(group, viewer);
    const target = this.requireMember(group, userID);
    if (target.role === 'Owner' || (target.role === 'Admin' && this.roleOf(group, viewer) !== 'Owner')) refuse('no permission to mute this member');
    target.muteUntil = seconds > 0 ? this.host.nowSeconds() + seconds : 0;
    this.host.changed();
    this.host.postGroupTip(groupID, {
      operationType: TIP.memberProfile,
      operatorID: viewer,
      userIDList: [userID],
      memberList: [{ userID, muteTime: seconds }],
    });
  }

  setRole(viewer: string, groupID: string, userID: string, role: string): void {
    const group = this.requireMembership(groupID, viewer);
    if (group.ownerID !== viewer) refuse('only the owner may change roles');
    if (role !== 'Admin' && role !== 'Member') throw new CloudError(ERROR_CODES.invalidParameter, 'invalid role');
    const target = this.requireMember(group, userID);
    if (target.role === 'Owner') refuse('the owner keeps its role');
    target.role = role;
    this.host.changed();
    this.host.postGroupTip(groupID, { operationType: role === 'Admin' ? TIP.setAdmin : TIP.cancelAdmin, operatorID: viewer, userIDList: [userID] });
    this.announceGroups(group.members.map((member) => member.userID));
  }

  setNameCard(viewer: string, groupID: string, userID: string, nameCard: string): void {
    const group = this.requireMembership(groupID, viewer);
    if (userID !== viewer) this.requireManager(group, viewer);
    this.requireMember(group, userID).nameCard = nameCard;
    this.host.changed();
  }

  members(viewer: string, groupID: string, count: number, offset: number): { memberList: MemberView[]; offset: number } {
    const group = this.requireMembership(groupID, viewer);
    const page = group.members.slice(offset, offset + count);
    const next = offset + page.length;
    return { memberList: page.map((member) => this.memberView(member)), offset: next < group.members.length ? next : 0 };
  }

  memberProfiles(viewer: string, groupID: string, userIDs: string[]): { memberList: MemberView[] } {
    const group = this.requireMembership(groupID, viewer);
    return { memberList: group.members.filter((member) => userIDs.includes(member.userID)).map((member) => this.memberView(member)) };
  }

  /** The pending applications of the groups the viewer owns or administers. */
  applications(viewer: string): { applicationList: Record<string, unknown>[] } {
    const managed = new Set(this.host.state.groups.filter((group) => this.isManager(group, viewer)).map((group) => group.groupID));
    return {
      applicationList: this.host.state.groupApplications.filter((app) => managed.has(app.groupID)).map((app) => this.applicationView(app)),
    };
  }

  handleApplication(viewer: string, applicationID: string, agree: boolean): void {
    const state = this.host.state;
    const application = state.groupApplications.find((app) => app.applicationID === applicationID);
    if (!application) throw new CloudError(ERROR_CODES.invalidParameter, 'no such group application');
    const group = this.requireMembership(application.groupID, viewer);
    this.requireManager(group, viewer);
    state.groupApplications = state.groupApplications.filter((app) => app !== application);
    this.host.changed();
    if (agree && !this.memberOf(group, application.from)) this.addMember(group, application.from, viewer);
  }

  attributes(viewer: string, groupID: string): Record<string, string> {
    return { ...this.requireMembership(groupID, viewer).attributes };
  }

  /** Administration (tests): sets attributes as the call service would. */
  setAttributes(groupID: string, attributes: Record<string, string>): void {
    const group = this.host.requireGroup(groupID);
    group.attributes = { ...group.attributes, ...attributes };
    this.host.changed();
  }

  /** Refuses a message of a member who may not speak now. */
  requireMaySpeak(groupID: string, userID: string): void {
    const group = this.host.group(groupID);
    const member = group?.members.find((candidate) => candidate.userID === userID);
    if (!group || !member) return;
    const muted = (member.muteUntil ?? 0) > this.host.nowSeconds() || (group.muteAllMembers === true && member.role === 'Member');
    if (muted) throw new CloudError(GROUP_CODES.mutedMember, 'you have been forbidden to speak');
  }

  private addMember(group: Group, userID: string, operatorID: string): void {
    group.members.push({ userID, role: 'Member', nameCard: '', joinTime: this.host.nowSeconds() });
    this.host.changed();
    this.host.openGroupConversation(userID, group.groupID);
    this.host.postGroupTip(group.groupID, { operationType: TIP.join, operatorID, userIDList: [userID] });
    this.announceGroups([userID]);
  }

  private removeMembers(group: Group, userIDs: string[]): void {
    group.members = group.members.filter((member) => !userIDs.includes(member.userID));
    this.host.state.conversations = this.host.state.conversations.filter(
      (conversation) => !(conversation.conversationID === `GROUP${group.groupID}` && userIDs.includes(conversation.ownerID)),
    );
    this.host.changed();
    this.announceGroups(userIDs);
    this.host.publishConversations(userIDs);
  }

  private announceGroups(userIDs: string[]): void {
    for (const userID of new Set(userIDs)) this.host.deliver(userID, { name: 'groupListUpdated', data: this.list(userID) });
  }

  private joinOptionOf(group: Group): JoinOption {
    return group.joinOption ?? DEFAULT_JOIN_OPTION[group.type] ?? 'NeedPermission';
  }

  private memberOf(group: Group, userID: string): boolean {
    return group.members.some((member) => member.userID === userID);
  }

  private roleOf(group: Group, userID: string): MemberRole | undefined {
    return group.members.find((member) => member.userID === userID)?.role;
  }

  private isManager(group: Group, userID: string): boolean {
    const role = this.roleOf(group, userID);
    return role === 'Owner' || role === 'Admin';
  }

  private requireManager(group: Group, userID: string): void {
    if (!this.isManager(group, userID)) refuse('only the owner or an administrator may do this');
  }

  private requireMembership(groupID: string, userID: string): Group {
    const group = this.host.requireGroup(groupID);
    if (!this.memberOf(group, userID)) refuse('not a member of the group');
    return group;
  }

  private requireMember(group: Group, userID: string): GroupMember {
    const member = group.members.find((candidate) => candidate.userID === userID);
    if (!member) throw new CloudError(ERROR_CODES.invalidParameter, 'not a member of the group');
    return member;
  }

  private memberView(member: GroupMember): MemberView {
    const profile = this.host.account(member.userID)?.profile;
    return {
      userID: member.userID,
      nick: profile?.nick ?? '',
      avatar: profile?.avatar ?? '',
      role: member.role,
      nameCard: member.nameCard,
      muteUntil: member.muteUntil ?? 0,
      joinTime: member.joinTime ?? 0,
    };
  }

  private applicationView(app: GroupApplication): Record<string, unknown> {
    const group = this.host.group(app.groupID);
    const profile = this.host.account(app.from)?.profile;
    return {
      applicationID: app.applicationID,
      groupID: app.groupID,
      groupName: group?.name ?? '',
      applicant: app.from,
      applicantNick: profile?.nick ?? '',
      applicantAvatar: profile?.avatar ?? '',
      note: app.message,
      applicationType: 0,
      userID: group?.ownerID ?? '',
    };
  }

  private view(viewer: string, group: Group): GroupView {
    const self = group.members.find((member) => member.userID === viewer);
    return {
      groupID: group.groupID,
      name: group.name,
      avatar: group.avatar,
      type: group.type,
      ownerID: group.ownerID,
      memberCount: group.members.length,
      notification: group.notification ?? '',
      introduction: group.introduction ?? '',
      joinOption: this.joinOptionOf(group),
      inviteOption: group.inviteOption ?? 'FreeAccess',
      muteAllMembers: group.muteAllMembers ?? false,
      createTime: group.createTime ?? 0,
      groupCustomField: Object.entries(group.customInfo ?? {}).map(([key, value]) => ({ key, value })),
      selfInfo: { role: self?.role ?? '', nameCard: self?.nameCard ?? '', muteTime: self?.muteUntil ?? 0, joinTime: self?.joinTime ?? 0 },
    };
  }
}
