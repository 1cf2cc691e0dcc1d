import type { ChatMessage } from '../../chat-service';
import { canForwardMessage } from '../../chat/messages/messageKind';
import { mergeModifiedMessage, type RevokeNoticeOf } from './messageModifications';
import { rankCopy } from './messageOrder';

/*
 * The user's own requests are answered late: meanwhile peers recall and edit, and the page learns
 * of it. Which copy of a message stands is the cloud's order of its changes, the version each copy
 * carries, never what the copies say; a recall is never undone, and a record that is gone stays gone.
 */

/** What an own request's answer does to the row that shows its message. */
export type AnswerOutcome = { kind: 'keep' } | { kind: 'adopt'; row: ChatMessage } | { kind: 'read-again' };

/** The outcome of `answer` over `current`, the row now (undefined: gone, and it stays gone). */
export function rowAfterAnswer(current: ChatMessage | undefined, answer: ChatMessage, noticeOf: RevokeNoticeOf): AnswerOutcome {
  if (!current) return { kind: 'keep' };
  const rank = rankCopy(current, answer);
  if (rank === 'unknown') return { kind: 'read-again' };
  return rank === 'replaces' ? { kind: 'adopt', row: mergeModifiedMessage(current, answer, noticeOf) } : { kind: 'keep' };
}

/**
 * The messages a dialog opened with, as the page holds them when it is confirmed: each takes
 * its current row; recalled, deleted and no longer forwardable ones drop out.
 */
export function forwardableNow(opened: readonly ChatMessage[], rowOf: (message: ChatMessage) => ChatMessage | undefined): ChatMessage[] {
  return opened.flatMap((message) => {
    const current = rowOf(message);
    return current && !current.isRevoked && canForwardMessage(current) ? [current] : [];
  });
}
