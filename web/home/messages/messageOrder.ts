import type { ChatMessage } from '../../chat-service';

/*
 * Which of two copies of a message stands is the cloud's order of its changes: the version each
 * copy carries (0 as sent, one more with each change), never what the copies say. A recall always wins.
 */

/** The cloud's version of a copy of a message; null when the copy names none (a row the page made). */
export function messageVersionOf(message: ChatMessage): number | null {
  const version = (message.rawMessage ?? {})['version'];
  return typeof version === 'number' && Number.isInteger(version) && version >= 0 ? version : null;
}

/** How `incoming` stands to `held`: it replaces it, it is older, or the page cannot tell. */
export function rankCopy(held: ChatMessage, incoming: ChatMessage): 'replaces' | 'older' | 'unknown' {
  if (incoming.isRevoked) return 'replaces';
  if (held.isRevoked) return 'older';
  const heldVersion = messageVersionOf(held);
  const incomingVersion = messageVersionOf(incoming);
  if (heldVersion === null || incomingVersion === null) return 'unknown';
  return incomingVersion >= heldVersion ? 'replaces' : 'older';
}
