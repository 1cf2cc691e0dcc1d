/** The methods an SDK client may call, by name, over either transport. */
export const CLOUD_METHODS = [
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
  'uploadBegin',
  'uploadChunk',
  'uploadEnd',
] as const;

export type CloudMethod = (typeof CLOUD_METHODS)[number];

export function isCloudMethod(name: string): name is CloudMethod {
  return (CLOUD_METHODS as readonly string[]).includes(name);
}
