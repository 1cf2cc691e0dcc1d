/** The peer or group a conversation id names: the id without its kind prefix, trimmed; empty when it is of the other kind. */

export function resolveC2CUserIdFromConversationId(id: string): string {
  const trimmed = id.trim();
  if (trimmed.startsWith('C2C')) return trimmed.slice(3).trim();
  if (trimmed.toUpperCase().startsWith('C2C@')) return trimmed.slice(4).trim();
  return '';
}

export function resolveGroupIdFromConversationId(id: string): string {
  const trimmed = id.trim();
  return trimmed.toUpperCase().startsWith('GROUP') ? trimmed.slice(5).trim() : '';
}
