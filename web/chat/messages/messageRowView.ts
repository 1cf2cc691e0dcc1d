import type { ChatMessage } from '../../chat-service';
import { isSafeImageUrl } from '../../shell/widgets/safeImageUrl';
import { trimmed } from './messageKind';

export interface ContextMenuRequest {
  message: ChatMessage;
  clientX: number;
  clientY: number;
}

export interface RowIdentity {
  selfName?: string;
  selfAvatar?: string;
  conversationKind: 'c2c' | 'group' | string;
  conversationTitle?: string;
  conversationAvatar?: string;
}

export function rowSenderName(message: ChatMessage, identity: RowIdentity): string {
  if (message.isSelf) return trimmed(identity.selfName) || '我';
  if (identity.conversationKind !== 'group') return trimmed(identity.conversationTitle) || trimmed(message.from) || '对方';
  return trimmed(message.nameCard) || trimmed(message.nick) || trimmed(message.from) || '群成员';
}

/** A picture address to show, or empty: addresses from peers pass only with the schemes pictures may use. */
const shownPicture = (address: string | undefined) => (isSafeImageUrl(address) ? address.trim() : '');

export function rowAvatar(message: ChatMessage, identity: RowIdentity): string {
  if (message.isSelf) return shownPicture(identity.selfAvatar);
  const own = shownPicture(message.avatar);
  if (own) return own;
  return identity.conversationKind === 'group' ? '' : shownPicture(identity.conversationAvatar);
}


/** The sender's user id for profile and mention actions: `from`, or `userID` for a record without it. */
export function rowUserId(message: ChatMessage): string {
  return 'from' in message ? trimmed(message.from) : trimmed((message as Partial<ChatMessage>).userID);
}
