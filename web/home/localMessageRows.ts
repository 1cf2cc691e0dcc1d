import { noElementContent, type ChatMessage } from '../chat-service';
import { applyLocalFileMetadataToNormalizedMessage } from '../chat-service/media-metadata';
import type { ConversationListItem } from './conversationRows';

/** Who sends, and when: what every local row takes from the main window. */
export interface LocalRowContext {
  loginUserId: string;
  profileName: string;
  profileAvatar: string;
  showReadStatus: boolean;
  nowMs: number;
  /** A number in [0, 1); its fraction digits make the id's random part. */
  random: number;
}

export function localMessageId(prefix: 'local-file-' | 'local-audio-' | 'local-video-', nowMs: number, random: number): string {
  return `${prefix}${nowMs}-${random.toString(36).slice(2, 8)}`;
}

/** The row shown for a file while it is prepared and uploaded, until the chat service's copy takes its place. */
export function buildLocalFileMessage(
  conversation: Pick<ConversationListItem, 'id' | 'kind' | 'userId'>,
  file: { fileName: string; fileSize: number },
  replyText: string,
  context: LocalRowContext,
): ChatMessage {
  const messageID = localMessageId('local-file-', context.nowMs, context.random);
  const isGroup = conversation.kind === 'group';
  const peer = isGroup ? '' : (conversation.userId ?? '');
  const groupID = isGroup ? conversation.id.replace(/^group/i, '') : '';
  const fileName = file.fileName.trim() || `file-${context.nowMs}`;
  const fileSize = Math.max(0, Number.isFinite(file.fileSize) ? file.fileSize : 0);
  const rawMessage = {
    ID: messageID,
    conversationID: conversation.id,
    type: 'TIMFileElem',
    flow: 'out',
    isSelf: true,
    status: 'unSend',
    time: Math.floor(context.nowMs / 1000),
    from: context.loginUserId,
    to: peer,
    userID: peer,
    groupID,
    cloudCustomData: replyText,
    payload: { fileName, name: fileName, fileSize, size: fileSize, fileUrl: '', url: '' },
  };
  return {
    messageID,
    conversationID: conversation.id,
    kind: conversation.kind,
    isSelf: true,
    from: context.loginUserId,
    to: peer,
    userID: peer,
    groupID,
    type: 'TIMFileElem',
    flow: 'out',
    status: 'unSend',
    timestampMs: context.nowMs,
    sequence: context.nowMs,
    previewText: '文件',
    text: '',
    customData: '',
    localCustomData: '',
    cloudCustomData: replyText,
    translatedText: '',
    avatar: context.profileAvatar,
    nick: context.profileName,
    nameCard: '',
    ...noElementContent(),
    fileName,
    fileSize,
    needReadReceipt: context.showReadStatus && !isGroup,
    isPeerRead: false,
    isRevoked: false,
    sdkMessage: { ...rawMessage },
    rawMessage,
  };
}

/** The chat service's record in the place of a file row, keeping the row's values where the record has none. */
export function mergeSentFileMessage(row: ChatMessage, record: ChatMessage): ChatMessage {
  return applyLocalFileMetadataToNormalizedMessage(record, { fileName: row.fileName, fileSize: row.fileSize, fileUrl: row.fileUrl });
}
