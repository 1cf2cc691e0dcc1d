import type { ChatCloud } from './cloud.js';
import { CloudError, ERROR_CODES } from './errors.js';
import type { GroupProfileChanges } from './groups.js';
import type { CloudMethod } from './methods.js';
import { asParams, optionalBool, optionalNumber, optionalText, requireText, textList, type Params } from './params.js';
import type { InviteOption, JoinOption } from './records.js';

const JOIN_OPTIONS: readonly JoinOption[] = ['FreeAccess', 'NeedPermission', 'DisableApply'];
const INVITE_OPTIONS: readonly InviteOption[] = ['FreeAccess', 'NeedPermission', 'DisableInvite'];

function paging(params: Params): { count: number; cursor: string } {
  return { count: optionalNumber(params, 'count') ?? 20, cursor: optionalText(params, 'cursor') ?? '' };
}

function keywordOf(params: Params): string {
  const keyword = textList(params, 'keywordList')[0]?.trim() ?? '';
  if (keyword === '') throw new CloudError(ERROR_CODES.invalidParameter, 'keywordList is required');
  return keyword;
}

function profileChanges(params: Params): GroupProfileChanges {
  const changes: GroupProfileChanges = {};
  for (const key of ['name', 'avatar', 'notification', 'introduction'] as const) {
    const value = optionalText(params, key);
    if (value !== undefined) changes[key] = value;
  }
  const muteAll = optionalBool(params, 'muteAllMembers');
  if (muteAll !== undefined) changes.muteAllMembers = muteAll;
  const join = optionalText(params, 'joinOption');
  if (join !== undefined) {
    if (!JOIN_OPTIONS.includes(join as JoinOption)) throw new CloudError(ERROR_CODES.invalidParameter, 'invalid joinOption');
    changes.joinOption = join as JoinOption;
  }
  const invite = optionalText(params, 'inviteOption');
  if (invite !== undefined) {
    if (!INVITE_OPTIONS.includes(invite as InviteOption)) throw new CloudError(ERROR_CODES.invalidParameter, 'invalid inviteOption');
    changes.inviteOption = invite as InviteOption;
  }
  const fields = params['groupCustomField'];
  if (Array.isArray(fields)) {
    changes.customFields = fields.map(asParams).map((field) => ({ key: String(field['key'] ?? ''), value: String(field['value'] ?? '') }));
  }
  return changes;
}

