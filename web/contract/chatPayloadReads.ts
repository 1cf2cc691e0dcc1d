import type { RecordReads } from './chatPayloadShapes';

/**
 * What the chat service reads of the records the chat SDK hands it, in its events and in the
 * answers of its calls, kind by kind (the alternatives it tries for a value, in turn). Where each
 * kind arrives is noted beside it.
 */
export const PAGE_READS = {
  // MESSAGE_RECEIVED, MESSAGE_MODIFIED, MESSAGE_REVOKED, MESSAGE_READ_BY_PEER; getMessageList's
  // messageList, sendMessage's message, findMessage.
  message: {
    anchors: ['ID', 'conversationID', 'flow', 'isPeerRead'],
    reads: [
      ['ID'],
      ['from', 'fromAccount', 'sender'],
      ['to'],
      ['conversationID', 'conversationId'],
      ['type', 'elemType'],
      ['flow'],
      ['payload'],
      ['time'],
      ['status'],
      ['cloudCustomData'],
      ['isPeerRead'],
      ['readReceiptInfo'],
      ['needReadReceipt'],
      ['isRevoked'],
      ['nick'],
      ['avatar'],
      ['nameCard'],
      ['sequence'],
    ],
  },
  // CONVERSATION_LIST_UPDATED; getConversationList's conversationList, getConversationProfile.
  conversation: {
    anchors: ['conversationID', 'unreadCount', 'lastMessage', 'groupAtInfoList'],
    reads: [['conversationID'], ['type'], ['unreadCount'], ['lastMessage'], ['isPinned'], ['messageRemindType'], ['userProfile'], ['groupProfile'], ['groupAtInfoList'], ['remark']],
  },
  // A conversation's lastMessage.
  lastMessage: {
    anchors: ['lastTime', 'lastSequence', 'messageForShow'],
    reads: [['lastTime'], ['lastSequence'], ['messageForShow'], ['fromAccount'], ['type'], ['payload'], ['isRevoked'], ['nick'], ['nameCard']],
  },
  // GROUP_LIST_UPDATED; getGroupList's groupList, getGroupProfile's group.
  group: {
    anchors: ['groupID', 'ownerID', 'selfInfo'],
    reads: [['groupID'], ['name'], ['avatar'], ['type'], ['ownerID'], ['memberCount'], ['notification'], ['introduction'], ['selfInfo'], ['muteAllMembers'], ['joinOption']],
  },
  // getGroupMemberList's memberList, getGroupMemberProfile.
  groupMember: {
    anchors: ['userID', 'nameCard', 'muteUntil'],
    reads: [['userID'], ['nick'], ['avatar'], ['role'], ['nameCard'], ['muteUntil']],
  },
  // PROFILE_UPDATED; getMyProfile, getUserProfile.
  profile: {
    anchors: ['userID', 'nick', 'selfSignature', 'allowType'],
    reads: [['userID'], ['nick'], ['avatar'], ['gender'], ['selfSignature'], ['allowType'], ['birthday'], ['location']],
  },
  // FRIEND_LIST_UPDATED; getFriendList.
  friend: {
    anchors: ['userID', 'remark', 'addTime'],
    reads: [['userID'], ['remark'], ['profile'], ['addTime']],
  },
  // FRIEND_APPLICATION_LIST_UPDATED's and getFriendApplicationList's friendApplicationList.
  friendApplication: {
    anchors: ['userID', 'wording', 'source', 'type'],
    reads: [['userID'], ['nick'], ['avatar'], ['wording'], ['source'], ['type']],
  },
  // MESSAGE_READ_RECEIPT_RECEIVED, one-to-one and in groups: the service finds the messages by id.
  peerReceipt: { anchors: ['userID', 'messageID', 'isPeerRead'], reads: [['messageID']] },
  groupReceipt: { anchors: ['groupID', 'messageID', 'readCount', 'unreadCount'], reads: [['messageID']] },
  // USER_STATUS_UPDATED.
  userStatus: { anchors: ['userID', 'statusType', 'customStatus'], reads: [['userID'], ['statusType']] },
  // GROUP_ATTRIBUTES_UPDATED.
  groupAttributes: { anchors: ['groupID', 'groupAttributes'], reads: [['groupID'], ['groupAttributes']] },
  // The answers' data around the records.
  conversationPage: { anchors: ['conversationList', 'isSyncCompleted'], reads: [['conversationList'], ['isSyncCompleted']] },
  messagePage: { anchors: ['messageList', 'isCompleted'], reads: [['messageList'], ['isCompleted'], ['nextReqMessageID']] },
  memberPage: { anchors: ['memberList', 'offset'], reads: [['memberList'], ['offset']] },
  applicationSnapshot: { anchors: ['friendApplicationList', 'unreadCount'], reads: [['friendApplicationList'], ['unreadCount']] },
} as const satisfies Record<string, RecordReads>;

export type PayloadKind = keyof typeof PAGE_READS;
