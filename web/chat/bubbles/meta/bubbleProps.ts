import type { ChatMessage } from '../../../chat-service';
import type { ReplyReference } from '../../messages/replyReference';

/** What the renderer hands every bubble that shows its time and delivery state. */
export interface TimedBubbleProps {
  message: ChatMessage;
  conversationKind: 'c2c' | 'group' | string;
  showReadStatus: boolean;
  showSenderName?: boolean;
}

/** Bubbles that draw a quoted message inside themselves. */
export interface QuotingBubbleProps extends TimedBubbleProps {
  replyPreview?: ReplyReference | null;
  replyTargetMessage?: ChatMessage | null;
}
