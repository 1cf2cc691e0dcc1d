import { conversationIdFor } from './conversation-ids.js';
import type { Account, ElementType, StoredMessage } from './records.js';

/** The message record as the SDK hands it to one viewer. */
export interface MessageView {
  ID: string;
  conversationID: string;
  conversationType: string;
  type: ElementType;
  payload: Record<string, unknown>;
  to: string;
  from: string;
  flow: 'in' | 'out';
  time: number;
  sequence: number;
  clientSequence: number;
  random: number;
  clientTime: number;
  status: 'success';
  priority: 'Normal';
  nick: string;
  nameCard: string;
  avatar: string;
  isRevoked: boolean;
  isModified: boolean;
  /** The message's version: 0 as sent, one more with each change. */
  version: number;
  isDeleted: boolean;
  isPeerRead: boolean;
  isRead: boolean;
  needReadReceipt: boolean;
  readReceiptInfo: { readCount: number; unreadCount: number; isPeerRead: boolean };
  cloudCustomData: string;
  atUserList: string[];
  revoker: string;
  revokerInfo: { userID: string; nick: string; avatar: string };
  revokeReason: string;
}

const SHOW_TEXTS: Record<ElementType, string> = {
  TIMTextElem: '',
  TIMImageElem: '[图片]',
  TIMSoundElem: '[语音]',
  TIMVideoFileElem: '[视频]',
  TIMFileElem: '[文件]',
  TIMLocationElem: '[位置]',
  TIMFaceElem: '[动画表情]',
  TIMRelayElem: '[聊天记录]',
  TIMCustomElem: '[自定义消息]',
  TIMGroupTipElem: '[群提示消息]',
  TIMGroupSystemNoticeElem: '[群系统通知]',
};

export function messageForShow(message: Pick<StoredMessage, 'type' | 'payload' | 'isRevoked'>): string {
  if (message.isRevoked) return '消息已被撤回';
  if (message.type === 'TIMTextElem') {
    const text = message.payload['text'];
    return typeof text === 'string' ? text : '';
  }
  if (message.type === 'TIMCustomElem') {
    const description = message.payload['description'];
    if (typeof description === 'string' && description !== '') return description;
  }
  return SHOW_TEXTS[message.type];
}

export interface ViewContext {
  viewer: string;
  /** The number of members who could read the message besides its sender. */
  possibleReaders: number;
  account(userID: string): Account | undefined;
}

export function viewMessage(message: StoredMessage, context: ViewContext): MessageView {
  const { viewer } = context;
  const readers = message.readBy.filter((id) => id !== message.from).length;
  const isPeerRead = message.from === viewer && readers > 0;
  const revoker = context.account(message.revoker)?.profile;
  return {
    ID: message.ID,
    conversationID: conversationIdFor(viewer, message),
    conversationType: message.conversationType,
    type: message.type,
    payload: structuredClone(message.payload),
    to: message.to,
    from: message.from,
    flow: message.from === viewer ? 'out' : 'in',
    time: message.time,
    sequence: message.sequence,
    clientSequence: message.clientSequence,
    random: message.random,
    clientTime: message.clientTime,
    status: 'success',
    priority: 'Normal',
    nick: message.nick,
    nameCard: message.nameCard,
    avatar: message.avatar,
    isRevoked: message.isRevoked,
    isModified: message.isModified,
    version: message.version ?? 0,
    isDeleted: false,
    isPeerRead,
    isRead: message.from === viewer || message.readBy.includes(viewer),
    needReadReceipt: message.needReadReceipt,
    readReceiptInfo: {
      readCount: readers,
      unreadCount: Math.max(0, context.possibleReaders - readers),
      isPeerRead,
    },
    cloudCustomData: message.cloudCustomData,
    atUserList: [...message.atUserList],
    revoker: message.revoker,
    revokerInfo: { userID: message.revoker, nick: revoker?.nick ?? '', avatar: revoker?.avatar ?? '' },
    revokeReason: message.revokeReason,
  };
}
