/** The cloud calls an SDK instance offers under the same name. */
export const INSTANCE_CLOUD_METHODS = [
  'login',
  'logout',
  'getMyProfile',
  'getUserProfile',
  'updateMyProfile',
  'getConversationList',
  'getConversationProfile',
  'pinConversation',
  'setMessageRemindType',
  'deleteConversation',
  'clearHistoryMessage',
  'getTotalUnreadMessageCount',
  'setMessageRead',
  'sendMessageReadReceipt',
  'sendMessage',
  'getMessageList',
  'revokeMessage',
  'modifyMessage',
  'deleteMessage',
  'getFriendList',
  'getFriendProfile',
  'checkFriend',
  'addFriend',
  'getFriendApplicationList',
  'acceptFriendApplication',
  'refuseFriendApplication',
  'updateFriend',
  'deleteFriend',
  'getBlacklist',
  'addToBlacklist',
  'removeFromBlacklist',
  'getUserStatus',
  'subscribeUserStatus',
  'unsubscribeUserStatus',
  'createGroup',
  'getGroupList',
  'getGroupProfile',
  'searchGroupByID',
  'joinGroup',
  'quitGroup',
  'dismissGroup',
  'updateGroupProfile',
  'addGroupMember',
  'deleteGroupMember',
  'changeGroupOwner',
  'setGroupMemberMuteTime',
  'setGroupMemberRole',
  'setGroupMemberNameCard',
  'getGroupMemberList',
  'getGroupMemberProfile',
  'getGroupApplicationList',
  'handleGroupApplication',
  'getGroupAttributes',
  'searchCloudUsers',
  'searchCloudGroups',
  'searchCloudGroupMembers',
  'searchCloudMessages',
] as const;

const UPLOAD_METHODS = ['uploadBegin', 'uploadChunk', 'uploadEnd'] as const;
/** The conversation list a page at a time, as the SDK's sync after sign-in asks for it. */
const SYNC_METHODS = ['syncConversationPage'] as const;

/** The methods an SDK client may call, by name, over either transport. */
export const CLOUD_METHODS = [...INSTANCE_CLOUD_METHODS, ...UPLOAD_METHODS, ...SYNC_METHODS] as const;

export type CloudMethod = (typeof CLOUD_METHODS)[number];

export function isCloudMethod(name: string): name is CloudMethod {
  return (CLOUD_METHODS as readonly string[]).includes(name);
}
