import { messageForShow, type MessageView } from './message-views.js';
import type { ConversationState, Group, UserProfile } from './records.js';

export interface LastMessageView {
  type: string;
  payload: Record<string, unknown>;
  lastTime: number;
  lastSequence: number;
  fromAccount: string;
  nick: string;
  nameCard: string;
  isPeerRead: boolean;
  isRevoked: boolean;
  messageForShow: string;
  cloudCustomData: string;
  revoker: string;
}

/** The conversation record as the SDK hands it to its owner. */
export interface ConversationView {
  conversationID: string;
  type: 'C2C' | 'GROUP';
  unreadCount: number;
  isPinned: boolean;
  messageRemindType: string;
  remark: string;
  userProfile?: { userID: string; nick: string; avatar: string };
  groupProfile?: { groupID: string; name: string; avatar: string; type: string; memberCount: number; ownerID: string };
  groupAtInfoList: { messageSequence: number; atType: number }[];
  lastMessage: LastMessageView;
  markList: number[];
  customData: string;
  conversationGroupList: string[];
  draftText: string;
}

function lastMessageOf(message: MessageView | null): LastMessageView {
  if (!message) {
    return {
      type: '',
      payload: {},
      lastTime: 0,
      lastSequence: 0,
      fromAccount: '',
      nick: '',
      nameCard: '',
      isPeerRead: false,
      isRevoked: false,
      messageForShow: '',
      cloudCustomData: '',
      revoker: '',
    };
  }
  return {
    type: message.type,
    payload: message.payload,
    lastTime: message.time,
    lastSequence: message.sequence,
    fromAccount: message.from,
    nick: message.nick,
    nameCard: message.nameCard,
    isPeerRead: message.isPeerRead,
    isRevoked: message.isRevoked,
    messageForShow: messageForShow(message),
    cloudCustomData: message.cloudCustomData,
    revoker: message.revoker,
  };
}

export function viewConversation(
  state: ConversationState,
  related: { lastMessage: MessageView | null; peer?: UserProfile; group?: Group },
): ConversationView {
  const view: ConversationView = {
    conversationID: state.conversationID,
    type: related.group ? 'GROUP' : 'C2C',
    unreadCount: state.unreadCount,
    isPinned: state.isPinned,
    messageRemindType: state.messageRemindType,
    remark: '',
    groupAtInfoList: state.atInfo.map((info) => ({ ...info })),
    lastMessage: lastMessageOf(related.lastMessage),
    markList: [],
    customData: '',
    conversationGroupList: [],
    draftText: '',
  };
  if (related.peer) {
    view.userProfile = { userID: related.peer.userID, nick: related.peer.nick, avatar: related.peer.avatar };
  }
  if (related.group) {
    const { groupID, name, avatar, type, ownerID, members } = related.group;
    view.groupProfile = { groupID, name, avatar, type, ownerID, memberCount: members.length };
  }
  return view;
}
