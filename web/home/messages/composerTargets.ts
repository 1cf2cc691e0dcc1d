import type { ChatMessage } from '../../chat-service';
import type { HomeState } from '../state/homeState';

/**
 * Messages that are gone (deleted, recalled, cleared) stop being the composer's reply or edit
 * target, so the next send is a plain new message; what was typed stays.
 */
export function releaseComposerTargets(state: Pick<HomeState, 'replyMessage' | 'editMessage'>, gone: (message: ChatMessage) => boolean): void {
  if (state.replyMessage && gone(state.replyMessage)) state.replyMessage = null;
  if (state.editMessage && gone(state.editMessage)) state.editMessage = null;
}

/** The test for one message, by its conversation and id. */
export const isMessage = (conversationId: string, messageId: string) => (message: ChatMessage) =>
  message.conversationID.trim() === conversationId.trim() && message.messageID === messageId;
