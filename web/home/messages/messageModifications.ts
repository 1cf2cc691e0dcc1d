import type { ChatMessage } from '../../chat-service';
import { rankCopy } from './messageOrder';

/** The chat service's text in place of a recalled message. */
export type RevokeNoticeOf = (message: ChatMessage, kind: 'c2c' | 'group') => string;

function rawNumber(raw: Record<string, unknown>, keys: readonly string[]): number {
  for (const key of keys) {
    const value = Number(raw[key]);
    if (Number.isFinite(value) && value !== 0) return value;
  }
  return 0;
}

/** The conversation, sequence and random number of a message; null when none identifies it. */
export function sequenceKeyOf(message: ChatMessage): string | null {
  const conversationId = message.conversationID.trim();
  const raw = message.rawMessage ?? {};
  const sequence = rawNumber(raw, ['sequence', 'seq']);
  const random = rawNumber(raw, ['random']);
  if (conversationId === '' || (sequence === 0 && random === 0)) return null;
  return `${conversationId}:${sequence}:${random}`;
}

const asRecord = (value: unknown): Record<string, unknown> => (typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {});
const filled = (update: string, cached: string) => (update.trim() !== '' ? update : cached);

/** A changed message over its cached copy: who sent it survives a recall, and a read mark never goes back. */
export function mergeModifiedMessage(cached: ChatMessage, update: ChatMessage, noticeOf: RevokeNoticeOf): ChatMessage {
  const sender = update.isRevoked
    ? { from: cached.from, to: cached.to, userID: cached.userID, flow: cached.flow, isSelf: cached.isSelf }
    : {
        from: filled(update.from, cached.from),
        to: filled(update.to, cached.to),
        userID: filled(update.userID, cached.userID),
        flow: update.flow || cached.flow,
        isSelf: update.isSelf,
      };
  const isPeerRead = cached.isPeerRead || update.isPeerRead;
  const merged: ChatMessage = {
    ...cached,
    ...update,
    ...sender,
    nick: filled(update.nick, cached.nick),
    nameCard: filled(update.nameCard, cached.nameCard),
    avatar: filled(update.avatar, cached.avatar),
    isPeerRead,
    needReadReceipt: isPeerRead ? false : update.needReadReceipt,
    rawMessage: { ...asRecord(cached.rawMessage), ...asRecord(update.rawMessage) },
    sdkMessage: { ...asRecord(cached.sdkMessage), ...asRecord(update.sdkMessage) },
  };
  if (!merged.isRevoked) return merged;
  const notice = noticeOf(merged, merged.kind === 'group' ? 'group' : 'c2c');
  return { ...merged, text: notice, previewText: notice };
}

/**
 * The cached messages with the updates laid over the copies they match, by id or else by
 * sequence key. An update that matches no cached message changes nothing: it is a change of a
 * message outside the loaded window (an older message read or edited), not a new message.
 * Answers null when nothing matched.
 */
export function applyModifications(cached: readonly ChatMessage[], updates: readonly ChatMessage[], noticeOf: RevokeNoticeOf): ChatMessage[] | null {
  const byId = new Map<string, ChatMessage>();
  const bySequence = new Map<string, ChatMessage>();
  for (const update of updates) {
    if (update.messageID.trim() !== '') byId.set(update.messageID.trim(), update);
    const key = sequenceKeyOf(update);
    if (key !== null) bySequence.set(key, update);
  }
  let matched = false;
  const next = cached.map((message) => {
    const key = sequenceKeyOf(message);
    const update = byId.get(message.messageID.trim()) ?? (key !== null ? bySequence.get(key) : undefined);
    if (!update) return message;
    matched = true;
    // A copy older than the row (its event overtaken by an own answer) changes nothing.
    if (rankCopy(message, update) === 'older') return message;
    return mergeModifiedMessage(message, update, noticeOf);
  });
  return matched ? next : null;
}
