import type { ChatMessage } from '../chat-service';
import { canForwardMessage } from '../chat/messages/messageKind';
import { mergeModifiedMessage, type RevokeNoticeOf } from './messageModifications';

/*
 * The user's own requests are answered late: meanwhile peers recall and edit, and the page learns
 * of it. One rule for every answer and every snapshot acted on later: what the page received
 * about a record after the request went out outranks the request's answer, a recall is never
 * undone, and a record that is gone stays gone.
 */

/** What a message says: its kind, words and payloads, and whether it was recalled. */
function contentOf(message: ChatMessage): string {
  return JSON.stringify([message.isRevoked, message.type, message.text, message.customData, message.cloudCustomData]);
}

/** The row took a copy from the cloud since `before` was read: a recall, or another edit. */
export function changedSince(before: ChatMessage, now: ChatMessage): boolean {
  return contentOf(before) !== contentOf(now);
}

/**
 * The row an own request's answer leaves: `before` is the row when the request went out,
 * `current` the row now. Null keeps the current row (or its absence) as it is.
 */
export function rowAfterAnswer(before: ChatMessage | undefined, current: ChatMessage | undefined, answer: ChatMessage, noticeOf: RevokeNoticeOf): ChatMessage | null {
  if (!current) return null;
  if (current.isRevoked && !answer.isRevoked) return null;
  if (before && !answer.isRevoked && changedSince(before, current)) return null;
  return mergeModifiedMessage(current, answer, noticeOf);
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
