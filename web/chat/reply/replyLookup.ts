import { imService, type ChatMessage } from '../../chat-service';
import { resolveMessageKind, trimmed } from '../messages/messageKind';
import { cutCodePoints, codePointLength, firstLine } from '../messages/messageText';
import { parseReplyReference, type ReplyReference } from '../messages/replyReference';

export type FindMessage = (messageId: string) => Promise<ChatMessage | null>;

// Page-wide, by quoted message (its conversation and id): rebuilt reference, quoted message,
// pending lookup. A quote names any id it likes; only a message of its own conversation answers it.
const replyReferenceCache = new Map<string, ReplyReference>();
const replyTargetCache = new Map<string, ChatMessage>();
const replyLookupsInFlight = new Map<string, Promise<ChatMessage | null>>();

// Raised when the session ends: lookups begun before then store nothing.
let session = 0;

let findMessage: FindMessage = (messageId) => imService.findMessage(messageId);

/** The quoted messages are the signed-in account's: the next account starts with none. */
export function forgetReplyLookups(): void {
  session += 1;
  replyReferenceCache.clear();
  replyTargetCache.clear();
  replyLookupsInFlight.clear();
}

export function setReplyMessageFinderForTests(finder: FindMessage | null): void {
  findMessage = finder ?? ((messageId) => imService.findMessage(messageId));
  forgetReplyLookups();
}

const GENERIC_ABSTRACTS = new Set(['文件', '位置', '语音', '图片', '视频']);
const REBUILT_LIMIT = 40;

export function isGenericReplyAbstract(reference: ReplyReference): boolean {
  return reference.abstractText === '' || reference.kind === 'text' || GENERIC_ABSTRACTS.has(reference.abstractText);
}

function rebuiltAbstract(target: ChatMessage, reference: ReplyReference): Pick<ReplyReference, 'kind' | 'abstractText'> {
  // The quoting message's own abstract still holds what was recalled.
  if (target.isRevoked) return { kind: 'other', abstractText: '此消息已被撤回' };
  switch (resolveMessageKind(target)) {
    case 'text':
      return { kind: 'text', abstractText: firstLine(target.text || target.previewText || '') };
    case 'image':
      return { kind: 'image', abstractText: '图片' };
    case 'video':
      return { kind: 'video', abstractText: target.videoSecond > 0 ? `视频：${Math.round(target.videoSecond)}s` : '视频' };
    case 'audio':
      return { kind: 'voice', abstractText: target.soundSecond > 0 ? `语音：${Math.round(target.soundSecond)}″` : '语音' };
    case 'file': {
      const name = trimmed(target.fileName);
      return { kind: 'file', abstractText: name ? `文件：${name}` : '文件' };
    }
    case 'location': {
      const place = firstLine(trimmed(target.locationDescription));
      return { kind: 'location', abstractText: place ? `位置：${place}` : '位置' };
    }
    default:
      return { kind: 'other', abstractText: reference.abstractText || '消息' };
  }
}

export function rebuildReplyFromTarget(target: ChatMessage, reference: ReplyReference): ReplyReference {
  const rebuilt = rebuiltAbstract(target, reference);
  const text = rebuilt.abstractText || '消息';
  return {
    messageId: reference.messageId,
    sender: reference.sender,
    kind: rebuilt.kind,
    abstractText: codePointLength(text) > REBUILT_LIMIT ? `${cutCodePoints(text, REBUILT_LIMIT)}…` : text,
  };
}

/** The quoted message's conversation (the quote's own) and id. */
interface QuotedKey {
  conversationId: string;
  messageId: string;
  cacheKey: string;
}

function quotedKeyOf(quote: ChatMessage, reference: ReplyReference): QuotedKey {
  const conversationId = trimmed(quote.conversationID);
  return { conversationId, messageId: reference.messageId, cacheKey: `${conversationId}\n${reference.messageId}` };
}

function isQuotable(key: QuotedKey, message: ChatMessage): boolean {
  return trimmed(message.messageID) === key.messageId && trimmed(message.conversationID) === key.conversationId;
}

function heldMessage(key: QuotedKey, loaded: readonly ChatMessage[]): ChatMessage | null {
  return loaded.find((message) => isQuotable(key, message)) ?? null;
}

/** The quoted message as the page holds it now (recalled or edited since), else as it was first found. */
function knownTarget(key: QuotedKey, loaded: readonly ChatMessage[]): ChatMessage | null {
  const held = heldMessage(key, loaded);
  if (held) replyTargetCache.set(key.cacheKey, held);
  return held ?? replyTargetCache.get(key.cacheKey) ?? null;
}

function rebuildFromKnownMessages(key: QuotedKey, reference: ReplyReference, loaded: readonly ChatMessage[]): ReplyReference | null {
  const target = knownTarget(key, loaded);
  if (!target) return null;
  const rebuilt = rebuildReplyFromTarget(target, reference);
  replyReferenceCache.set(key.cacheKey, rebuilt);
  return rebuilt;
}

function knownReference(key: QuotedKey, parsed: ReplyReference, loaded: readonly ChatMessage[]): ReplyReference | null {
  if (heldMessage(key, loaded)) return rebuildFromKnownMessages(key, parsed, loaded);
  const cached = replyReferenceCache.get(key.cacheKey);
  // The cache holds what the quoted message is; who it names as its sender is each quote's own claim.
  if (cached) return { ...cached, sender: parsed.sender };
  return rebuildFromKnownMessages(key, parsed, loaded);
}

export function peekReplyReference(message: ChatMessage, loaded: readonly ChatMessage[]): ReplyReference | null {
  const parsed = parseReplyReference(message);
  if (!parsed) return null;
  return knownReference(quotedKeyOf(message, parsed), parsed, loaded) ?? parsed;
}

/** The quoted message from the chat service, one lookup per message at a time; null when not found. */
function lookUpTarget(key: QuotedKey): Promise<ChatMessage | null> {
  const pending = replyLookupsInFlight.get(key.cacheKey);
  if (pending) return pending;
  const startedIn = session;
  const lookup = (async () => {
    let target: ChatMessage | null = null;
    try {
      target = await findMessage(key.messageId);
    } catch {
      target = null;
    }
    if (startedIn !== session) return null;
    if (!target || !isQuotable(key, target)) return null;
    replyTargetCache.set(key.cacheKey, target);
    return target;
  })().finally(() => {
    if (replyLookupsInFlight.get(key.cacheKey) === lookup) replyLookupsInFlight.delete(key.cacheKey);
  });
  replyLookupsInFlight.set(key.cacheKey, lookup);
  return lookup;
}

export async function resolveReplyReference(message: ChatMessage, loaded: readonly ChatMessage[]): Promise<ReplyReference | null> {
  const parsed = parseReplyReference(message);
  if (!parsed) return null;
  const key = quotedKeyOf(message, parsed);
  const known = knownReference(key, parsed, loaded);
  if (known) return known;
  if (!isGenericReplyAbstract(parsed)) return parsed;
  // Quotes that wait on one lookup share the quoted message, each keeping its own written reference.
  const target = await lookUpTarget(key);
  if (!target) return parsed;
  const rebuilt = rebuildReplyFromTarget(target, parsed);
  replyReferenceCache.set(key.cacheKey, rebuilt);
  return rebuilt;
}

export function findReplyTargetMessage(message: ChatMessage, loaded: readonly ChatMessage[]): ChatMessage | null {
  const parsed = parseReplyReference(message);
  if (!parsed) return null;
  const key = quotedKeyOf(message, parsed);
  return heldMessage(key, loaded) ?? replyTargetCache.get(key.cacheKey) ?? null;
}
