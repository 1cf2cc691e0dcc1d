import { noElementContent, type ChatMessage } from '../../chat-service';

/** A sent peer text message with every field present; `fields` override. */
export function chatMessage(fields: Partial<ChatMessage> = {}): ChatMessage {
  return {
    messageID: 'm1',
    conversationID: 'C2Cbob',
    kind: 'c2c',
    isSelf: false,
    from: 'bob',
    to: 'alice',
    userID: 'bob',
    groupID: '',
    type: 'TIMTextElem',
    flow: 'in',
    status: 'success',
    timestampMs: Date.UTC(2026, 0, 5, 9, 5, 0),
    sequence: 1,
    previewText: '',
    text: 'hello',
    customData: '',
    localCustomData: '',
    cloudCustomData: '',
    translatedText: '',
    avatar: '',
    nick: '',
    nameCard: '',
    ...noElementContent(),
    fileName: '',
    fileSize: 0,
    needReadReceipt: false,
    isPeerRead: false,
    isRevoked: false,
    sdkMessage: null,
    rawMessage: {},
    ...fields,
  };
}

export const ownMessage = (fields: Partial<ChatMessage> = {}): ChatMessage =>
  chatMessage({ isSelf: true, from: 'alice', flow: 'out', ...fields });
