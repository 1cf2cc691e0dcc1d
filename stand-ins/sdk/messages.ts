import type { MessageView } from '../cloud/message-views.js';
import type { ElementType } from '../cloud/records.js';

export type MessageStatus = 'unSend' | 'sending' | 'success' | 'fail';

/** A message as the SDK hands it to the page. */
export type SdkMessage = Omit<MessageView, 'status'> & { status: MessageStatus };

/** The options record of every create call. */
export interface CreateOptions {
  to: string;
  conversationType: string;
  payload?: unknown;
  needReadReceipt?: boolean;
  cloudCustomData?: string;
  onProgress?: (fraction: number) => void;
}

export interface Author {
  userID: string;
  nick: string;
  avatar: string;
}

let created = 0;

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A new outgoing message; its ID is kept when it is sent. */
export function newMessage(
  author: Author,
  options: CreateOptions,
  type: ElementType,
  payload: Record<string, unknown>,
  atUserList: string[] = [],
): SdkMessage {
  if (!isRecord(options) || typeof options.to !== 'string' || options.to === '') {
    throw { code: 2000, message: 'to is required' };
  }
  if (options.conversationType !== 'C2C' && options.conversationType !== 'GROUP') {
    throw { code: 2000, message: 'conversationType must be C2C or GROUP' };
  }
  created += 1;
  const nowMs = Date.now();
  const random = Math.floor(Math.random() * 0x7fffffff);
  return {
    ID: `${author.userID}-${nowMs}-${random}-${created}`,
    conversationID: `${options.conversationType}${options.to}`,
    conversationType: options.conversationType,
    type,
    payload,
    to: options.to,
    from: author.userID,
    flow: 'out',
    time: Math.floor(nowMs / 1000),
    sequence: 0,
    clientSequence: created,
    random,
    clientTime: Math.floor(nowMs / 1000),
    status: 'unSend',
    priority: 'Normal',
    nick: author.nick,
    nameCard: '',
    avatar: author.avatar,
    isRevoked: false,
    isModified: false,
    version: 0,
    isDeleted: false,
    isPeerRead: false,
    isRead: true,
    needReadReceipt: options.needReadReceipt === true,
    readReceiptInfo: { readCount: 0, unreadCount: 0, isPeerRead: false },
    cloudCustomData: typeof options.cloudCustomData === 'string' ? options.cloudCustomData : '',
    atUserList,
    revoker: '',
    revokerInfo: { userID: '', nick: '', avatar: '' },
    revokeReason: '',
  };
}

/** What travels to the cloud when a message is sent. */
export function draftOf(message: SdkMessage): Record<string, unknown> {
  return {
    ID: message.ID,
    conversationType: message.conversationType,
    to: message.to,
    type: message.type,
    payload: message.payload,
    cloudCustomData: message.cloudCustomData,
    needReadReceipt: message.needReadReceipt,
    atUserList: message.atUserList,
    clientTime: message.clientTime,
    random: message.random,
    clientSequence: message.clientSequence,
  };
}

export function idOf(record: unknown): string {
  if (!isRecord(record)) return '';
  for (const key of ['ID', 'msgID', 'id']) {
    const value = record[key];
    if (typeof value === 'string' && value !== '') return value;
  }
  return '';
}
