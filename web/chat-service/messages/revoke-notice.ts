import type { ChatMessage } from './chat-message';
import { toTrimmedText } from '../pickers/pickers';
import { resolveRevokedMessageText, type ConversationKind } from './previews';
import type { ReaderContext } from '../pickers/sender';

/**
 * The text shown in place of a recalled message, by the same rule as the normalised records,
 * for a row whose sender and names a view keeps from its cached copy.
 */
export function resolveChatMessageRevokeNotice(message: ChatMessage, kind: ConversationKind, reader: ReaderContext): string {
  const record = {
    ...message.rawMessage,
    fromAccount: '',
    sender: '',
    from: message.from,
    flow: message.flow,
    isSelf: message.isSelf,
    nick: message.nick,
    nameCard: message.nameCard,
    groupID: message.groupID,
    conversationID: message.conversationID,
    cloudCustomData: message.cloudCustomData || toTrimmedText(message.rawMessage['cloudCustomData']),
  };
  return resolveRevokedMessageText(record, kind, reader);
}