/** The friend, blacklist, status, group and search calls of one signed-in user. */
export function callSocial(cloud: ChatCloud, me: string, method: CloudMethod, params: Params): unknown {
  const { contacts, groups, presence, search } = cloud;
  switch (method) {
    case 'getFriendList':
      return contacts.friendList(me);
    case 'getFriendProfile':
      return { friendList: contacts.friendProfiles(me, textList(params, 'userIDList')) };
    case 'checkFriend':
      return { successUserIDList: contacts.checkFriend(me, textList(params, 'userIDList')) };
    case 'addFriend':
      return contacts.addFriend(me, requireText(params, 'to'), {
        source: optionalText(params, 'source') ?? '',
        wording: optionalText(params, 'wording') ?? '',
        remark: optionalText(params, 'remark') ?? '',
      });
    case 'getFriendApplicationList':
      return contacts.applications(me);
    case 'acceptFriendApplication':
      contacts.accept(me, requireText(params, 'userID'), optionalText(params, 'remark') ?? '');
      return {};
    case 'refuseFriendApplication':
      contacts.refuse(me, requireText(params, 'userID'));
      return {};
    case 'updateFriend':
      contacts.setRemark(me, requireText(params, 'userID'), optionalText(params, 'remark') ?? '');
      return {};
    case 'deleteFriend':
      contacts.deleteFriends(me, textList(params, 'userIDList'), optionalText(params, 'type') !== 'Delete_Type_Single');
      return { successUserIDList: textList(params, 'userIDList').map((userID) => ({ userID })) };
    case 'getBlacklist':
      return contacts.blacklist(me);
    case 'addToBlacklist':
      contacts.block(me, textList(params, 'userIDList'));
      return contacts.blacklist(me);
    case 'removeFromBlacklist':
      contacts.unblock(me, textList(params, 'userIDList'));
      return contacts.blacklist(me);
    case 'getUserStatus':
      return presence.statuses(textList(params, 'userIDList'));
    case 'subscribeUserStatus':
      return presence.subscribe(me, textList(params, 'userIDList'));
    case 'unsubscribeUserStatus':
      presence.unsubscribe(me, Array.isArray(params['userIDList']) ? textList(params, 'userIDList') : null);
      return { failureUserList: [] };
    case 'createGroup': {
      const members = Array.isArray(params['memberList']) ? params['memberList'].map(asParams).map((m) => String(m['userID'] ?? '')) : [];
      return { group: groups.create(me, { type: requireText(params, 'type'), name: requireText(params, 'name'), avatar: optionalText(params, 'avatar') ?? '', memberIDs: members.filter(Boolean) }) };
    }
    case 'getGroupList':
      return { groupList: groups.list(me) };
    case 'getGroupProfile':
      return { group: groups.profile(me, requireText(params, 'groupID')) };
    case 'searchGroupByID':
      return { group: groups.searchByID(me, requireText(params, 'groupID')) };
    case 'joinGroup':
      return groups.join(me, requireText(params, 'groupID'), optionalText(params, 'applyMessage') ?? '');
    case 'quitGroup':
      groups.quit(me, requireText(params, 'groupID'));
      return { groupID: params['groupID'] };
    case 'dismissGroup':
      groups.dismiss(me, requireText(params, 'groupID'));
      return { groupID: params['groupID'] };
    case 'updateGroupProfile':
      groups.updateProfile(me, requireText(params, 'groupID'), profileChanges(params));
      return { group: groups.profile(me, requireText(params, 'groupID')) };
    case 'addGroupMember':
      return groups.addMembers(me, requireText(params, 'groupID'), textList(params, 'userIDList'));
    case 'deleteGroupMember':
      return groups.deleteMembers(me, requireText(params, 'groupID'), textList(params, 'userIDList'));
    case 'changeGroupOwner':
      groups.changeOwner(me, requireText(params, 'groupID'), requireText(params, 'newOwnerID'));
      return {};
    case 'setGroupMemberMuteTime':
      groups.setMuteTime(me, requireText(params, 'groupID'), requireText(params, 'userID'), optionalNumber(params, 'muteTime') ?? 0);
      return {};
    case 'setGroupMemberRole':
      groups.setRole(me, requireText(params, 'groupID'), requireText(params, 'userID'), requireText(params, 'role'));
      return {};
    case 'setGroupMemberNameCard':
      groups.setNameCard(me, requireText(params, 'groupID'), optionalText(params, 'userID') || me, requireText(params, 'nameCard'));
      return {};
    case 'getGroupMemberList':
      return groups.members(me, requireText(params, 'groupID'), Math.min(100, Math.max(1, optionalNumber(params, 'count') ?? 15)), optionalNumber(params, 'offset') ?? 0);
    case 'getGroupMemberProfile':
      return groups.memberProfiles(me, requireText(params, 'groupID'), textList(params, 'userIDList'));
    case 'getGroupApplicationList':
      return groups.applications(me);
    case 'handleGroupApplication':
      groups.handleApplication(me, requireText(asParams(params['application']), 'applicationID'), optionalText(params, 'handleAction') === 'Agree');
      return {};
    case 'getGroupAttributes': {
      const groupID = requireText(params, 'groupID');
      return { groupAttributes: { ...groups.attributes(me, groupID), ...cloud.callRooms.attributesOf(groupID) } };
    }
    case 'searchCloudUsers':
      return search.users(keywordOf(params), paging(params));
    case 'searchCloudGroups':
      return search.groups(me, keywordOf(params), paging(params));
    case 'searchCloudGroupMembers':
      return search.members(me, keywordOf(params), textList(params, 'groupIDList'), paging(params));
    case 'searchCloudMessages':
      return search.messages(me, keywordOf(params), optionalText(params, 'conversationID') ?? '', paging(params));
    default:
      throw new CloudError(ERROR_CODES.invalidParameter, `unknown method ${method}`);
  }
}
