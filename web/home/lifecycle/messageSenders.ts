import type { ChatMessage } from '../../chat-service';
import type { MemberProfilePatch } from '../state/homeState';

export interface SenderProfile {
  nick: string;
  avatar: string;
}

export interface SelfSenderEntry extends SenderProfile {
  userId: string;
}

export type SenderProfileMap = ReadonlyMap<string, SenderProfile>;

/** New names and avatars of the senders; a message whose nick and avatar stay keeps its record. */
export function patchMessageSenders(messages: readonly ChatMessage[], profiles: SenderProfileMap, self: SelfSenderEntry | null): ChatMessage[] {
  return messages.map((message) => {
    const senderId = (message.from || message.userID || '').trim();
    const own = self !== null && (message.isSelf || (self.userId !== '' && self.userId === senderId));
    const source = own ? self : profiles.get(senderId);
    if (!source) return message;
    const nick = source.nick.trim() || message.nick;
    const avatar = source.avatar.trim() || message.avatar;
    return nick === message.nick && avatar === message.avatar ? message : { ...message, nick, avatar };
  });
}

export function messagesChanged(before: readonly ChatMessage[], after: readonly ChatMessage[]): boolean {
  return before.some((message, index) => message !== after[index]);
}

/** The member patches with the given profiles applied; the same object when nothing changed. */
export function patchMemberProfiles(
  patches: Readonly<Record<string, MemberProfilePatch>>,
  profiles: SenderProfileMap,
  self: SelfSenderEntry | null,
): Readonly<Record<string, MemberProfilePatch>> {
  let next: Record<string, MemberProfilePatch> | null = null;
  const apply = (userId: string, profile: SenderProfile) => {
    const id = userId.trim();
    if (id === '') return;
    const current = (next ?? patches)[id];
    const nick = profile.nick.trim() || current?.nick || '';
    const avatar = profile.avatar.trim() || current?.avatar || '';
    if (current && current.nick === nick && current.avatar === avatar) return;
    if (!current && nick === '' && avatar === '') return;
    next ??= { ...patches };
    next[id] = { nick, avatar };
  };
  for (const [userId, profile] of profiles) apply(userId, profile);
  if (self) apply(self.userId, self);
  return next ?? patches;
}
